#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/PlatformServices.h"
#include "framework/QX_PluginSettings.h"

namespace verindal
{
/**
    One folder row of the settings page: caption, read-only path and a "..." button that
    opens the desktop's folder chooser over the page it is on. The chooser answers
    asynchronously; the row owns it while it is open, so a row that goes away closes it
    unanswered.
*/
class pathSetting : public juce::Component,
                    public juce::Button::Listener
{
public:
    pathSetting();
    ~pathSetting() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Caption, shown path and `path` at once. */
    void setPath (const juce::String& captionText, const juce::String& folderPath);

    juce::String path;
    juce::Label caption;
    juce::TextEditor pathDisplay;
    juce::TextButton browseButton { "..." };

private:
    PlatformServices::DialogHandle chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (pathSetting)
};

/**
    The settings page: the folder rows, the three option switches, Save and Cancel.

    It shows the settings object's values each time it is opened (reload), so switches
    changed and then cancelled are not written by a later Save. Save copies the page into
    the settings, writes the file and asks for a restart of the host, or says that the file
    could not be written and stays open, with the settings in memory as they were.
*/
class SettingsGUI : public juce::Component,
                    public juce::Button::Listener
{
public:
    explicit SettingsGUI (QX_PluginSettings& settingsToEdit);
    ~SettingsGUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Shows the settings' current folders and options. */
    void reload();

    /** Which folder rows are shown; hidden rows keep their paths and are saved all the same. */
    void setRowsVisible (bool settingsRow, bool presetsRow, bool samplesRow, bool irRow);

    static constexpr const char* restartText = "Please, restart your DAW to apply the new saved settings.";

    bool settingsRowVisible = true, presetsRowVisible = true, samplesRowVisible = true, irRowVisible = true;
    QX_PluginSettings* settings;
    juce::Label header;
    juce::Label note;
    pathSetting settingsRow, presetsRow, samplesRow, irRow;
    juce::TextButton saveButton, cancelButton;
    juce::ToggleButton disableNewsfeedButton { "Disable Newsfeed" };
    juce::ToggleButton saveGuiSizeButton { "Save GUI Size" };
    juce::ToggleButton legacyParametersButton { "Use Legacy Parameters" };

private:
    void save();
    void hideWindow();

    PlatformServices::DialogHandle message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsGUI)
};

/** The desktop window "Settings"; its close button hides it, as Cancel does. */
class QX_SettingsDocumentWindow : public juce::DocumentWindow
{
public:
    QX_SettingsDocumentWindow();
    ~QX_SettingsDocumentWindow() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_SettingsDocumentWindow)
};

/**
    The main window's holder of the settings window: built hidden with the main window,
    shown by the logo menu's "Settings", hidden by Save, Cancel and the close button, and
    destroyed with the main window. Never shown itself.
*/
class QX_SettingsWindow : public juce::Component
{
public:
    QX_SettingsWindow (juce::Component& mainWindow, QX_PluginSettings& settings);
    ~QX_SettingsWindow() override;

    /** Reloads the page and shows the window on top, centred on the main window. */
    void show();

    juce::Component& mainWindow;
    QX_PluginSettings& settings;
    QX_SettingsDocumentWindow documentWindow;
    SettingsGUI page;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_SettingsWindow)
};
} // namespace verindal
