/*
 * Builds the settings page and its desktop window. Each pathSetting row shows one folder and lets
 * the user pick another through an asynchronous folder chooser. SettingsGUI gathers four such rows
 * and three switches over a QX_PluginSettings object. QX_SettingsWindow puts that page into a
 * QX_SettingsDocumentWindow on demand. The page is refilled from the settings on every show() and
 * copied back only by Save, which writes the file and then either hides the window or restores the
 * previous values. Cancel and the close button only hide, so the window and page live as long as
 * the QX_SettingsWindow that holds them.
 */
#include "framework/QX_SettingsWindow.h"

namespace verindal
{
namespace
{
const juce::Colour pageColour (0xff393a3c);

void setUpPageLabel (juce::Label& label, const juce::String& text, juce::Font font)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}
} // namespace

//==============================================================================
pathSetting::pathSetting()
{
    addAndMakeVisible (caption);
    caption.setFont (juce::Font (15.0f, juce::Font::bold));
    caption.setJustificationType (juce::Justification::centredLeft);
    caption.setEditable (false, false);
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));

    addAndMakeVisible (pathDisplay);
    pathDisplay.setMultiLine (false);
    pathDisplay.setReturnKeyStartsNewLine (false);
    pathDisplay.setReadOnly (true);
    pathDisplay.setScrollbarsShown (false);
    pathDisplay.setCaretVisible (false);
    pathDisplay.setPopupMenuEnabled (true);

    addAndMakeVisible (browseButton);
    browseButton.addListener (this);

    // Rows keep this size, since SettingsGUI::resized sets each row's bounds from the row's own
    // width and height.
    setSize (400, 30);
}

pathSetting::~pathSetting()
{
    browseButton.removeListener (this);
}

void pathSetting::setPath (const juce::String& captionText, const juce::String& folderPath)
{
    caption.setText (captionText, juce::dontSendNotification);
    pathDisplay.setText (folderPath, false);
    path = folderPath;
}

void pathSetting::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void pathSetting::resized()
{
    caption.setBounds (8, 8, 64, 24);
    pathDisplay.setBounds (80, 8, 240, 24);
    browseButton.setBounds (336, 8, 31, 24);
}

void pathSetting::buttonClicked (juce::Button* button)
{
    if (button != &browseButton)
        return;

    // Over the settings page, so it sits over the settings window and stays with it.
    const juce::Component::SafePointer<pathSetting> row (this);
    // The returned handle is kept in chooser, which the row owns while the dialog is open. The
    // dialog's parent is the nearest enclosing SettingsGUI, or null when the row is on no page.
    chooser = platformServices().chooseFolder ("Select new path...",
                                               juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                               [row] (const juce::File& folder)
    {
        // The answer can come after the row is deleted, which the SafePointer reports as null. An
        // empty File is ignored, so the path stays as it was.
        if (row == nullptr || folder == juce::File())
            return;

        auto chosen = folder.getFullPathName();
        // Paths in the settings end in "/", so a chosen "/home/u/IR" becomes "/home/u/IR/".
        if (! chosen.endsWithChar ('/'))
            chosen << "/";

        // Only the row changes here; the settings receive the folder when save() copies the row
        // paths in.
        row->path = chosen;
        row->pathDisplay.setText (chosen, true);
    }, findParentComponentOfClass<SettingsGUI>());
}

