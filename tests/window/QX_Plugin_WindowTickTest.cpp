#include <gtest/gtest.h>
#include <thread>

#include "engine/WavelornAudioProcessor.h"
#include "support/FakePlatformServices.h"
#include "support/HostRecorder.h"
#include "support/MessageLoop.h"
#include "window/QX_Plugin_Window.h"

namespace
{
using P = WavelornAudioProcessor;

class WindowTick : public ::testing::Test
{
protected:
    juce::File base = juce::File::createTempFile ("tick-base");
    wavelorn::test::FakePlatformServices desktop;
    std::unique_ptr<WavelornAudioProcessor> processor;
    std::unique_ptr<verindal::QX_Plugin_Window> window;

    void SetUp() override
    {
        ASSERT_TRUE (base.createDirectory());
        processor = std::make_unique<WavelornAudioProcessor> (base);
    }

    void TearDown() override
    {
        window.reset();
        processor.reset();
        base.deleteRecursively();
    }

    void openWindow()
    {
        window = std::make_unique<verindal::QX_Plugin_Window> (*processor);
        window->setBounds (0, 0, 2264, 802);
        wavelorn::test::runMessageLoop (30);
    }

    juce::File addPreset (const juce::String& name)
    {
        const auto file = juce::File (processor->pluginSettings->presetsPath).getChildFile ("Factory/" + name + ".vrp");
        file.getParentDirectory().createDirectory();
        juce::XmlElement xml (P::presetRootTag);
        xml.setAttribute ("presetName", name);
        EXPECT_TRUE (xml.writeTo (file));
        return file;
    }

    void setParameter (int index, float value) { processor->getParameterAt (index)->setValue (value); }
};
} // namespace

TEST_F (WindowTick, AutomationFromAnotherThreadShowsWithinOneTickAndGoesNowhere)
{
    openWindow();
    wavelorn::test::HostRecorder host;
    processor->addListener (&host);

    // The host's automation thread moves every parameter (the plug-in client calls setValue),
    // to values on the echo-mode knob's steps.
    std::thread automation ([this]
    {
        for (auto* parameter : processor->getParameters())
            parameter->setValue (parameter->getParameterIndex() % 2 == 0 ? 0.6f : 0.4f);
    });
    automation.join();

    window->refreshFromProcessor();
    wavelorn::test::runMessageLoop (30);

    for (auto* knob : window->filmStripKnobs)
        EXPECT_NEAR (knob->getValue(), window->getParameterForSlider (knob)->getValue(), 1.0e-6) << knob->getName();
    for (auto* knob : window->colourKnobs)
        EXPECT_NEAR (knob->getValue(), window->getParameterForSlider (knob)->getValue(), 1.0e-6);

    const auto shows = [this] (int index) { return processor->getParameterAt (index)->getValue() > 0.5f; };
    EXPECT_EQ (window->powerButton->getToggleState(), shows (P::powerIndex));
    EXPECT_EQ (window->powerLedButton->getToggleState(), shows (P::powerIndex));
    EXPECT_EQ (window->syncButton->getToggleState(), shows (P::syncIndex));
    EXPECT_EQ (window->chLedButton->getToggleState(), shows (P::chorusPowerIndex));
    EXPECT_EQ (window->repeatModeButton->getToggleState(), shows (P::echoRepeatModeIndex));
    EXPECT_EQ (window->hqButton->getToggleState(), shows (P::hqIndex));

    EXPECT_EQ (host.changes.load(), 0) << "the tick moves controls without telling the host";
    EXPECT_EQ (host.gestures(), 0);
    EXPECT_FALSE (processor->loadedPreset.get().modified);
    processor->removeListener (&host);
}

TEST_F (WindowTick, EverySwitchFollowsItsParameterOnOffAndOnAgain)
{
    openWindow();

    // On, off, then a value the switch shows as on ("FULL STEREO" from the middle of its
    // range, the others above it), a tick after each: a switch the tick left alone would
    // keep a stale state at one of the three.
    struct Switch { juce::Button* button; int parameter; float shownOn; };
    const Switch switches[] = {
        { window->fullStereoButton.get(), P::stereoModeIndex, 0.5f },
        { window->hqButton.get(), P::hqIndex, 0.6f },
        { window->powerButton.get(), P::powerIndex, 0.6f },
        { window->powerLedButton.get(), P::powerIndex, 0.6f },
        { window->directButton.get(), P::directPowerIndex, 0.6f },
        { window->syncButton.get(), P::syncIndex, 0.6f },
        { window->chorusPowerButton.get(), P::chorusPowerIndex, 0.6f },
        { window->chLedButton.get(), P::chorusPowerIndex, 0.6f },
        { window->echoPowerButton.get(), P::echoPowerIndex, 0.6f },
        { window->echoLedButton.get(), P::echoPowerIndex, 0.6f },
        { window->sosPowerButton.get(), P::sosPowerIndex, 0.6f },
        { window->sosLedButton.get(), P::sosPowerIndex, 0.6f },
        { window->repeatModeButton.get(), P::echoRepeatModeIndex, 0.6f },
    };

    for (const auto& each : switches)
    {
        for (const auto value : { 1.0f, 0.0f, each.shownOn })
        {
            SCOPED_TRACE (each.button->getName() + " at " + juce::String (value));
            setParameter (each.parameter, value);
            window->refreshFromProcessor();
            EXPECT_EQ (each.button->getToggleState(), value > 0.0f);
        }
    }
}

