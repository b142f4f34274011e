#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/WavelornAudioProcessor.h"
#include "support/FakePlatformServices.h"
#include "support/HostRecorder.h"
#include "support/MessageLoop.h"
#include "support/UnprivilegedFiles.h"
#include "window/QX_Plugin_Window.h"
#include "window/WavelornAudioProcessorEditor.h"

namespace
{
using wavelorn::test::FakePlatformServices;
using P = WavelornAudioProcessor;

/** A processor on a temporary settings base, its presets folder, and a window over it. */
class WindowHandlers : public ::testing::Test
{
protected:
    juce::File base = juce::File::createTempFile ("window-base");
    FakePlatformServices desktop;
    std::unique_ptr<WavelornAudioProcessor> processor;
    std::unique_ptr<verindal::QX_Plugin_Window> window;

    void SetUp() override
    {
        ASSERT_TRUE (base.createDirectory());
        processor = std::make_unique<WavelornAudioProcessor> (base);
        ASSERT_TRUE (presets().createDirectory());
    }

    void TearDown() override
    {
        window.reset();
        processor.reset();
        base.deleteRecursively();
    }

    juce::File presets() const { return juce::File (processor->pluginSettings->presetsPath); }

    /** A preset file holding the processor's current sound with MIX at a given value. */
    juce::File addPreset (const juce::String& relativePath, float mix = 0.5f)
    {
        const auto file = presets().getChildFile (relativePath);
        const auto before = mixValue();
        mixParameter()->setValueNotifyingHost (mix);
        juce::XmlElement xml (P::presetRootTag);
        processor->writePresetToXml (xml, true);
        xml.setAttribute ("presetName", file.getFileNameWithoutExtension());
        mixParameter()->setValueNotifyingHost (before);

        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (xml.writeTo (file));
        return file;
    }

    void openWindow()
    {
        window = std::make_unique<verindal::QX_Plugin_Window> (*processor);
        window->setBounds (0, 0, 2264, 802);
        settle();
    }

    static void settle() { wavelorn::test::runMessageLoop (30); }

    void click (juce::Button& button)
    {
        button.triggerClick();
        settle();
    }

    juce::AudioProcessorParameter* mixParameter() const { return processor->getParameterAt (P::mixIndex); }
    float mixValue() const { return mixParameter()->getValue(); }
    verindal::QX_PresetMenu& presetMenu() { return window->presetMenu; }

    /** Loads a listed preset through the menu, as a choice in its popup does, even the one
        that sounds. */
    void choosePreset (int index)
    {
        presetMenu().setText ({}, juce::dontSendNotification);
        presetMenu().selectPreset (index);
        processor->currentPresetIndex = -1.0f;
        processor->loadedPreset.set ({});
        window->comboBoxChanged (&presetMenu());
        settle();
        ASSERT_EQ (processor->currentPresetIndex, (float) index);
    }

    /** Opens the preset menu's popup, which scans the folder afresh, and clicks the entry of
        that name in it. Returns the entries the popup showed ticked. */
    juce::StringArray chooseFromPopup (const juce::String& name)
    {
        const auto popup = presetMenu().createPopupMenu();
        juce::StringArray ticked;
        int id = 0;

        for (juce::PopupMenu::MenuItemIterator item (popup, true); item.next();)
        {
            if (item.getItem().isTicked)
                ticked.add (item.getItem().text);
            if (item.getItem().text == name && item.getItem().subMenu == nullptr)
                id = item.getItem().itemID;
        }

        EXPECT_GT (id, 0) << name << " is in the popup";
        verindal::QX_PresetMenu::popupMenuFinishedCallback (id, &presetMenu());
        settle();
        return ticked;
    }

    /** Edits the sound as a knob's drag does, which marks the preset modified. */
    void dragMix (float value)
    {
        window->sliderDragStarted (window->mixKnob.get());
        window->mixKnob->setValue (value, juce::sendNotificationSync);
        window->sliderDragEnded (window->mixKnob.get());
        settle();
    }

    size_t alerts() const { return desktop.callsOf (FakePlatformServices::Kind::alert).size(); }

    /** Saves the host's state of the processor, then reopens the session: a new instance gets
        that state (as an older version would have written it, on asked), and its editor opens. */
    void reopenSession (bool asOlderVersion = false)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);

        if (asOlderVersion)
        {
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            ASSERT_NE (xml, nullptr);
            xml->removeAttribute ("presetFile");
            xml->removeAttribute ("presetModified");
            juce::AudioProcessor::copyXmlToBinary (*xml, state);
        }

        window.reset();
        processor = std::make_unique<WavelornAudioProcessor> (base);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        openWindow();
    }

    void pressReset (bool ok)
    {
        click (*window->resetButton);
        ASSERT_TRUE (desktop.answerConfirm (ok));
        settle();
    }
};

const juce::String cafeNoir = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 Noir"));
} // namespace

//==============================================================================
TEST_F (WindowHandlers, PresetBarMovesAndDeletesOverListsOfEverySize)
{
    // count presets, the selected index, then the index after "previous", "next" and an
    // accepted "delete" (noDialog: nothing listed there to offer; -1 after deleting the only
    // preset: none is selected).
    constexpr int noDialog = -100;
    struct Case { int count, selected, previous, next, afterDelete; };
    const Case cases[] = {
        { 0, -1, -1, 0, noDialog }, { 0, 0, 0, 0, noDialog }, { 0, 1, 0, 0, noDialog },
        { 1, -1, 0, 0, noDialog },  { 1, 0, 0, 0, -1 },       { 1, 2, 0, 0, noDialog },
        { 3, -1, 2, 0, noDialog },  { 3, 0, 2, 1, 1 },        { 3, 2, 1, 0, 1 },   { 3, 4, 0, 0, noDialog },
    };

    openWindow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.count) + " presets, index " + juce::String (c.selected));
        const auto folder = presets().getChildFile ("Case" + juce::String ((int) (&c - cases)));
        ASSERT_TRUE (folder.createDirectory());
        for (int i = 0; i < c.count; ++i)
            addPreset (folder.getFileName() + "/P" + juce::String (i) + ".vrp");

        processor->pluginSettings->presetsPath = folder.getFullPathName() + "/";
        presetMenu().refreshPresetList (processor->pluginSettings->presetsPath);

        const auto run = [&] (juce::Button& button)
        {
            presetMenu().selectedPresetIndex = c.selected;
            click (button);
            return presetMenu().selectedPresetIndex;
        };

        EXPECT_EQ (run (*window->prevButton), c.previous) << "previous";
        EXPECT_EQ (run (*window->nextButton), c.next) << "next";

        desktop.clear();
        const auto deleted = run (*window->delButton);
        const auto confirms = desktop.callsOf (FakePlatformServices::Kind::confirm);

        if (c.afterDelete == noDialog)
        {
            EXPECT_TRUE (confirms.empty()) << "nothing listed is offered for deletion";
            EXPECT_EQ (deleted, c.selected);
        }
        else
        {
            ASSERT_EQ (confirms.size(), 1u);
            EXPECT_EQ (confirms[0].title, "Delete preset");
            EXPECT_TRUE (confirms[0].message.contains ("P" + juce::String (c.selected)) && confirms[0].message.contains (folder.getFileName()))
                << confirms[0].message;

            ASSERT_TRUE (desktop.answerConfirm (true));
            settle();
            EXPECT_FALSE (folder.getChildFile ("P" + juce::String (c.selected) + ".vrp").exists());
            EXPECT_EQ (presetMenu().presetPaths.size(), c.count - 1);
            EXPECT_EQ (presetMenu().selectedPresetIndex, c.afterDelete);
        }
    }
}

TEST_F (WindowHandlers, ACancelledDeleteOrResetChangesNothing)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/B.vrp", 0.4f);
    openWindow();

    choosePreset (1);
    ASSERT_FLOAT_EQ (mixValue(), 0.4f);
    mixParameter()->setValueNotifyingHost (0.9f);
    processor->loadedPreset.setModified (true);
    presetMenu().setPresetModified (true);

    click (*window->delButton);
    ASSERT_TRUE (desktop.answerConfirm (false));
    click (*window->resetButton);
    ASSERT_TRUE (desktop.answerConfirm (false));
    settle();

    EXPECT_TRUE (presets().getChildFile ("Factory/B.vrp").existsAsFile());
    EXPECT_FLOAT_EQ (mixValue(), 0.9f);
    EXPECT_EQ (presetMenu().getText(), "B*");

    // Reset accepted: the preset again, and the marker gone.
    click (*window->resetButton);
    ASSERT_TRUE (desktop.answerConfirm (true));
    settle();
    EXPECT_FLOAT_EQ (mixValue(), 0.4f);
    EXPECT_FALSE (processor->loadedPreset.get().modified);
    EXPECT_EQ (presetMenu().getText(), "B");
}

