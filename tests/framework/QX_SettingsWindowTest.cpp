/*
 * Tests QX_SettingsWindow over a real component with a loaded settings file, with folder choosers
 * and alerts recorded and answered by FakePlatformServices. Each test opens the holder's window
 * and changes rows and toggles on its page. It then saves, cancels, closes or destroys the window
 * and checks the settings file, the in-memory settings and the recorded dialogs. The message loop
 * is run briefly after each click, before anything is checked.
 */
#include <gtest/gtest.h>

#include "framework/QX_SettingsWindow.h"
#include "support/Display.h"
#include "support/FakePlatformServices.h"
#include "support/MessageLoop.h"

namespace
{
using verindal::QX_SettingsWindow;
using wavelorn::test::FakePlatformServices;

/** A settings file in a fresh base folder and the settings window of a main window. */
class SettingsWindowTest : public ::testing::Test
{
protected:
    // Used as the base directory; SetUp creates it, and load() writes the default settings file
    // inside.
    juce::TemporaryFile base;
    std::unique_ptr<QX_PluginSettings> settings;
    FakePlatformServices desktop;
    juce::Component mainWindow;
    std::unique_ptr<QX_SettingsWindow> holder;

    void SetUp() override
    {
        wavelorn::test::requireDisplay();
        ASSERT_TRUE (base.getFile().createDirectory());
        settings = std::make_unique<QX_PluginSettings> (base.getFile());
        settings->load();
        mainWindow.setBounds (100, 100, 830, 294);
        holder = std::make_unique<QX_SettingsWindow> (mainWindow, *settings);
        // Shows the presets row and hides the settings row, as the first test checks; the other
        // two flags are off.
        holder->page.setRowsVisible (false, true, false, false);
    }

    void TearDown() override
    {
        // The holder goes first, before the folder holding its settings file is deleted.
        holder.reset();
        base.getFile().deleteRecursively();
    }

    juce::String settingsText() const { return settings->getSettingsFile().loadFileAsString(); }

    std::unique_ptr<juce::XmlElement> savedSettings() const { return juce::parseXML (settings->getSettingsFile()); }

    bool windowShown() const { return holder->documentWindow.isVisible(); }

    /** Opens the presets row's folder chooser and answers it. */
    void choosePresetsFolder (const juce::File& folder)
    {
        holder->page.presetsRow.browseButton.triggerClick();
        wavelorn::test::runMessageLoop (50);
        // Exactly one chooser must be pending before it is answered with the given folder.
        ASSERT_EQ (desktop.callsOf (FakePlatformServices::Kind::chooseFolder).size(), 1u);
        ASSERT_TRUE (desktop.answerFile (folder));
    }
};

// Save writes the chosen presets folder with a trailing slash, the two toggled options as "1" and
// the untouched one as "0". The hidden settings row is saved unchanged. Save then closes the
// window and shows one restart alert.
TEST_F (SettingsWindowTest, SaveWritesTheChosenFolderAndSwitchesAndAsksForARestart)
{
    holder->show();
    ASSERT_TRUE (windowShown());
    auto& page = holder->page;
    EXPECT_FALSE (page.settingsRow.isVisible());
    EXPECT_TRUE (page.presetsRow.isVisible());
    EXPECT_EQ (page.presetsRow.pathDisplay.getText(), settings->presetsPath);

    const auto chosen = base.getFile().getChildFile ("My Presets");
    choosePresetsFolder (chosen);
    const auto call = desktop.callsOf (FakePlatformServices::Kind::chooseFolder)[0];
    EXPECT_EQ (call.title, "Select new path...");
    EXPECT_EQ (call.file, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (call.over, &page) << "over the settings window, which it then stays with";
    EXPECT_EQ (page.presetsRow.path, chosen.getFullPathName() + "/");
    EXPECT_EQ (page.presetsRow.pathDisplay.getText(), chosen.getFullPathName() + "/");

    page.disableNewsfeedButton.setToggleState (true, juce::sendNotification);
    page.saveGuiSizeButton.setToggleState (true, juce::sendNotification);
    page.saveButton.triggerClick();
    wavelorn::test::runMessageLoop (50);

    const auto saved = savedSettings();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("presetsPath"), chosen.getFullPathName() + "/");
    EXPECT_EQ (saved->getStringAttribute ("newsfeedDisabled"), "1");
    EXPECT_EQ (saved->getStringAttribute ("guiSizeSaved"), "1");
    EXPECT_EQ (saved->getStringAttribute ("usingLegacyParameters"), "0");
    EXPECT_EQ (saved->getStringAttribute ("settingsPath"), settings->defaultSettingsPath);  // hidden rows saved as they were
    EXPECT_FALSE (windowShown());

    const auto alerts = desktop.callsOf (FakePlatformServices::Kind::alert);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, "Wavelorn");
    EXPECT_EQ (alerts[0].message, "Please, restart your DAW to apply the new saved settings.");
}

