#include "window/QX_Plugin_Window.h"

#include "engine/PresetFolder.h"
#include "engine/WavelornAudioProcessor.h"

namespace verindal
{
namespace
{
/** The echo-mode knob's text for a head selection: a single head with its delay (or its
    note division under Sync), a pair or all heads by name. */
juce::String headModeText (int echoMode, bool sync, float headMs, const juce::String& noteDivision)
{
    switch (echoMode)
    {
        case 3:  return "Head 1+2";
        case 4:  return "Head 2+3";
        case 5:  return "All";
        default: break;
    }

    const auto head = "Head " + juce::String (echoMode + 1);
    return sync ? head + " (~" + noteDivision + ")"
                : head + " (" + juce::String (juce::roundToInt (headMs)) + "ms)";
}

/** The note-division row of the echo-rate knob for each head selection. */
constexpr int echoRateRow[] = { 0, 1, 2, 1, 2, 2 };
} // namespace

void QX_Plugin_Window::refreshFromProcessor()
{
    using P = WavelornAudioProcessor;
    const auto value = [this] (int index) { return processorRef.getParameterAt (index)->getValue(); };

    if (presetMenuSyncPending)
    {
        updatePresetMenuFromProcessor();
        repaint();
        presetMenuSyncPending = false;
    }
    else if (processorRef.loadedPreset.getGeneration() != shownPresetGeneration)
    {
        // A preset the window did not choose: a host's state, its undo, its preset browser.
        // Shown as on opening, against the folder as it is now, which may hold a file
        // added since.
        presetMenu.refreshPresetList (processorRef.pluginSettings->presetsPath);
        updatePresetMenuFromProcessor();
    }

    if (++ticksSincePresetFileCheck >= presetFileCheckTicks)
    {
        ticksSincePresetFileCheck = 0;
        checkSoundingPresetFile();
    }

    // Boxes the desktop closed unanswered, with the window off the screen, leave empty handles.
    releaseClosedDialogs();

    applyUnlockAllRequest();
    refreshNews();

    pluginVersion.setText (versionText(), juce::dontSendNotification);
    hqButton->setToggleState (switchShowsOn (hqButton.get(), value (P::hqIndex)), juce::dontSendNotification);

    const auto level = processorRef.inputLevel.load (std::memory_order_relaxed);
    meterAnimation->setValue (level > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (level)) : -60.0f, juce::dontSendNotification);

    for (auto* knob : filmStripKnobs)
        if (auto* parameter = getParameterForSlider (knob))
            knob->setValue (parameter->getValue(), juce::dontSendNotification);

    // The engine writes the display values; the echo mode indexes tables here, so it is
    // held to its six selections whatever the parameter reads.
    const auto echoMode = juce::jlimit (0, 5, processorRef.getParameterAt (P::echoModeIndex)->getIntValue());
    const auto column = juce::jlimit (0, 4, processorRef.speedStepIndex.load (std::memory_order_relaxed));
    const auto sync = processorRef.syncOn.load (std::memory_order_relaxed);
    const auto syncSwitch = value (P::syncIndex) > 0.5f;

    echoRateSlider->useCustomText = syncSwitch;
    echoRateSlider->customText = processorRef.noteDivisionNames[echoRateRow[echoMode]][column];
    echoModeSlider->customText = headModeText (echoMode, sync,
                                               echoMode < 3 ? processorRef.headTimeMs[(size_t) echoMode].load (std::memory_order_relaxed) : 0.0f,
                                               processorRef.noteDivisionNames[juce::jmin (echoMode, 2)][column]);

    for (auto* button : imageButtons)
        if (auto* parameter = parameterForButton (button))
            button->setToggleState (switchShowsOn (button, parameter->getValue()), juce::dontSendNotification);

    fullStereoButton->setToggleState (switchShowsOn (fullStereoButton.get(), value (P::stereoModeIndex)), juce::dontSendNotification);

    const auto lampFrame = 4 * (value (P::chorusPowerIndex) > 0.5f) + 2 * (value (P::echoPowerIndex) > 0.5f) + (value (P::sosPowerIndex) > 0.5f);
    chorusEchoButtonAnimation->setValue (lampFrame, juce::dontSendNotification);

    sosPowerButton->helpText = syncSwitch ? processorRef.noteDivisionNames[3][column]
                                          : juce::String (juce::roundToInt (processorRef.headTimeMs[3].load (std::memory_order_relaxed))) + "ms";

    for (auto* knob : colourKnobs)
        if (auto* parameter = getParameterForSlider (knob))
            knob->setValue (parameter->getValue(), juce::dontSendNotification);

    refreshCaptions();
}