TEST_F (WindowHandlers, DeleteOffersOnlyAFileThatIsStillThere)
{
    const auto gone = addPreset ("Factory/Gone.vrp", 0.2f);
    addPreset ("Factory/Kept.vrp", 0.4f);
    openWindow();
    choosePreset (0);
    mixParameter()->setValueNotifyingHost (0.9f);

    ASSERT_TRUE (gone.deleteFile());
    click (*window->delButton);
    EXPECT_EQ (desktop.openDialogs(), 0);

    // Reset has nothing to go back to: said at once, with nothing to confirm.
    click (*window->resetButton);
    EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::confirm).empty());
    EXPECT_EQ (alerts(), 1u);
    desktop.closeAlert();
    settle();
    EXPECT_FLOAT_EQ (mixValue(), 0.9f) << "no neighbour loads over the sound";
}

//==============================================================================
TEST_F (WindowHandlers, APresetThatFailsToLoadIsSaidAndNeverLoadsLater)
{
    addPreset ("Factory/A.vrp", 0.2f);
    const auto broken = addPreset ("Factory/B.vrp", 0.4f);
    const auto sound = broken.loadFileAsString();
    openWindow();

    // How B fails, whether A was edited when B was chosen, and how: the menu's popup or "next".
    struct Case { const char* what; std::function<void()> breakIt; bool edited, byNext; };
    const Case cases[] = {
        { "cut short", [&] { broken.replaceWithText (sound.substring (0, sound.length() / 2)); }, false, false },
        { "foreign root", [&] { broken.replaceWithText ("<Other_Preset Mix=\"0.4\"/>"); }, true, true },
        { "gone since the scan", [&] { broken.deleteFile(); }, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        choosePreset (0);
        ASSERT_FLOAT_EQ (mixValue(), 0.2f);
        processor->loadedPreset.setModified (c.edited);
        presetMenu().setPresetModified (c.edited);
        window->refreshFromProcessor();
        settle();
        const auto shown = juce::String (c.edited ? "A*" : "A");

        c.breakIt();
        desktop.clear();
        if (c.byNext)
            click (*window->nextButton);
        else
            verindal::QX_PresetMenu::popupMenuFinishedCallback (2, &presetMenu());
        settle();

        const auto alerts = desktop.callsOf (FakePlatformServices::Kind::alert);
        EXPECT_EQ (alerts.size(), 1u);
        for (const auto& alert : alerts)
        {
            EXPECT_EQ (alert.title, "Load Preset");
            EXPECT_EQ (alert.message, "The preset could not be loaded from \"" + broken.getFullPathName() + "\".");
        }
        desktop.closeAlert();
        EXPECT_FLOAT_EQ (mixValue(), 0.2f) << "A still sounds";
        EXPECT_EQ (presetMenu().getText(), shown) << "the menu shows what sounds";
        EXPECT_EQ (presetMenu().selectedPresetIndex, 0);

        // B mended on disk: the next edits (a drag, a switch) load nothing over the sound.
        ASSERT_TRUE (broken.replaceWithText (sound));
        dragMix (0.6f);
        click (*window->syncButton);
        EXPECT_FLOAT_EQ (mixValue(), 0.6f);
        EXPECT_EQ (presetMenu().getText(), "A*");
        EXPECT_EQ (desktop.callsOf (FakePlatformServices::Kind::alert).size(), alerts.size()) << "and says nothing more";
    }
}

TEST_F (WindowHandlers, AChosenPresetLoadsWhateverTheFolderGainedSinceItWasLoaded)
{
    addPreset ("Factory/Orphan.vrp", 0.3f);
    openWindow();
    chooseFromPopup ("Orphan");
    ASSERT_FLOAT_EQ (mixValue(), 0.3f);

    // Another instance saves a preset that sorts first: every entry after it moves on by one.
    addPreset ("Factory/Aaa.vrp", 0.9f);
    EXPECT_EQ (chooseFromPopup ("Aaa").joinIntoString ("|"), "Orphan") << "the popup ticks what sounds";
    EXPECT_FLOAT_EQ (mixValue(), 0.9f);
    EXPECT_EQ (presetMenu().getText(), "Aaa");

    // The preset that sounds chosen again, after the folder changed under it once more:
    // nothing changes, the edit and its marker included.
    dragMix (0.5f);
    ASSERT_EQ (presetMenu().getText(), "Aaa*");
    addPreset ("Factory/0 First.vrp", 0.1f);
    EXPECT_EQ (chooseFromPopup ("Aaa").joinIntoString ("|"), "Aaa");
    EXPECT_FLOAT_EQ (mixValue(), 0.5f);
    EXPECT_EQ (presetMenu().getText(), "Aaa*");
    EXPECT_EQ (chooseFromPopup ("Aaa").joinIntoString ("|"), "Aaa");
    EXPECT_EQ (presetMenu().getText(), "Aaa*") << "twice";

    // The preset loaded before, now at the index that was "Aaa"'s, loads as any other.
    chooseFromPopup ("Orphan");
    EXPECT_FLOAT_EQ (mixValue(), 0.3f);

    // An empty file is no preset: said, and the bar shows what still sounds.
    ASSERT_TRUE (presets().getChildFile ("Factory/Broken.vrp").create());
    desktop.clear();
    chooseFromPopup ("Broken");
    EXPECT_EQ (alerts(), 1u);
    EXPECT_FLOAT_EQ (mixValue(), 0.3f);
    EXPECT_EQ (presetMenu().getText(), "Orphan");
}

TEST_F (WindowHandlers, AFreshInstanceWithoutItsStartupPresetNamesNoPreset)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/B.vrp", 0.4f);
    mixParameter()->setValueNotifyingHost (0.9f);
    openWindow();

    // No preset file sounds: the bar says so in the box's own word, and no entry is ticked.
    EXPECT_EQ (presetMenu().getText(), "Default");
    dragMix (0.8f);
    EXPECT_EQ (presetMenu().getText(), "Default*");
    EXPECT_FLOAT_EQ (mixValue(), 0.8f) << "a marker loads nothing";

    // The entry that once stood in for no preset is a preset like any other.
    EXPECT_TRUE (chooseFromPopup ("B").isEmpty()) << "nothing is ticked";
    EXPECT_FLOAT_EQ (mixValue(), 0.4f);
    EXPECT_EQ (presetMenu().getText(), "B");
}

TEST_F (WindowHandlers, PreviousAndNextStepPastAPresetThatFailsToLoad)
{
    addPreset ("Factory/A.vrp", 0.2f);
    ASSERT_TRUE (presets().getChildFile ("Factory/B.vrp").create());
    addPreset ("Factory/C.vrp", 0.6f);
    openWindow();

    // From one end to the other over the broken B: one alert for B, then the far end loads.
    struct Case { const char* from; float fromMix; bool forwards; const char* to; float toMix; };
    const Case cases[] = { { "A", 0.2f, true, "C", 0.6f }, { "C", 0.6f, false, "A", 0.2f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        chooseFromPopup (c.from);
        ASSERT_FLOAT_EQ (mixValue(), c.fromMix);
        auto& step = c.forwards ? *window->nextButton : *window->prevButton;
        desktop.clear();

        click (step);
        EXPECT_EQ (alerts(), 1u);
        EXPECT_FLOAT_EQ (mixValue(), c.fromMix);
        EXPECT_EQ (presetMenu().getText(), c.from) << "the bar shows what sounds";
        desktop.closeAlert();

        click (step);
        EXPECT_EQ (alerts(), 1u) << "B is not tried again";
        EXPECT_FLOAT_EQ (mixValue(), c.toMix);
        EXPECT_EQ (presetMenu().getText(), c.to);
    }
}

TEST_F (WindowHandlers, PreviousAndNextFromAPresetRemovedSinceGoToItsNeighbours)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/C.vrp", 0.6f);
    openWindow();

    for (const bool forwards : { true, false })
    {
        SCOPED_TRACE (forwards ? "next" : "previous");
        const auto b = addPreset ("Factory/B.vrp", 0.4f);
        chooseFromPopup ("B");
        ASSERT_FLOAT_EQ (mixValue(), 0.4f);

        // Renamed or deleted in the file manager while it sounds.
        ASSERT_TRUE (b.deleteFile());
        click (forwards ? *window->nextButton : *window->prevButton);
        EXPECT_EQ (presetMenu().getText(), forwards ? "C" : "A");
        EXPECT_FLOAT_EQ (mixValue(), forwards ? 0.6f : 0.2f);
    }
}