TEST_F (SettingsWindowTest, CancelAndCloseLeaveTheFileAsItWasAndTheNextOpeningShowsTheSettings)
{
    // Another instance has saved since this one read the file: a rewrite would show.
    auto elsewhere = savedSettings();
    ASSERT_NE (elsewhere, nullptr);
    elsewhere->setAttribute ("samplesPath", base.getFile().getChildFile ("Other Samples").getFullPathName() + "/");
    elsewhere->setAttribute ("savedWidth", 1234);
    ASSERT_TRUE (elsewhere->writeTo (settings->getSettingsFile(), {}));

    const auto before = settingsText();
    auto& page = holder->page;

    // Both ways of dismissing the window run in turn, each after a path change and a toggle. Each
    // must leave the file byte-identical and raise no alert. desktop.clear() resets the recorded
    // calls so that choosePresetsFolder's single-chooser check still holds on the second pass.
    for (const bool closeWithTitleBar : { false, true })
    {
        SCOPED_TRACE (closeWithTitleBar ? "close button" : "Cancel");
        desktop.clear();
        holder->show();
        choosePresetsFolder (base.getFile().getChildFile ("Elsewhere"));
        page.legacyParametersButton.setToggleState (true, juce::sendNotification);

        if (closeWithTitleBar)
            holder->documentWindow.closeButtonPressed();
        else
            page.cancelButton.triggerClick();
        wavelorn::test::runMessageLoop (50);

        EXPECT_FALSE (windowShown());
        EXPECT_EQ (settingsText(), before);
        EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::alert).empty());

        // Reopening shows the stored values again, not the cancelled choices.
        holder->show();
        EXPECT_FALSE (page.legacyParametersButton.getToggleState());
        EXPECT_EQ (page.presetsRow.path, settings->presetsPath);
        page.cancelButton.triggerClick();
        wavelorn::test::runMessageLoop (50);
    }

    // A later Save writes what the page shows, not what was cancelled.
    holder->show();
    page.saveButton.triggerClick();
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (savedSettings()->getStringAttribute ("usingLegacyParameters"), "0");
}

// With the write blocked, Save must alert and keep the window open with the page's choices. The
// settings object must keep every value it had before the click, and cancelling then reopening
// resets the page from it.
TEST_F (SettingsWindowTest, AFailedSaveIsReportedKeepsTheWindowOpenAndChangesNothingInMemory)
{
    // A folder that is not empty where the file should be: no write can replace it.
    ASSERT_TRUE (settings->getSettingsFile().deleteFile());
    ASSERT_TRUE (settings->getSettingsFile().getChildFile ("keep").create());

    const auto presetsBefore = settings->presetsPath;
    auto& page = holder->page;
    holder->show();
    choosePresetsFolder (base.getFile().getChildFile ("Unsaved"));
    page.saveGuiSizeButton.setToggleState (true, juce::sendNotification);
    page.disableNewsfeedButton.setToggleState (true, juce::sendNotification);
    page.legacyParametersButton.setToggleState (true, juce::sendNotification);
    page.saveButton.triggerClick();
    wavelorn::test::runMessageLoop (50);

    EXPECT_TRUE (windowShown());
    const auto alerts = desktop.callsOf (FakePlatformServices::Kind::alert);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_TRUE (alerts[0].message.startsWith ("The settings could not be written")) << alerts[0].message;

    // The page keeps the user's choices; the settings keep what the file would hold.
    EXPECT_TRUE (page.saveGuiSizeButton.getToggleState());
    EXPECT_EQ (settings->presetsPath, presetsBefore);
    EXPECT_FALSE (settings->guiSizeSaved);
    EXPECT_FALSE (settings->newsfeedDisabled);
    EXPECT_FALSE (settings->usingLegacyParameters);
    EXPECT_EQ (settings->settingsPath, settings->defaultSettingsPath);

    page.cancelButton.triggerClick();
    wavelorn::test::runMessageLoop (50);
    holder->show();
    EXPECT_EQ (page.presetsRow.path, presetsBefore);
    EXPECT_FALSE (page.saveGuiSizeButton.getToggleState());
}

// Destroying the holder while the presets chooser is open closes the chooser. A late answer then
// finds no dialog, so answerFile returns false.
TEST_F (SettingsWindowTest, ClosingTheHolderWithTheChooserOpenNeverAnswersIt)
{
    holder->show();
    holder->page.presetsRow.browseButton.triggerClick();
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (desktop.openDialogs(), 1);

    holder.reset();
    EXPECT_EQ (desktop.openDialogs(), 0);
    EXPECT_FALSE (desktop.answerFile (base.getFile()));
}
} // namespace