//==============================================================================
SettingsGUI::SettingsGUI (QX_PluginSettings& settingsToEdit) : settings (&settingsToEdit)
{
    addAndMakeVisible (header);
    setUpPageLabel (header, "PATHS", juce::Font (12.0f, juce::Font::bold));

    addAndMakeVisible (note);
    note.setName ("noteLabel");
    setUpPageLabel (note, "(Please restart the plugin after saving)", juce::Font (10.0f, juce::Font::italic));

    for (auto* row : { &settingsRow, &presetsRow, &samplesRow, &irRow })
        addAndMakeVisible (row);

    for (auto* toggle : { &disableNewsfeedButton, &saveGuiSizeButton, &legacyParametersButton })
    {
        addAndMakeVisible (toggle);
        // Clicking flips each switch, and its state reaches the settings only through save().
        toggle->setClickingTogglesState (true);
    }

    // Fills the rows and switches from the settings before any listener is attached to Save or
    // Cancel.
    reload();

    addAndMakeVisible (saveButton);
    saveButton.setName ("saveButton");
    saveButton.setButtonText ("Save");
    saveButton.addListener (this);

    addAndMakeVisible (cancelButton);
    cancelButton.setName ("cancelButton");
    cancelButton.setButtonText ("Cancel");
    cancelButton.addListener (this);

    setSize (400, 300);
}

SettingsGUI::~SettingsGUI()
{
    saveButton.removeListener (this);
    cancelButton.removeListener (this);
}

void SettingsGUI::reload()
{
    // The MIDI-map folder has no row, and save() leaves settings->midiMapsPath as it is.
    settingsRow.setPath ("Settings:", settings->settingsPath);
    presetsRow.setPath ("Presets:", settings->presetsPath);
    samplesRow.setPath ("Samples:", settings->samplesPath);
    irRow.setPath ("IR:", settings->irFilesPath);

    // No notification is sent, so filling the page does not look like a user click.
    disableNewsfeedButton.setToggleState (settings->newsfeedDisabled, juce::dontSendNotification);
    saveGuiSizeButton.setToggleState (settings->guiSizeSaved, juce::dontSendNotification);
    legacyParametersButton.setToggleState (settings->usingLegacyParameters, juce::dontSendNotification);
}

void SettingsGUI::setRowsVisible (bool settingsRowShown, bool presetsRowShown, bool samplesRowShown, bool irRowShown)
{
    settingsRowVisible = settingsRowShown;
    presetsRowVisible = presetsRowShown;
    samplesRowVisible = samplesRowShown;
    irRowVisible = irRowShown;

    settingsRow.setVisible (settingsRowVisible);
    presetsRow.setVisible (presetsRowVisible);
    samplesRow.setVisible (samplesRowVisible);
    irRow.setVisible (irRowVisible);
}

void SettingsGUI::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void SettingsGUI::resized()
{
    const auto w = getWidth();
    header.setBounds (0, 10, w, 15);
    note.setBounds (0, 25, w, 15);
    // Only the position is set here; width and height stay the 400 by 30 that the row's
    // constructor set.
    settingsRow.setBounds (0, 50, settingsRow.getWidth(), settingsRow.getHeight());
    presetsRow.setBounds (0, 80, presetsRow.getWidth(), presetsRow.getHeight());
    samplesRow.setBounds (0, 140, samplesRow.getWidth(), samplesRow.getHeight());
    irRow.setBounds (0, 170, irRow.getWidth(), irRow.getHeight());
    legacyParametersButton.setBounds (10, 190, 200, 20);
    disableNewsfeedButton.setBounds (10, 220, 200, 20);
    // Takes its y from disableNewsfeedButton, so that button must be placed first; both end up at
    // y 220.
    saveGuiSizeButton.setBounds (w / 2, disableNewsfeedButton.getY(), 150, 20);
    saveButton.setBounds (110, 260, 80, 24);
    // Placed 90 pixels right of Save's x: Save is 80 wide, plus a 10 pixel gap, so Cancel spans x
    // 200 to 280.
    cancelButton.setBounds (saveButton.getX() + 90, 260, 80, 24);
}

void SettingsGUI::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        save();
    else if (button == &cancelButton)
        hideWindow();
}