TEST_F (WindowHandlers, TheMarkerSaysWhetherTheSoundIsTheLoadedPresetAsItWas)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/MyFirst.vrp", 0.4f);
    ASSERT_TRUE (presets().getChildFile ("Factory/Torn.vrp").create());
    openWindow();

    // Whether a preset loads between the edit and the failed load.
    for (const bool loadAfterEdit : { true, false })
    {
        SCOPED_TRACE (loadAfterEdit ? "edit, load, failed load" : "edit, failed load");
        chooseFromPopup ("A");
        dragMix (0.9f);
        if (loadAfterEdit)
        {
            chooseFromPopup ("MyFirst");
            EXPECT_FALSE (processor->loadedPreset.get().modified) << "the loaded preset is unmodified";
        }

        chooseFromPopup ("Torn");
        desktop.closeAlert();
        const auto shown = juce::String (loadAfterEdit ? "MyFirst" : "A*");
        EXPECT_EQ (presetMenu().getText(), shown);
        EXPECT_FLOAT_EQ (mixValue(), loadAfterEdit ? 0.4f : 0.9f);

        // The editor opened again shows the flag as it stands.
        window.reset();
        openWindow();
        window->refreshFromProcessor();
        settle();
        EXPECT_EQ (presetMenu().getText(), shown) << "reopened";
    }
}

TEST_F (WindowHandlers, AfterAHostRestoreTheEditorShowsTheMarkerAsTheSettingsHoldIt)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/B.vrp", 0.4f);
    ASSERT_TRUE (processor->loadPresetFile (presets().getChildFile ("Factory/B.vrp").getFullPathName()));
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ASSERT_TRUE (processor->loadPresetFile (presets().getChildFile ("Factory/A.vrp").getFullPathName()));

    for (const bool marked : { true, false })
    {
        SCOPED_TRACE (marked ? "marked" : "unmarked");
        processor->setStateInformation (state.getData(), (int) state.getSize());
        processor->loadedPreset.setModified (marked);
        openWindow();
        EXPECT_EQ (presetMenu().getText(), marked ? "B*" : "B");
        window->refreshFromProcessor();
        settle();
        EXPECT_EQ (presetMenu().getText(), marked ? "B*" : "B") << "after the first tick";
        window.reset();
    }
}

// The session remembers which file sounded and whether it was edited: the reopened bar says
// the same, and choosing that preset changes nothing, its edit included.
TEST_F (WindowHandlers, AReopenedSessionShowsThePresetThatSoundedAndItsEdit)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/B Broken.vrp", 0.4f);
    addPreset ("Factory/Rescue.vrp", 0.3f);

    // Renamed by hand: the name inside is the one it was saved under.
    const auto renamed = addPreset (juce::String (juce::CharPointer_UTF8 ("Deep/Nest \xc3\xbc/")) + cafeNoir + ".vrp", 0.42f);
    const auto inside = juce::parseXML (renamed);
    ASSERT_NE (inside, nullptr);
    inside->setAttribute ("presetName", "Old Name");
    ASSERT_TRUE (inside->writeTo (renamed));

    struct Case { juce::String preset; bool edited; };
    const Case cases[] = { { "Rescue", true }, { "Rescue", false }, { cafeNoir, false }, { cafeNoir, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset + (c.edited ? ", edited" : ""));
        processor = std::make_unique<WavelornAudioProcessor> (base);
        openWindow();
        chooseFromPopup (c.preset);
        if (c.edited)
            dragMix (0.9f);

        const auto sounding = mixValue();
        const auto shown = c.preset + (c.edited ? "*" : "");
        ASSERT_EQ (presetMenu().getText(), shown);

        reopenSession();
        EXPECT_EQ (presetMenu().getText(), shown);
        EXPECT_FLOAT_EQ (mixValue(), sounding);

        for (const auto* when : { "chosen", "chosen again" })
        {
            EXPECT_EQ (chooseFromPopup (c.preset).joinIntoString ("|"), c.preset) << when << ": ticked";
            EXPECT_FLOAT_EQ (mixValue(), sounding) << when;
            EXPECT_EQ (presetMenu().getText(), shown) << when;
        }

        window.reset();
    }

    // A session of an older version names the preset alone: found by that name, edited when
    // the file does not hold the sound. From then on the file is known, and the next session
    // carries it and the edit.
    const auto rescue = presets().getChildFile ("Factory/Rescue.vrp").getFullPathName();

    for (const auto edited : { true, false })
    {
        SCOPED_TRACE (edited ? "edited" : "unedited");
        const auto shown = juce::String ("Rescue") + (edited ? "*" : "");
        processor = std::make_unique<WavelornAudioProcessor> (base);
        openWindow();
        chooseFromPopup ("Rescue");
        if (edited)
            dragMix (0.9f);

        reopenSession (true);
        EXPECT_EQ (presetMenu().getText(), shown);

        juce::MemoryBlock state;
        processor->getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("presetFile"), rescue);
        EXPECT_EQ (xml->getStringAttribute ("presetModified"), edited ? "1" : "0");

        EXPECT_EQ (chooseFromPopup ("Rescue").joinIntoString ("|"), "Rescue");
        EXPECT_FLOAT_EQ (mixValue(), edited ? 0.9f : 0.3f) << "the preset that sounds loads nothing";

        reopenSession();
        EXPECT_EQ (presetMenu().getText(), shown);
        window.reset();
    }
}

// A session whose preset file is no longer listed (deleted, saved elsewhere, another
// machine's) shows its own name and ticks nothing, not even a namesake: every entry loads.
TEST_F (WindowHandlers, AReopenedSessionWhoseFileIsNotListedNamesItsOwnSound)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/B.vrp", 0.4f);

    struct Case { const char* file; const char* name; };
    const Case cases[] = { { "User/A.vrp", "A" }, { "User/Lost Sound.vrp", "Lost Sound" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = addPreset (c.file, 0.7f);
        ASSERT_TRUE (processor->loadPresetFile (file.getFullPathName()));
        ASSERT_TRUE (file.deleteFile());

        reopenSession();
        EXPECT_EQ (presetMenu().getText(), c.name);
        EXPECT_EQ (presetMenu().selectedPresetIndex, -1);
        dragMix (0.8f);
        EXPECT_EQ (presetMenu().getText(), juce::String (c.name) + "*");

        EXPECT_TRUE (chooseFromPopup ("A").isEmpty()) << "nothing is ticked";
        EXPECT_FLOAT_EQ (mixValue(), 0.2f) << "A loads";
        EXPECT_EQ (presetMenu().getText(), "A");
        window.reset();
    }
}