TEST_F (WindowTick, MeterLampsHeadTextsAndCaptionsFollowTheEngine)
{
    openWindow();

    // The meter gets decibels, -60 for silence, and its own range holds them.
    struct Level { float linear, shown; };
    for (const auto& level : { Level { 1.0f, 0.0f }, Level { 0.1f, -20.0f }, Level { 0.0f, -30.0f }, Level { -1.0f, -30.0f } })
    {
        processor->inputLevel = level.linear;
        window->refreshFromProcessor();
        EXPECT_NEAR (window->meterAnimation->getValue(), level.shown, 1.0e-4) << level.linear;
    }

    struct Lamps { float chorus, echo, sos; int frame; };
    for (const auto& lamps : { Lamps { 0, 0, 0, 0 }, Lamps { 1, 0, 1, 5 }, Lamps { 0, 1, 0, 2 }, Lamps { 1, 1, 1, 7 } })
    {
        setParameter (P::chorusPowerIndex, lamps.chorus);
        setParameter (P::echoPowerIndex, lamps.echo);
        setParameter (P::sosPowerIndex, lamps.sos);
        window->refreshFromProcessor();
        EXPECT_EQ (juce::roundToInt (window->chorusEchoButtonAnimation->getValue()), lamps.frame);
    }

    // Head texts: halves to the even neighbour, note divisions from column 0 before the
    // engine has run, and an echo mode beyond its six selections held to the last.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            processor->noteDivisionNames[row][column] = "r" + juce::String (row) + "c" + juce::String (column);
    processor->speedStepIndex = -1;

    struct Head { float mode; bool sync; float ms; const char* text; };
    const Head heads[] = {
        { 0.0f, false, 24.5f, "Head 1 (24ms)" },
        { 0.0f, false, 25.5f, "Head 1 (26ms)" },
        { 0.0f, true, 25.5f, "Head 1 (~r0c0)" },
        { 0.6f, false, 25.5f, "Head 1+2" },
        { 1.0f, false, 25.5f, "All" },
        { 7.0f, false, 25.5f, "All" },
        { -3.0f, false, 25.5f, "Head 1 (26ms)" },
    };
    for (const auto& head : heads)
    {
        setParameter (P::echoModeIndex, head.mode);
        processor->syncOn = head.sync;
        processor->headTimeMs[0] = head.ms;
        window->refreshFromProcessor();
        EXPECT_EQ (window->echoModeSlider->customText, head.text) << head.mode;
    }

    // Captions: the fixed names (two renamed from the first tick on), the value while shown.
    EXPECT_EQ (window->feedbackTrimLabel.getText(), "FBK TRIMMER");
    EXPECT_EQ (window->varispeedLabel.getText(), "MOTOR");
    window->mixKnob->showValue = true;
    window->refreshFromProcessor();
    const auto* mix = processor->getParameterAt (P::mixIndex);
    EXPECT_EQ (window->mixLabel.getText(), mix->getText (mix->getValue(), 2));
}

TEST_F (WindowTick, UnlockAllFromAnyControlUnlocksEveryParameter)
{
    openWindow();
    for (int index : { P::mixIndex, P::bassIndex, P::echoModeIndex })
        processor->getParameterAt (index)->locked = true;

    processor->getParameterAt (P::trebleIndex)->unlockAllRequested = true;
    window->refreshFromProcessor();

    for (auto* parameter : window->parameters)
    {
        EXPECT_FALSE (parameter->locked) << parameter->paramID;
        EXPECT_FALSE (parameter->unlockAllRequested);
    }
}