void QX_Plugin_Window::refreshCaptions()
{
    const std::tuple<QX_ColorKnob*, QX_ResizableLabel*, const char*> captions[] = {
        { inputGainKnob.get(), &inputLabel, "INPUT" },               { outputGainKnob.get(), &outputLabel, "OUTPUT" },
        { mixKnob.get(), &mixLabel, "MIX" },                         { duckingKnob.get(), &duckingLabel, "DUCKING" },
        { feedbackTrimKnob.get(), &feedbackTrimLabel, "FBK TRIMMER" }, { varispeedKnob.get(), &varispeedLabel, "MOTOR" },
        { ageKnob.get(), &ageLabel, "AGE" },                         { noiseKnob.get(), &noiseLabel, "NOISE" },
        { chorusLevelKnob.get(), &chorusLevelLabel, "CHORUS LEVEL" }, { reverbLevelKnob.get(), &reverbLevelLabel, "REVERB LEVEL" },
    };

    for (const auto& [knob, label, name] : captions)
    {
        auto* parameter = getParameterForSlider (knob);
        label->setText (knob->showValue && parameter != nullptr ? parameter->getText (parameter->getValue(), 2) : juce::String (name),
                        juce::dontSendNotification);
    }
}

void QX_Plugin_Window::applyUnlockAllRequest()
{
    const auto requested = std::any_of (parameters.begin(), parameters.end(), [] (const QX_FloatParameterBase* parameter)
    {
        return parameter != nullptr && parameter->unlockAllRequested;
    });

    if (! requested)
        return;

    for (auto* parameter : parameters)
    {
        if (parameter != nullptr)
        {
            parameter->locked = false;
            parameter->unlockAllRequested = false;
        }
    }
}

void QX_Plugin_Window::checkSoundingPresetFile()
{
    auto preset = processorRef.loadedPreset.get();

    // A record the window has not shown yet is shown, and its file compared, by the next tick.
    if (preset.generation != shownPresetGeneration)
        return;

    // Only a file that changed is read.
    watchSoundingPresetFile (preset);

    if (! presetFileWatch.changedSinceLastLook() || processorRef.presetFileHoldsSound (preset.file) != false)
        return;

    preset.modified = true;

    if (processorRef.loadedPreset.setIfUnchanged (preset))
        showLoadedPreset (preset);
}

void QX_Plugin_Window::watchSoundingPresetFile (const LoadedPreset::Value& preset)
{
    // An edit already says the sound is not the file's.
    presetFileWatch.follow (preset.modified || preset.fileUnknown ? juce::String() : preset.file);
}

void QX_Plugin_Window::updatePresetMenuFromProcessor()
{
    for (;;)
    {
        auto preset = processorRef.loadedPreset.get();
        auto learned = false;
        auto index = -1;

        if (! preset.fileUnknown)
        {
            // The file that sounds, wherever it is listed and whatever name it carries inside.
            // A file that is not listed (gone, saved elsewhere, another machine's) has no
            // entry, not even a namesake's: choosing that loads it.
            index = presetMenu.indexOfFile (preset.file);
        }
        else
        {
            // Only a state of an older version leaves the file to be found by the name, and
            // only its nameless sound counts as the start-up preset's.
            const auto useDefault = preset.name.isEmpty() && std::equal_to<float>() (processorRef.currentPresetIndex, 0.0f);
            const auto name = useDefault ? juce::String ("00 - INIT") : preset.name;

            // The preset of that name, the entry the processor last loaded before a namesake
            // in another folder that may come first.
            const auto current = (int) processorRef.currentPresetIndex;
            index = juce::isPositiveAndBelow (current, presetMenu.presetNames.size()) && presetMenu.presetNames[current] == name
                        ? current
                        : presetMenu.presetNames.indexOf (name);

            // From now on the file is known (none when the name is not listed).
            preset.file = index >= 0 ? presetMenu.presetPaths[index] : juce::String();
            preset.fileUnknown = false;
            learned = true;
        }

        // A file saved over since its sound was kept (by another instance, by hand) no longer
        // holds it: the sound is an edit of the file as it is now, which Reset goes back to.
        // Watched from before it is read, so a save that lands meanwhile is still noticed.
        watchSoundingPresetFile (preset);

        if (! preset.modified && preset.file.isNotEmpty() && processorRef.presetFileHoldsSound (preset.file) == false)
        {
            preset.modified = true;
            learned = true;
        }

        // Unless a state arrived meanwhile: then that state is the one to show.
        if (learned && ! processorRef.loadedPreset.setIfUnchanged (preset))
            continue;

        // The record as read here, so the name shown is the one whose file was looked up.
        processorRef.currentPresetIndex = (float) index;
        showLoadedPreset (preset);
        return;
    }
}

void QX_Plugin_Window::refreshNews()
{
    auto& news = processorRef.newsfeedProcessor;

    if (! news.enabled || newsBell == nullptr)
        return;

    // Once per window: the bell gets the fetched items and the unread count.
    if (news.newsReady && ! newsItemsCopied)
    {
        newsBell->newsItems = news.newsItems;
        newsBell->repaint();
        newsBell->badge.unreadCount = news.unreadCount;
        newsBell->badge.repaint();
        newsBell->repaint();
        newsItemsCopied = true;
        newsBell->readStates = news.readStates;
    }

    // Once per window: the user has seen the news menu, so every item counts as read.
    if (newsBell->menuSeen && ! newsMarkedRead)
    {
        news.markAllRead();
        newsBell->badge.unreadCount = news.unreadCount;
        newsBell->badge.repaint();
        newsBell->repaint();
        newsMarkedRead = true;
        newsBell->readStates = news.readStates;
        repaint();
    }
}
} // namespace verindal