// The file of the sound that plays, unreadable since (damaged, gone, a FIFO or a folder in
// its place, grown past what a preset may be): choosing its entry or Reset says the load
// failed, as any failed choice does, and Reset asks nothing it could not honour. The sound
// and its marker stay.
TEST_F (WindowHandlers, TheSoundingPresetsFileUnreadableSinceIsReportedByAChoiceAndByReset)
{
    addPreset ("Factory/A.vrp", 0.2f);
    const auto c = addPreset ("Factory/C.vrp", 0.6f);
    const auto sound = c.loadFileAsString();
    openWindow();
    chooseFromPopup ("C");

    dragMix (0.9f);
    pressReset (true);
    EXPECT_FLOAT_EQ (mixValue(), 0.6f);
    EXPECT_EQ (presetMenu().getText(), "C");
    EXPECT_EQ (alerts(), 0u);

    const auto makeFifo = [&] { return c.deleteFile() && ::mkfifo (c.getFullPathName().toRawUTF8(), 0600) == 0; };
    const auto oversized = sound.replace ("/>", juce::String::repeatedString (" ", 5 * 1024 * 1024) + "/>");
    struct Harm { const char* what; std::function<bool()> harm; };
    const Harm harms[] = { { "damaged", [&] { return c.replaceWithText ("<Wavelorn_Preset"); } },
                           { "gone", [&] { return c.deleteFile(); } },
                           { "a FIFO", makeFifo },
                           { "a folder", [&] { return c.deleteFile() && c.createDirectory().wasOk(); } },
                           { "oversized", [&] { return c.replaceWithText (oversized); } } };

    for (const auto& harm : harms)
    {
        for (const auto edited : { false, true })
        {
            for (const auto* how : { "chosen", "reset" })
            {
                SCOPED_TRACE (juce::String (harm.what) + (edited ? ", edited, " : ", ") + how);
                const auto soundNow = edited ? 0.8f : 0.6f;
                if (edited)
                    dragMix (soundNow);
                const auto shown = juce::String (edited ? "C*" : "C");
                ASSERT_TRUE (harm.harm());
                desktop.clear();

                // C was listed (index 1) when the menu last scanned.
                if (juce::String (how) == "chosen")
                    verindal::QX_PresetMenu::popupMenuFinishedCallback (2, &presetMenu());
                else
                    window->buttonClicked (window->resetButton.get());
                settle();

                EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::confirm).empty()) << "nothing asked";
                const auto said = desktop.callsOf (FakePlatformServices::Kind::alert);
                ASSERT_EQ (said.size(), 1u);
                EXPECT_EQ (said[0].title, "Load Preset");
                EXPECT_EQ (said[0].message, "The preset could not be loaded from \"" + c.getFullPathName() + "\".");
                desktop.closeAlert();
                EXPECT_FLOAT_EQ (mixValue(), soundNow);
                EXPECT_EQ (presetMenu().getText(), shown);

                // Mended, and the sound back to the file's.
                ASSERT_TRUE (c.deleteRecursively());
                ASSERT_TRUE (c.replaceWithText (sound));
                if (edited)
                    pressReset (true);
                window->refreshFromProcessor();
                ASSERT_EQ (presetMenu().getText(), "C");
            }
        }
    }
}

// A preset file saved over since its sound was kept (another instance's Save, a copy by hand)
// no longer holds that sound: the bar says the sound is an edit of it, and Reset or a choice
// loads the file as it is now. A file that still holds the sound changes nothing.
TEST_F (WindowHandlers, APresetFileSavedOverSinceItsSoundWasKeptNoLongerNamesTheSound)
{
    addPreset ("Factory/A.vrp", 0.2f);
    const auto c = addPreset ("Factory/C.vrp", 0.6f);

    struct Case { const char* what; float fileMix; const char* shown; };
    const Case cases[] = { { "saved over", 0.35f, "C*" }, { "as it was", 0.6f, "C" } };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        processor = std::make_unique<WavelornAudioProcessor> (base);
        openWindow();
        chooseFromPopup ("C");
        ASSERT_EQ (presetMenu().getText(), "C");

        // Between the session's save and its reopening.
        addPreset ("Factory/C.vrp", k.fileMix);
        reopenSession();
        EXPECT_EQ (presetMenu().getText(), k.shown);
        EXPECT_FLOAT_EQ (mixValue(), 0.6f) << "the session sounds as it was saved";

        wavelorn::test::HostRecorder host;
        processor->addListener (&host);
        EXPECT_EQ (chooseFromPopup ("C").joinIntoString ("|"), "C") << "ticked";
        EXPECT_FLOAT_EQ (mixValue(), 0.6f) << "an edit, or a sound the file holds, stays";
        EXPECT_EQ (presetMenu().getText(), k.shown);
        EXPECT_EQ (host.changes.load(), 0) << "nothing reaches the host";
        processor->removeListener (&host);

        desktop.clear();
        pressReset (true);
        EXPECT_EQ (desktop.callsOf (FakePlatformServices::Kind::confirm)[0].message,
                   k.fileMix != 0.6f ? "Do you want to discard your changes and reload C?" : "Do you want to reload C from its file?")
            << "only an edit is offered as changes to lose";
        EXPECT_FLOAT_EQ (mixValue(), k.fileMix) << "Reset loads the file as it is now";
        EXPECT_EQ (presetMenu().getText(), "C");

        // The next session holds the file's sound, unedited.
        reopenSession();
        EXPECT_EQ (presetMenu().getText(), "C");
        window.reset();
        addPreset ("Factory/C.vrp", 0.6f);
    }

    // Saved over while its unedited sound plays here: choosing it loads the new values.
    processor = std::make_unique<WavelornAudioProcessor> (base);
    openWindow();
    chooseFromPopup ("C");
    addPreset ("Factory/C.vrp", 0.45f);
    chooseFromPopup ("C");
    EXPECT_FLOAT_EQ (mixValue(), 0.45f);
    EXPECT_EQ (presetMenu().getText(), "C");
    EXPECT_FALSE (processor->loadedPreset.get().modified);
    ASSERT_TRUE (c.existsAsFile());
}

// Another instance saves over the preset this window plays: within a check the bar says the
// sound is an edit of the file as it is now, and Reset offers to discard it. A file written
// again with the sound it holds changes nothing, and nothing is read while nothing changes.
TEST_F (WindowHandlers, APresetFileSavedOverWhileTheWindowIsOpenShowsTheSoundAsAnEdit)
{
    addPreset ("Factory/A.vrp", 0.2f);
    const auto c = addPreset ("Factory/C.vrp", 0.6f);
    openWindow();
    chooseFromPopup ("C");

    // The second instance, on C too, with its own window over the same folder.
    auto secondProcessor = std::make_unique<WavelornAudioProcessor> (base);
    ASSERT_TRUE (secondProcessor->loadPresetFile (c.getFullPathName()));
    verindal::QX_Plugin_Window second (*secondProcessor);
    second.setBounds (0, 0, 2264, 802);
    settle();
    ASSERT_EQ (second.presetMenu.getText(), "C");

    const auto secondSaves = [&] (std::optional<float> mix)
    {
        if (mix.has_value())
        {
            second.sliderDragStarted (second.mixKnob.get());
            second.mixKnob->setValue (*mix, juce::sendNotificationSync);
            second.sliderDragEnded (second.mixKnob.get());
        }
        second.buttonClicked (second.saveButton.get());
        ASSERT_TRUE (desktop.answerFile (c));
        settle();
    };

    const auto ticks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            window->refreshFromProcessor();
        settle();
    };

    const auto check = verindal::QX_Plugin_Window::presetFileCheckTicks;
    ticks (check);
    EXPECT_EQ (presetMenu().getText(), "C");

    const auto readsQuiet = processor->presetFilesRead();
    ticks (5 * check);
    EXPECT_EQ (processor->presetFilesRead(), readsQuiet) << "nothing read while nothing changed";

    // Written again as it was (the other instance's Save of the same sound): read, still C.
    secondSaves (std::nullopt);
    const auto readsAfterSameSave = processor->presetFilesRead();
    ticks (check);
    EXPECT_EQ (presetMenu().getText(), "C");
    EXPECT_GT (processor->presetFilesRead(), readsAfterSameSave) << "a changed file is compared";
    const auto readsQuietAgain = processor->presetFilesRead();
    ticks (3 * check);
    EXPECT_EQ (processor->presetFilesRead(), readsQuietAgain);

    // Saved over with another sound: seen at the next check, not before.
    secondSaves (0.35f);
    ticks (check - 1);
    EXPECT_EQ (presetMenu().getText(), "C") << "at most one look a second";
    ticks (1);
    EXPECT_EQ (presetMenu().getText(), "C*");
    EXPECT_TRUE (processor->loadedPreset.get().modified);
    EXPECT_FLOAT_EQ (mixValue(), 0.6f) << "the sound stays";

    // An edit is not watched: nothing more is read.
    secondSaves (0.45f);
    const auto readsEdited = processor->presetFilesRead();
    ticks (3 * check);
    EXPECT_EQ (processor->presetFilesRead(), readsEdited);

    desktop.clear();
    pressReset (true);
    EXPECT_EQ (desktop.callsOf (FakePlatformServices::Kind::confirm)[0].message, "Do you want to discard your changes and reload C?");
    EXPECT_FLOAT_EQ (mixValue(), 0.45f);
    EXPECT_EQ (presetMenu().getText(), "C");
}