void SettingsGUI::save()
{
    // What the page edits, as the settings hold it now: a failed write puts it back, so
    // memory never holds values that the file does not.
    struct Edited
    {
        juce::String settingsPath, presetsPath, samplesPath, irFilesPath;
        bool newsfeedDisabled, usingLegacyParameters, guiSizeSaved;
    };

    // Writes the given values into the settings and returns the ones it replaced. The same call
    // therefore applies the page's values and, if the write fails, restores the old ones.
    const auto exchange = [this] (const Edited& values)
    {
        // Fields are listed here and at the call below in Edited's declaration order, as both are
        // aggregate initialisations.
        const Edited previous { settings->settingsPath, settings->presetsPath, settings->samplesPath, settings->irFilesPath,
                                settings->newsfeedDisabled, settings->usingLegacyParameters, settings->guiSizeSaved };
        settings->settingsPath = values.settingsPath;
        settings->presetsPath = values.presetsPath;
        settings->samplesPath = values.samplesPath;
        settings->irFilesPath = values.irFilesPath;
        settings->newsfeedDisabled = values.newsfeedDisabled;
        settings->usingLegacyParameters = values.usingLegacyParameters;
        settings->guiSizeSaved = values.guiSizeSaved;
        return previous;
    };

    const auto previous = exchange ({ settingsRow.path, presetsRow.path, samplesRow.path, irRow.path,
                                      disableNewsfeedButton.getToggleState(), legacyParametersButton.getToggleState(),
                                      saveGuiSizeButton.getToggleState() });

    // saveToFile writes every member, including ones this page does not edit, such as the saved
    // size and the custom settings.
    if (! settings->saveToFile())
    {
        exchange (previous);

        // The window stays open with the user's choices, none of them kept.
        message = platformServices().alert (QX_PluginSettings::productName,
                                            "The settings could not be written to "
                                                + settings->getSettingsFile().getFullPathName() + ".");
        return;
    }

    hideWindow();
    message = platformServices().alert (QX_PluginSettings::productName, restartText);
}

void SettingsGUI::hideWindow()
{
    // Once show() has set the page as the document window's content, that window is its parent.
    // Before then there is no parent and nothing happens.
    if (auto* window = getParentComponent())
        window->setVisible (false);
}

//==============================================================================
QX_SettingsDocumentWindow::QX_SettingsDocumentWindow()
    // Put on the desktop only when first shown: a hidden window needs no native peer, and
    // each instance's editor would otherwise open one with every editor.
    : juce::DocumentWindow ("Settings", juce::Colour (0xff808080), juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (true);
    setTitleBarTextCentred (true);
    // Stays hidden and off the desktop until QX_SettingsWindow::show adds it.
    setVisible (false);
}

QX_SettingsDocumentWindow::~QX_SettingsDocumentWindow() = default;

void QX_SettingsDocumentWindow::closeButtonPressed()
{
    // Only hidden: the next show() reuses the window and reloads the page, so unsaved edits are
    // dropped.
    setVisible (false);
}

//==============================================================================
QX_SettingsWindow::QX_SettingsWindow (juce::Component& mainWindowToCentreOn, QX_PluginSettings& settingsToEdit)
    : mainWindow (mainWindowToCentreOn), settings (settingsToEdit), page (settingsToEdit)
{
}

QX_SettingsWindow::~QX_SettingsWindow()
{
    // The window does not own the page, and the page is destroyed first because it is declared
    // after documentWindow. Detaching it here keeps the window from referring to a destroyed page.
    documentWindow.clearContentComponent();
}

void QX_SettingsWindow::show()
{
    // Discards edits left over from a cancelled or closed visit.
    page.reload();
    documentWindow.setAlwaysOnTop (true);
    // Passing true sizes the window to the page's 400 by 300.
    documentWindow.setContentNonOwned (&page, true);
    documentWindow.centreAroundComponent (&mainWindow, page.getWidth(), page.getHeight());
    // The constructor kept the window off the desktop, so it is added only on the first show;
    // later shows just make it visible.
    if (! documentWindow.isOnDesktop())
        documentWindow.addToDesktop();
    documentWindow.setVisible (true);
}
} // namespace verindal