// The bar follows every preset the window did not choose: a host's state, its undo, its own
// preset browser, as it does at opening.
TEST_F (WindowTick, ThePresetMenuFollowsEveryHostStateOnTheNextTick)
{
    addPreset ("A");
    addPreset ("B");
    addPreset ("C");
    ASSERT_TRUE (processor->loadPresetFile (juce::File (processor->pluginSettings->presetsPath).getChildFile ("Factory/C.vrp").getFullPathName()));

    openWindow();
    EXPECT_EQ (window->presetMenu.getText(), "C");
    EXPECT_EQ (window->presetMenu.selectedPresetIndex, 2);
    EXPECT_EQ (processor->currentPresetIndex, 2.0f);

    // A host state of that preset, as the host gives it (a name no file holds: none), edited
    // or not.
    const auto restoreStateNamed = [&] (const juce::String& name, bool edited = false)
    {
        const auto file = juce::File (processor->pluginSettings->presetsPath).getChildFile ("Factory/" + name + ".vrp");
        LoadedPreset::Value preset;
        preset.name = name;
        preset.file = file.existsAsFile() ? file.getFullPathName() : juce::String();
        preset.modified = edited;
        processor->loadedPreset.set (preset);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    };

    // No host state restored when the window was built: the first tick syncs again.
    restoreStateNamed ("A");
    window->refreshFromProcessor();
    wavelorn::test::runMessageLoop (30);
    EXPECT_EQ (window->presetMenu.getText(), "A");

    // Later states too, on the tick after each, the marker included; a preset file added
    // since the folder was read is found.
    addPreset ("D");
    struct Restore { const char* name; bool edited; const char* shown; int index; };
    const Restore restores[] = { { "B", false, "B", 1 }, { "C", true, "C*", 2 }, { "D", false, "D", 3 },
                                 { "Elsewhere", true, "Elsewhere*", -1 }, { "A", false, "A", 0 } };

    for (const auto& r : restores)
    {
        SCOPED_TRACE (r.shown);
        restoreStateNamed (r.name, r.edited);
        window->refreshFromProcessor();
        wavelorn::test::runMessageLoop (30);
        EXPECT_EQ (window->presetMenu.getText(), r.shown);
        EXPECT_EQ (window->presetMenu.selectedPresetIndex, r.index);
        EXPECT_EQ (processor->currentPresetIndex, (float) r.index);
    }

    // A tick with nothing new keeps what the window shows, its own marker included.
    window->presetMenu.setPresetModified (true);
    window->refreshFromProcessor();
    EXPECT_EQ (window->presetMenu.getText(), "A*");

    // A knob dragged after a host state, before the tick that shows it: the host's preset,
    // edited, not the name the bar showed before.
    restoreStateNamed ("B");
    window->sliderDragStarted (window->mixKnob.get());
    window->mixKnob->setValue (0.3, juce::sendNotificationSync);
    window->sliderDragEnded (window->mixKnob.get());
    window->refreshFromProcessor();
    wavelorn::test::runMessageLoop (30);
    EXPECT_EQ (window->presetMenu.getText(), "B*");
    EXPECT_EQ (window->presetMenu.selectedPresetIndex, 1);
    restoreStateNamed ("A");
    window->refreshFromProcessor();
    wavelorn::test::runMessageLoop (30);

    // A sound no listed file holds shows its own name, with no entry selected, also at opening.
    restoreStateNamed ("Elsewhere");
    window.reset();
    openWindow();
    EXPECT_EQ (window->presetMenu.getText(), "Elsewhere");
    EXPECT_EQ (window->presetMenu.selectedPresetIndex, -1);
}

TEST_F (WindowTick, AnamesakeInAnotherFolderDoesNotTakeTheCurrentEntrysPlace)
{
    addPreset ("Same");
    const auto user = juce::File (processor->pluginSettings->presetsPath).getChildFile ("User/Same.vrp");
    user.getParentDirectory().createDirectory();
    ASSERT_TRUE (addPreset ("Same").copyFileTo (user));

    // A state of an older version, which names no file: the file is found by the name.
    LoadedPreset::Value olderState;
    olderState.name = "Same";
    olderState.fileUnknown = true;
    processor->loadedPreset.set (olderState);
    processor->currentPresetIndex = 1.0f;
    openWindow();
    EXPECT_EQ (processor->currentPresetPath.get(), user.getFullPathName()) << "and known from then on";
    EXPECT_EQ (window->presetMenu.selectedPresetIndex, 1);
    EXPECT_EQ (window->presetMenu.presetPaths[1], user.getFullPathName());
}

TEST_F (WindowTick, UnderSyncTheEchoRateKnobShowsTheNoteDivisionOfTheLongestHeadInUse)
{
    openWindow();
    const auto& names = processor->noteDivisionNames;
    auto& knob = *window->echoRateSlider;

    // The echo mode's row: a single head its own, a pair its later head, all heads head 3.
    struct Mode { int echoMode; int row; };
    const Mode modes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 1 }, { 4, 2 }, { 5, 2 } };

    // The speed step picks the column, held to the table's five.
    struct Step { int speedStep; int column; };
    const Step steps[] = { { -1, 0 }, { 3, 3 }, { 9, 4 } };

    for (const auto& step : steps)
    {
        // A wrong row must show as a wrong text.
        ASSERT_NE (names[0][step.column], names[1][step.column]);
        ASSERT_NE (names[1][step.column], names[2][step.column]);
        ASSERT_NE (names[0][step.column], names[2][step.column]);
        processor->speedStepIndex = step.speedStep;

        for (const auto& mode : modes)
        {
            SCOPED_TRACE ("echo mode " + juce::String (mode.echoMode) + ", speed step " + juce::String (step.speedStep));
            setParameter (P::echoModeIndex, (float) mode.echoMode / 5.0f);

            setParameter (P::syncIndex, 1.0f);
            window->refreshFromProcessor();
            EXPECT_TRUE (knob.useCustomText);
            EXPECT_EQ (knob.getShownText(), names[mode.row][step.column]);

            setParameter (P::syncIndex, 0.0f);
            window->refreshFromProcessor();
            EXPECT_FALSE (knob.useCustomText);
            EXPECT_NE (knob.getShownText(), names[mode.row][step.column]) << "Sync off shows the rate, not a note";
        }
    }
}