// A load leaves HQ and locked parameters as they are, so neither tells a file from the sound:
// with HQ switched on or a locked knob moved by the host after C was loaded, the reopened
// window and session still show C; an unlocked knob moved so shows C*.
TEST_F (WindowHandlers, HqAndLockedParametersAreNoPartOfWhetherAFileHoldsTheSound)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/C.vrp", 0.6f);

    const auto hqOn = [&] { processor->getParameterAt (P::hqIndex)->setValueNotifyingHost (1.0f); };
    struct Case { const char* what; std::function<void()> change; bool reopenSession; const char* shown; };
    const Case cases[] = {
        { "HQ on, window reopened", hqOn, false, "C" },
        { "HQ on, session reopened", hqOn, true, "C" },
        { "a locked knob moved", [&] { processor->parameterPointers[P::mixIndex]->locked = true; mixParameter()->setValueNotifyingHost (0.9f); }, false, "C" },
        { "an unlocked knob moved", [&] { mixParameter()->setValueNotifyingHost (0.9f); }, false, "C*" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        processor = std::make_unique<WavelornAudioProcessor> (base);
        // Prepared, as in a host: only then does the session carry HQ.
        processor->prepareToPlay (44100.0, 512);
        openWindow();
        chooseFromPopup ("C");
        k.change();

        if (k.reopenSession)
        {
            reopenSession();
        }
        else
        {
            window.reset();
            openWindow();
        }

        EXPECT_EQ (presetMenu().getText(), k.shown);
        if (k.reopenSession)
        {
            EXPECT_GT (processor->getParameterAt (P::hqIndex)->getValue(), 0.5f) << "the session brought HQ back";
        }
        window.reset();
    }
}

// Reset goes back to the file that sounds wherever it lies; with no file it says so.
TEST_F (WindowHandlers, ResetGoesBackToTheFileThatSoundsListedOrNot)
{
    addPreset ("Factory/A.vrp", 0.2f);
    const auto outside = base.getChildFile ("Elsewhere/Out.vrp");
    ASSERT_TRUE (outside.getParentDirectory().createDirectory());
    ASSERT_TRUE (addPreset ("Factory/Out.vrp", 0.55f).moveFileTo (outside));

    // Loaded from outside the presets folder (a session's file that lies elsewhere now).
    ASSERT_TRUE (processor->loadPresetFile (outside.getFullPathName()));
    reopenSession();
    EXPECT_EQ (presetMenu().getText(), "Out");
    dragMix (0.9f);
    EXPECT_EQ (presetMenu().getText(), "Out*");

    pressReset (true);
    const auto asked = desktop.callsOf (FakePlatformServices::Kind::confirm);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].message, "Do you want to discard your changes and reload Out?");
    EXPECT_FLOAT_EQ (mixValue(), 0.55f);
    EXPECT_EQ (presetMenu().getText(), "Out");
    EXPECT_EQ (presetMenu().selectedPresetIndex, -1) << "still no listed entry";
    EXPECT_EQ (alerts(), 0u);

    // Gone since: said at once as a failed load, the edit kept.
    dragMix (0.8f);
    ASSERT_TRUE (outside.deleteFile());
    desktop.clear();
    click (*window->resetButton);
    EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::confirm).empty());
    ASSERT_EQ (alerts(), 1u);
    EXPECT_EQ (desktop.callsOf (FakePlatformServices::Kind::alert)[0].message,
               "The preset could not be loaded from \"" + outside.getFullPathName() + "\".");
    desktop.closeAlert();
    EXPECT_FLOAT_EQ (mixValue(), 0.8f);
    EXPECT_EQ (presetMenu().getText(), "Out*");

    // No file at all: a fresh instance's sound, a host's state that names none.
    for (const auto* edited : { "a fresh instance", "a state without a file" })
    {
        SCOPED_TRACE (edited);
        processor = std::make_unique<WavelornAudioProcessor> (base);
        if (juce::String (edited) == "a state without a file")
        {
            LoadedPreset::Value preset;
            preset.name = "From Elsewhere";
            processor->loadedPreset.set (preset);
            reopenSession();
        }
        else
        {
            openWindow();
        }

        dragMix (0.7f);
        const auto shown = presetMenu().getText();
        desktop.clear();
        click (*window->resetButton);
        EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::confirm).empty());
        const auto said = desktop.callsOf (FakePlatformServices::Kind::alert);
        ASSERT_EQ (said.size(), 1u);
        EXPECT_EQ (said[0].title, "Reset preset");
        EXPECT_EQ (said[0].message, "There is no preset file to go back to: the sound was not loaded from one.");
        desktop.closeAlert();
        EXPECT_FLOAT_EQ (mixValue(), 0.7f);
        EXPECT_EQ (presetMenu().getText(), shown);
        window.reset();
    }
}

// The preset bar's boxes come up over the plug-in's window, wherever the host put it.
TEST_F (WindowHandlers, ThePresetBarsDialogsSitOverThePluginsWindow)
{
    const auto broken = addPreset ("Factory/A Broken.vrp", 0.2f);
    addPreset ("Factory/B.vrp", 0.4f);
    ASSERT_TRUE (broken.replaceWithText ("<Wavelorn_Preset"));
    openWindow();

    click (*window->resetButton);                 // nothing to go back to
    desktop.closeAlert();
    chooseFromPopup ("A Broken");                 // a load that fails
    desktop.closeAlert();
    chooseFromPopup ("B");
    dragMix (0.9f);
    pressReset (false);                           // the reset question
    click (*window->delButton);                   // the delete question
    ASSERT_TRUE (desktop.answerConfirm (false));

    const auto readOnly = presets().getChildFile ("User");
    ASSERT_TRUE (readOnly.createDirectory());
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0555), 0);
    click (*window->saveButton);
    {
        wavelorn::test::ScopedUnprivilegedFiles unprivileged;
        ASSERT_TRUE (desktop.answerFile (readOnly.getChildFile ("New.vrp")));  // a save that fails
    }
    settle();
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);

    int boxes = 0;
    for (const auto& call : desktop.calls())
    {
        if (call.kind != FakePlatformServices::Kind::openLink && call.kind != FakePlatformServices::Kind::revealFolder
            && call.kind != FakePlatformServices::Kind::usableArea)
        {
            ++boxes;
            EXPECT_EQ (call.over, window.get()) << call.title << ": " << call.message;
        }
    }
    EXPECT_EQ (boxes, 6) << "five boxes and the Save chooser";
}

// An answered dialog is gone: the window keeps only the open ones, also where an answer opens
// the next (a save's question, a failed load after a reset). Alerts over damaged presets one
// after another used to pile up for the window's life.
TEST_F (WindowHandlers, ThePresetBarKeepsOnlyItsOpenDialogs)
{
    addPreset ("Factory/A.vrp", 0.2f);
    for (const auto* damaged : { "Factory/B.vrp", "Factory/C.vrp", "Factory/D.vrp" })
        ASSERT_TRUE (presets().getChildFile (damaged).replaceWithText ("<Wavelorn_Preset"));
    openWindow();
    chooseFromPopup ("A");

    // Each arrow press over a damaged file says so once.
    for (int press = 0; press < 3; ++press)
    {
        SCOPED_TRACE (press);
        click (*window->nextButton);
        ASSERT_EQ (desktop.handlesAlive(), 1);
        ASSERT_TRUE (desktop.closeAlert());
        settle();
        EXPECT_EQ (desktop.handlesAlive(), 0) << "the answered alert was dropped";
    }
    EXPECT_EQ (alerts(), 3u);

    // A save whose name gains the extension and meets a file: the chooser's answer asks.
    addPreset ("User/Taken.vrp");
    click (*window->saveButton);
    ASSERT_TRUE (desktop.answerFile (presets().getChildFile ("User/Taken")));
    EXPECT_EQ (desktop.handlesAlive(), 1) << "the question only";
    ASSERT_TRUE (desktop.answerConfirm (true));
    EXPECT_EQ (desktop.handlesAlive(), 0);

    // A file damaged while Reset asks: the answer says it failed.
    dragMix (0.9f);
    click (*window->resetButton);
    ASSERT_TRUE (presets().getChildFile ("User/Taken.vrp").replaceWithText ("<Wavelorn_Preset"));
    ASSERT_TRUE (desktop.answerConfirm (true));
    EXPECT_EQ (desktop.handlesAlive(), 1) << "the failed load's alert only";
    ASSERT_TRUE (desktop.closeAlert());
    EXPECT_EQ (desktop.handlesAlive(), 0);

    // A box the desktop closes unanswered (the window left the screen): gone by the next tick.
    click (*window->resetButton);
    ASSERT_EQ (desktop.handlesAlive(), 1);
    ASSERT_TRUE (desktop.closeUnanswered());
    window->refreshFromProcessor();
    EXPECT_EQ (desktop.handlesAlive(), 0);
}

// One file reached through a linked folder or a path with "..", whichever way it was loaded
// and is listed: the same preset, the first entry like any other, so choosing the one that
// sounds keeps its edit, it is ticked, and the arrows step from it.
TEST_F (WindowHandlers, APresetsFolderReachedAnotherWayKnowsTheFileThatSounds)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/B.vrp", 0.4f);
    addPreset ("Factory/C.vrp", 0.6f);
    const auto real = presets().getFullPathName() + "/";
    const auto link = base.getChildFile ("Linked presets");
    ASSERT_TRUE (presets().createSymbolicLink (link, true));
    const auto linked = link.getFullPathName() + "/";
    const auto dotted = real + "Factory/../";

    struct Case { juce::String loadedThrough, listedThrough; const char* preset; const char* next; float nextMix; };
    const Case cases[] = {
        { real, linked, "B", "C", 0.6f }, { real, dotted, "B", "C", 0.6f },
        { linked, real, "B", "C", 0.6f }, { dotted, real, "B", "C", 0.6f },
        { real, linked, "A", "B", 0.4f }, { linked, real, "A", "B", 0.4f }, { dotted, linked, "A", "B", 0.4f },
    };
    openWindow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset + juce::String (" loaded through ") + c.loadedThrough + ", listed through " + c.listedThrough);
        const auto edit = 0.7f + 0.01f * (float) (&c - cases);
        // As a host's state or another path names the file: the text as it is.
        processor->pluginSettings->presetsPath = c.listedThrough;
        ASSERT_TRUE (processor->loadPresetFile (c.loadedThrough + "Factory/" + c.preset + ".vrp"));
        window->refreshFromProcessor();
        settle();
        EXPECT_EQ (presetMenu().getText(), c.preset);
        dragMix (edit);

        EXPECT_EQ (chooseFromPopup (c.preset).joinIntoString ("|"), c.preset) << "ticked";
        EXPECT_FLOAT_EQ (mixValue(), edit) << "the edit stays";
        EXPECT_EQ (presetMenu().getText(), c.preset + juce::String ("*"));

        click (*window->nextButton);
        EXPECT_EQ (presetMenu().getText(), c.next);
        EXPECT_FLOAT_EQ (mixValue(), c.nextMix);
    }
}

// The marker is the bar's own: a name that ends in "*" is shown, saved and suggested as it is.
TEST_F (WindowHandlers, AStarInAPresetsNameIsTheNamesOwn)
{
    addPreset ("Factory/Star*.vrp", 0.3f);
    openWindow();
    chooseFromPopup ("Star*");
    EXPECT_EQ (presetMenu().getText(), "Star*");
    dragMix (0.5f);
    EXPECT_EQ (presetMenu().getText(), "Star**");

    click (*window->saveButton);
    const auto choosers = desktop.callsOf (FakePlatformServices::Kind::chooseFileToSave);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].file.getFileName(), "Star*");
    ASSERT_TRUE (desktop.answerFile ({}));

    window.reset();
    openWindow();
    EXPECT_EQ (presetMenu().getText(), "Star**") << "reopened";
}

// Saved outside the presets folder, the sound is that file's: the preset loaded before is no
// longer what sounds, so choosing it loads it.
TEST_F (WindowHandlers, ASaveOutsideTheFolderMakesThatFileTheOneThatSounds)
{
    addPreset ("Factory/A.vrp", 0.2f);
    const auto elsewhere = base.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    openWindow();
    chooseFromPopup ("A");
    dragMix (0.7f);

    click (*window->saveButton);
    ASSERT_TRUE (desktop.answerFile (elsewhere.getChildFile ("Out.vrp")));
    settle();
    ASSERT_EQ (presetMenu().getText(), "Out");

    EXPECT_TRUE (chooseFromPopup ("A").isEmpty()) << "nothing is ticked";
    EXPECT_FLOAT_EQ (mixValue(), 0.2f);
    EXPECT_EQ (presetMenu().getText(), "A");
}

//==============================================================================
TEST_F (WindowHandlers, SaveWritesThePresetAndSelectsItByItsPath)
{
    // A factory namesake sorts first: the saved file must be the one selected.
    addPreset ("Factory/My Sound.vrp", 0.1f);
    addPreset ("Factory/Other.vrp", 0.2f);
    openWindow();

    mixParameter()->setValueNotifyingHost (0.7f);
    processor->loadedPreset.setModified (true);
    presetMenu().setPresetModified (true);
    settle();

    click (*window->saveButton);
    const auto choosers = desktop.callsOf (FakePlatformServices::Kind::chooseFileToSave);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Save Preset");
    EXPECT_EQ (choosers[0].text, "*.vrp");
    EXPECT_EQ (choosers[0].file.getParentDirectory(), presets().getChildFile ("User"));
    EXPECT_TRUE (presets().getChildFile ("User").isDirectory()) << "the User folder is made for the dialog";

    // The dialog adds no extension here.
    ASSERT_TRUE (desktop.answerFile (presets().getChildFile ("User/My Sound")));
    settle();

    const auto saved = presets().getChildFile ("User/My Sound.vrp");
    ASSERT_TRUE (saved.existsAsFile());
    juce::XmlElement expected (P::presetRootTag);
    processor->writePresetToXml (expected, true);
    EXPECT_EQ (saved.loadFileAsString(), expected.toString());

    EXPECT_FALSE (processor->loadedPreset.get().modified);
    EXPECT_EQ (presetMenu().getText(), "My Sound");
    EXPECT_EQ (presetMenu().presetPaths[presetMenu().selectedPresetIndex], saved.getFullPathName());
    EXPECT_FLOAT_EQ (mixValue(), 0.7f) << "the factory namesake did not load over the saved sound";

    // Saving again under the same name without the extension asks before replacing.
    click (*window->saveButton);
    ASSERT_TRUE (desktop.answerFile (presets().getChildFile ("User/My Sound")));
    const auto confirms = desktop.callsOf (FakePlatformServices::Kind::confirm);
    ASSERT_EQ (confirms.size(), 1u);
    EXPECT_TRUE (confirms[0].message.contains ("My Sound.vrp"));
    mixParameter()->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (desktop.answerConfirm (true));
    settle();
    EXPECT_TRUE (saved.loadFileAsString().contains ("Mix=\"0.3"));
}

TEST_F (WindowHandlers, SaveStartsInTheUserFolderEvenOnAFreshInstall)
{
    // A fresh install: nothing has made the presets folder yet.
    ASSERT_TRUE (presets().deleteRecursively());
    openWindow();
    mixParameter()->setValueNotifyingHost (0.7f);

    click (*window->saveButton);
    auto choosers = desktop.callsOf (FakePlatformServices::Kind::chooseFileToSave);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_TRUE (presets().getChildFile ("User").isDirectory()) << "made with its parents";

    // The bar shows no preset's name yet, only the box's own word for none.
    EXPECT_EQ (choosers[0].file.getFullPathName(), presets().getChildFile ("User/Default").getFullPathName());

    ASSERT_TRUE (desktop.answerFile (presets().getChildFile ("User/First.vrp")));
    settle();
    EXPECT_EQ (presetMenu().presetNames.joinIntoString ("|"), "First") << "the saved preset is in the menu";
    EXPECT_EQ (presetMenu().getText(), "First");
    EXPECT_FLOAT_EQ (mixValue(), 0.7f);

    // A User folder that cannot be made (a file stands in its path, which holds for root
    // too): said, and then the chooser all the same, with the shown name, in the presets
    // folder when it is there, else in the home folder, never where the host happens to run.
    const auto blocker = base.getChildFile ("NotAFolder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto shared = base.getChildFile ("Shared");
    ASSERT_TRUE (shared.createDirectory());
    ASSERT_TRUE (shared.getChildFile ("User").replaceWithText ("x"));

    struct Blocked { juce::File presetsFolder, start; };
    const Blocked cases[] = { { blocker.getChildFile ("Presets"), juce::File::getSpecialLocation (juce::File::userHomeDirectory) },
                              { shared, shared } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presetsFolder.getFullPathName());
        processor->pluginSettings->presetsPath = c.presetsFolder.getFullPathName() + "/";
        dragMix (0.6f);
        ASSERT_EQ (presetMenu().getText(), "First*");
        desktop.clear();
        click (*window->saveButton);
        const auto alerts = desktop.callsOf (FakePlatformServices::Kind::alert);
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].title, "Save Preset");
        EXPECT_TRUE (alerts[0].message.contains (c.presetsFolder.getChildFile ("User").getFullPathName())) << alerts[0].message;
        desktop.closeAlert();
        settle();

        choosers = desktop.callsOf (FakePlatformServices::Kind::chooseFileToSave);
        ASSERT_EQ (choosers.size(), 1u);
        EXPECT_EQ (choosers[0].file.getFullPathName(), c.start.getChildFile ("First").getFullPathName());
        const auto saved = base.getChildFile ("First.vrp");
        ASSERT_TRUE (desktop.answerFile (saved));
        settle();
        EXPECT_TRUE (saved.existsAsFile()) << "saved where the user chose";
        EXPECT_EQ (presetMenu().getText(), "First");
        EXPECT_TRUE (saved.deleteFile());
    }

    // An empty or relative path names no folder: nothing is made, nothing said, and the
    // dialog starts in the home folder.
    for (const auto* path : { "", "Presets" })
    {
        SCOPED_TRACE (path);
        processor->pluginSettings->presetsPath = path;
        desktop.clear();
        click (*window->saveButton);
        choosers = desktop.callsOf (FakePlatformServices::Kind::chooseFileToSave);
        ASSERT_EQ (choosers.size(), 1u);
        EXPECT_EQ (choosers[0].file, juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("First"));
        EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::alert).empty());
        ASSERT_TRUE (desktop.answerFile ({}));
    }
}

TEST_F (WindowHandlers, APresetSavedOutsideTheListKeepsItsNameWhenEdited)
{
    const auto elsewhere = base.getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    for (const int listed : { 2, 0 })
    {
        SCOPED_TRACE (juce::String (listed) + " presets listed");
        for (int i = 0; i < listed; ++i)
            addPreset ("Factory/P" + juce::String (i) + ".vrp", 0.1f);
        openWindow();

        mixParameter()->setValueNotifyingHost (0.7f);
        click (*window->saveButton);
        ASSERT_TRUE (desktop.answerFile (elsewhere.getChildFile ("Outside.vrp")));
        settle();
        ASSERT_EQ (presetMenu().getText(), "Outside");

        // A drag, then Randomize: the marker joins the name and nothing loads.
        dragMix (0.6f);
        EXPECT_EQ (presetMenu().getText(), "Outside*");
        EXPECT_FLOAT_EQ (mixValue(), 0.6f);
        click (*window->randButton);
        EXPECT_EQ (presetMenu().getText(), "Outside*");

        // Saved again, the name comes back without the marker.
        click (*window->saveButton);
        ASSERT_TRUE (desktop.answerFile (elsewhere.getChildFile ("Outside.vrp")));
        settle();
        EXPECT_EQ (presetMenu().getText(), "Outside");

        window.reset();
        presets().deleteRecursively();
        desktop.clear();
    }
}

TEST_F (WindowHandlers, ACancelledOrFailedSaveLosesNothing)
{
    addPreset ("Factory/A.vrp", 0.2f);
    addPreset ("Factory/B.vrp", 0.4f);
    openWindow();
    choosePreset (1);

    mixParameter()->setValueNotifyingHost (0.9f);
    processor->loadedPreset.setModified (true);
    presetMenu().setPresetModified (true);
    settle();
    const auto index = processor->currentPresetIndex;

    click (*window->saveButton);
    ASSERT_TRUE (desktop.answerFile ({}));
    settle();
    EXPECT_EQ (presetMenu().getText(), "B*");

    // A folder the user cannot write into.
    const auto readOnly = presets().getChildFile ("User");
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0555), 0);
    click (*window->saveButton);
    {
        wavelorn::test::ScopedUnprivilegedFiles unprivileged;
        ASSERT_TRUE (desktop.answerFile (readOnly.getChildFile ("New.vrp")));
    }
    settle();
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);

    EXPECT_EQ (desktop.callsOf (FakePlatformServices::Kind::alert).size(), 1u);
    EXPECT_FALSE (readOnly.getChildFile ("New.vrp").exists());
    EXPECT_TRUE (processor->loadedPreset.get().modified);
    EXPECT_EQ (presetMenu().getText(), "B*");
    EXPECT_EQ (processor->presetName.get(), "B");
    EXPECT_EQ (processor->currentPresetIndex, index);
    EXPECT_FLOAT_EQ (mixValue(), 0.9f) << "no other preset loaded over the sound";
}

//==============================================================================
TEST_F (WindowHandlers, TheMenuAndPresetBarFollowAPresetsFolderChangedInTheSettings)
{
    addPreset ("A.vrp", 0.1f);
    addPreset ("B.vrp", 0.2f);
    const auto first = presets();
    const auto other = base.getChildFile ("Other presets");
    for (const auto& [name, mix] : { std::pair ("X", 0.5f), std::pair ("Y", 0.6f), std::pair ("Z", 0.7f) })
    {
        const auto file = addPreset (juce::String (name) + ".vrp", mix);
        ASSERT_TRUE (other.getChildFile (file.getFileName()).create());
        ASSERT_TRUE (file.moveFileTo (other.getChildFile (file.getFileName())));
    }

    openWindow();
    choosePreset (1);
    ASSERT_FLOAT_EQ (mixValue(), 0.2f);

    // The settings window's own way: the presets row's chooser, then Save (which still asks
    // for a restart).
    const auto changeFolder = [&] (const juce::File& folder)
    {
        window->logoMenu.setSelectedId (5, juce::sendNotificationAsync);
        settle();
        desktop.clear();
        click (window->settingsWindow.page.presetsRow.browseButton);
        ASSERT_TRUE (desktop.answerFile (folder));
        click (window->settingsWindow.page.saveButton);
        ASSERT_EQ (processor->pluginSettings->presetsPath, folder.getFullPathName() + "/");
        const auto alerts = desktop.callsOf (FakePlatformServices::Kind::alert);
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].message, "Please, restart your DAW to apply the new saved settings.");
        desktop.closeAlert();
    };

    // "next" and "previous" go over the new folder, B being none of its presets.
    changeFolder (other);
    click (*window->nextButton);
    EXPECT_EQ (presetMenu().getText(), "X");
    EXPECT_FLOAT_EQ (mixValue(), 0.5f);
    click (*window->prevButton);
    EXPECT_EQ (presetMenu().getText(), "Z");
    EXPECT_FLOAT_EQ (mixValue(), 0.7f);

    // Back in the first folder, where the sound is none of the presets again.
    changeFolder (first);
    click (*window->prevButton);
    EXPECT_EQ (presetMenu().getText(), "B");
    EXPECT_FLOAT_EQ (mixValue(), 0.2f);

    // "Open presets folder" shows the folder in force.
    changeFolder (other);
    verindal::QX_PresetMenu::popupMenuFinishedCallback (verindal::QX_PresetMenu::openPresetsFolderId, &presetMenu());
    const auto reveals = desktop.callsOf (FakePlatformServices::Kind::revealFolder);
    ASSERT_EQ (reveals.size(), 1u);
    EXPECT_EQ (reveals[0].file.getFullPathName(), other.getFullPathName());

    // The menu lists the folder in force; its entry at B's old index loads, as any other.
    const auto popup = presetMenu().createPopupMenu();
    EXPECT_EQ (presetMenu().presetNames.joinIntoString ("|"), "X|Y|Z");
    int ticked = 0;
    for (juce::PopupMenu::MenuItemIterator item (popup); item.next();)
        ticked += item.getItem().isTicked ? 1 : 0;
    EXPECT_EQ (ticked, 0) << "B is none of the new folder's presets";

    verindal::QX_PresetMenu::popupMenuFinishedCallback (2, &presetMenu());
    settle();
    EXPECT_EQ (presetMenu().getText(), "Y");
    EXPECT_FLOAT_EQ (mixValue(), 0.6f);
}

//==============================================================================
TEST_F (WindowHandlers, RandomizeDrawsOncePerParameterAndSparesLockedAndFixedOnes)
{
    openWindow();
    auto* lockedOne = processor->getParameterAt (P::chorusRateIndex);
    lockedOne->setValueNotifyingHost (0.123f);
    processor->getParameterAt (P::chorusRateIndex)->locked = true;

    std::vector<float> before;
    for (auto* parameter : processor->getParameters())
        before.push_back (parameter->getValue());

    window->randomGenerator.setSeed (1234);
    juce::Random expected (1234);
    click (*window->randButton);

    int changed = 0;
    for (auto* parameter : processor->getParameters())
    {
        const auto index = parameter->getParameterIndex();
        const auto draw = expected.nextFloat();
        auto* flagged = dynamic_cast<QX_FloatParameterBase*> (parameter);
        ASSERT_NE (flagged, nullptr);
        SCOPED_TRACE (flagged->paramID);

        if (flagged->locked || ! flagged->randomizable)
        {
            EXPECT_EQ (parameter->getValue(), before[(size_t) index]);
            continue;
        }

        ++changed;
        if (flagged->isBooleanFlag)
            EXPECT_EQ (parameter->getValue(), draw >= 0.5f ? 1.0f : 0.0f);
        else
            EXPECT_FLOAT_EQ (parameter->getValue(), draw);
        EXPECT_LT (parameter->getValue(), flagged->isBooleanFlag ? 1.1f : 1.0f);
    }

    EXPECT_GT (changed, 5);
    EXPECT_FLOAT_EQ (lockedOne->getValue(), 0.123f);
    EXPECT_TRUE (processor->loadedPreset.get().modified);
    EXPECT_TRUE (presetMenu().getText().endsWith ("*"));
}

//==============================================================================
TEST_F (WindowHandlers, SwitchesToggleWhatTheyShow)
{
    openWindow();
    wavelorn::test::HostRecorder host;
    processor->addListener (&host);

    // Values between the states: a click switches to the other state the button shows.
    struct Case { int parameter; juce::Button* button; float value; float afterClick; };
    const Case cases[] = {
        { P::hqIndex, window->hqButton.get(), 0.5f, 1.0f },
        { P::hqIndex, window->hqButton.get(), 0.7f, 0.0f },
        { P::stereoModeIndex, window->fullStereoButton.get(), 0.3f, 1.0f },
        { P::stereoModeIndex, window->fullStereoButton.get(), 0.5f, 0.0f },
        { P::syncIndex, window->syncButton.get(), 0.5f, 1.0f },
        { P::chorusPowerIndex, window->chLedButton.get(), 1.0f, 0.0f },
        { P::powerIndex, window->powerLedButton.get(), 1.0f, 1.0f },
        { P::powerIndex, window->powerButton.get(), 1.0f, 0.0f },
        { P::directPowerIndex, window->directButton.get(), 0.0f, 1.0f },
        { P::chorusPowerIndex, window->chorusPowerButton.get(), 0.0f, 1.0f },
        { P::echoPowerIndex, window->echoPowerButton.get(), 0.0f, 1.0f },
        { P::echoPowerIndex, window->echoLedButton.get(), 1.0f, 0.0f },
        { P::sosPowerIndex, window->sosPowerButton.get(), 0.0f, 1.0f },
        { P::sosPowerIndex, window->sosLedButton.get(), 1.0f, 0.0f },
        { P::echoRepeatModeIndex, window->repeatModeButton.get(), 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button->getName() + " at " + juce::String (c.value));
        auto* parameter = processor->getParameterAt (c.parameter);
        parameter->setValueNotifyingHost (c.value);
        window->refreshFromProcessor();
        const auto shownOn = c.button->getToggleState();
        host.begins = 0;
        host.ends = 0;
        click (*c.button);
        EXPECT_EQ (parameter->getValue(), c.afterClick);

        // A switch's change is one gesture, as a knob's drag is; the power lamp changes nothing.
        const auto gestures = c.button == window->powerLedButton.get() ? 0 : 1;
        EXPECT_EQ (host.begins.load(), gestures);
        EXPECT_EQ (host.ends.load(), gestures);
        window->refreshFromProcessor();
        if (c.button != window->powerLedButton.get())
        {
            EXPECT_NE (c.button->getToggleState(), shownOn) << "the click changed what the button shows";
        }
    }
    processor->removeListener (&host);
}

//==============================================================================
TEST_F (WindowHandlers, LogoMenuEntriesOpenLinksAboutSettingsAndSizes)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* shown = dynamic_cast<WavelornAudioProcessorEditor*> (editor.get());
    ASSERT_NE (shown, nullptr);
    auto& logo = shown->pluginWindow->logoMenu;

    const auto choose = [&] (int id)
    {
        logo.setSelectedId (id, juce::sendNotificationAsync);
        settle();
        EXPECT_EQ (logo.getSelectedId(), 0) << "the menu keeps no selection";
    };

    for (int id : { 1, 2, 100, 101, 102, 103 })
        choose (id);

    const auto links = desktop.callsOf (FakePlatformServices::Kind::openLink);
    ASSERT_EQ (links.size(), 6u);
    for (const auto& link : links)
        EXPECT_TRUE (verindal::PlatformServices::isWebLink (link.text) && link.text.startsWith ("https://")) << link.text;


    // Sizes: the editor's own bounds; "Big" from the usable area of the display.
    struct Size { int id; juce::Rectangle<int> usable; int width, height; };
    const Size sizes[] = {
        { 203, { 0, 0, 1920, 1080 }, 830, 294 },
        { 204, { 0, 0, 1920, 1080 }, 1245, 441 },
        { 205, { 0, 0, 1920, 1080 }, 1920, 680 },
        { 205, { 0, 0, 3000, 2000 }, 2490, 882 },
        { 205, { 0, 0, 1600, 500 }, 1411, 500 },
    };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.id);
        desktop.usableArea = size.usable;
        choose (size.id);
        EXPECT_EQ (editor->getWidth(), size.width);
        EXPECT_EQ (editor->getHeight(), size.height);
    }

    // No display: "Big" leaves the size alone.
    desktop.usableArea = {};
    choose (205);
    EXPECT_EQ (editor->getWidth(), 1411);

    // Wheel steps over the logo never open a link, however many arrive.
    desktop.clear();
    for (int step = 0; step < 10; ++step)
    {
        const auto time = juce::Time (1000 + step);
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &logo, &logo, time, {}, time, 1, false);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = step % 2 == 0 ? 0.2f : -0.2f;
        logo.mouseWheelMove (event, wheel);
        settle();
    }
    EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::openLink).empty());
}

//==============================================================================
TEST_F (WindowHandlers, AKnobDragIsOneGestureAndMarksThePresetModified)
{
    wavelorn::test::HostRecorder host;
    openWindow();
    processor->addListener (&host);

    // A change without a drag (automation passing through the control) marks nothing.
    window->mixKnob->setValue (0.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (mixValue(), 0.2f);
    EXPECT_FALSE (processor->loadedPreset.get().modified);

    window->sliderDragStarted (window->mixKnob.get());
    window->mixKnob->setValue (0.3, juce::sendNotificationSync);
    window->sliderDragEnded (window->mixKnob.get());
    EXPECT_FLOAT_EQ (mixValue(), 0.3f);
    EXPECT_EQ (host.begins.load(), 1);
    EXPECT_EQ (host.ends.load(), 1);
    EXPECT_TRUE (processor->loadedPreset.get().modified);
    EXPECT_TRUE (window->mixKnob->showValue);

    // "NOISE" shows its value only while hovered.
    window->sliderDragStarted (window->noiseKnob.get());
    window->noiseKnob->setValue (0.4, juce::sendNotificationSync);
    window->sliderDragEnded (window->noiseKnob.get());
    EXPECT_FLOAT_EQ (processor->getParameterAt (P::noiseIndex)->getValue(), 0.4f);
    EXPECT_FALSE (window->noiseKnob->showValue);
    processor->removeListener (&host);
}
