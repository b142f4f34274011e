/*
 * Builds the plug-in's editor window: the constructor sets up a shared look-and-feel with the
 * panel colours, a table of the processor's parameters, the logo drawable and logo menu, the
 * preset menu with its arrow and action buttons, the version label, the news bell, the background
 * and the panel controls, then the about overlay. Children stack in the order they are added, so
 * the background lies under the controls and the overlay above everything. Menu and button events
 * come back through the listeners registered here; paint only fills the window's own colour.
 */
#include "window/QX_Plugin_Window.h"

#include "embedded/logoSvg.h"
#include "embedded/panelBackground.h"
#include "engine/QX_FloatParameterBase.h"
#include "engine/WavelornAudioProcessor.h"

namespace verindal
{
juce::String QX_Plugin_Window::versionText()
{
    return juce::String ("v") + JucePlugin_VersionString;
}

// settingsWindow is given the window and the processor's settings, dereferenced here and so
// required to exist; presetMenuSyncPending is fixed once from the processor's restore time.
QX_Plugin_Window::QX_Plugin_Window (WavelornAudioProcessor& processor)
    : processorRef (processor),
      presetMenuSyncPending (processor.lastStateRestoreTime.load (std::memory_order_relaxed) < 500),
      settingsWindow (*this, *processor.pluginSettings)
{
    // The settings window offers only the presets folder.
    settingsWindow.page.setRowsVisible (false, true, false, false);

    // Look-and-feel, with the panel's colours over its own.
    windowLookAndFeel = std::make_unique<pluginLookAndFeel>();
    // Set on the window so children without their own look-and-feel inherit it; the colours below
    // then reach popup menus drawn with it, help bubbles, tooltips and slider text boxes.
    setLookAndFeel (windowLookAndFeel.get());
    auto& laf = *windowLookAndFeel;
    laf.setColour (juce::PopupMenu::highlightedBackgroundColourId, guiLightColour);
    laf.setColour (juce::PopupMenu::highlightedTextColourId, guiDark95);
    laf.setColour (juce::PopupMenu::backgroundColourId, guiDark95);
    laf.setColour (juce::PopupMenu::textColourId, guiLightColour);
    laf.setColour (juce::PopupMenu::headerTextColourId, guiLightColour);
    laf.setColour (juce::BubbleComponent::backgroundColourId, guiDark95);
    laf.setColour (juce::BubbleComponent::outlineColourId, guiLight95);
    laf.setColour (juce::TooltipWindow::textColourId, guiLight95);
    laf.setColour (juce::Slider::textBoxBackgroundColourId, guiDark95);
    laf.setColour (juce::Slider::textBoxOutlineColourId, guiLight95);
    laf.setColour (juce::Slider::textBoxHighlightColourId, guiLight95);
    laf.setColour (juce::Slider::textBoxTextColourId, guiLight95);
    laf.setColour (juce::TextEditor::textColourId, guiLight95);

    // Entry i belongs to processor parameter i, null when it is not of our class.
    for (auto* parameter : processorRef.getParameters())
        parameters.add (dynamic_cast<QX_FloatParameterBase*> (parameter));

    // Seeded from the millisecond counter, so the sequence depends on when the window opened.
    randomGenerator.setSeed ((juce::int64) juce::Time::getMillisecondCounter());

    // The logo is drawn in black; the panel shows it in its light colour.
    logoDrawable = juce::Drawable::createFromImageData (wavelorn::resources::logoSvg, wavelorn::resources::logoSvgSize());
    // createFromImageData gives null for data it cannot read; the window then has no logo.
    if (logoDrawable != nullptr)
    {
        addAndMakeVisible (*logoDrawable);
        logoDrawable->replaceColour (juce::Colours::black, guiLightColour);
    }

    buildLogoMenu();
    buildPresetMenu();
    buildPresetBar();

    addAndMakeVisible (pluginVersion);
    pluginVersion.setName ("pluginVersion");
    pluginVersion.setText (versionText(), juce::dontSendNotification);
    pluginVersion.setJustificationType (juce::Justification::right);
    pluginVersion.setLookAndFeel (windowLookAndFeel.get());
    pluginVersion.setColour (juce::Label::textColourId, guiLightColour);

    // The bell is built either way; it shows only while the news feed is enabled.
    newsBell = std::make_unique<QX_NewsFeedComponent> (guiLightColour);
    addAndMakeVisible (*newsBell);
    // Visibility follows the setting as it stands when the window opens.
    newsBell->setVisible (processorRef.newsfeedProcessor.enabled);
    newsBell->helpEnabled = true;
    newsBell->helpParent = this;
    newsBell->helpText = "News";
    newsBell->bellSize = 24;

    // Decoded once per process: a second window finds it in the image cache.
    backgroundImage = juce::ImageCache::getFromMemory (wavelorn::resources::panelBackground,
                                                       (int) wavelorn::resources::panelBackgroundSize());
    // Added before buildPanelControls, so every panel control lies above the background picture.
    addAndMakeVisible (pluginBackground);
    pluginBackground.setName ("Plugin BG");

    buildPanelControls();

    // Added last, so it lies above every other child when the logo menu shows it.
    addAndMakeVisible (aboutOverlay);
    aboutOverlay.setVisible (false);
}

QX_Plugin_Window::~QX_Plugin_Window()
{
    // Cleared before the members go, so the window no longer uses windowLookAndFeel when that
    // member destroys it.
    setLookAndFeel (nullptr);
}

void QX_Plugin_Window::buildLogoMenu()
{
    addAndMakeVisible (logoMenu);
    logoMenu.setName ("logoMenu");
    logoMenu.addListener (this);
    logoMenu.setEditableText (false);
    logoMenu.setLookAndFeel (windowLookAndFeel.get());

    // Fully transparent, so only the box's text shows over what lies beneath it.
    for (const auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                           juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        logoMenu.setColour (id, juce::Colour (0x00000000));

    logoMenu.setColour (juce::ComboBox::textColourId, guiLightColour);

    // Separators go straight into the menu: the box's own would wait for its next item and
    // miss the sub-menus.
    auto& menu = *logoMenu.getRootMenu();
    logoMenu.addItem ("Visit Verindal Website", 1);
    logoMenu.addItem ("Open Online Manual", 2);
    menu.addSeparator();

    juce::PopupMenu online;
    online.addItem (100, "Verindal YouTube");
    online.addItem (101, "Facebook Page");
    online.addItem (102, "Join our Discord");
    online.addItem (103, "Verindal User Area");
    menu.addSubMenu ("Verindal Online", online);
    menu.addSeparator();

    logoMenu.addItem ("About", 4);
    menu.addSeparator();
    logoMenu.addItem ("Settings", 5);
    menu.addSeparator();

    juce::PopupMenu size;
    size.addItem (203, "Small");
    size.addItem (204, "Default");
    size.addItem (205, "Big");
    menu.addSubMenu ("Size", size);

    // Counting non-zero ids across the sub-menus gives 11 (1, 2, 100 to 103, 4, 5, 203 to 205), so
    // the wheel cycles 1 to 11 and logoMenuWheelMaySelect decides which may be landed on.
    logoMenu.wheelMaySelect = &QX_Plugin_Window::logoMenuWheelMaySelect;
}

void QX_Plugin_Window::buildPresetMenu()
{
    // Hooked before the first refresh, so a rebuild that refresh makes already reaches
    // findLoadedPreset; beforeFolderUse is attached only after it.
    presetMenu.listsRebuilt = [this] { findLoadedPreset(); };
    presetMenu.refreshPresetList (processorRef.pluginSettings->presetsPath);
    presetMenu.beforeFolderUse = [this] { followPresetsFolder(); };
    addAndMakeVisible (presetMenu);
    presetMenu.setName ("presetMenu");
    presetMenu.addListener (this);
    presetMenu.setEditableText (false);
    presetMenu.setJustificationType (juce::Justification::centred);
    presetMenu.setLookAndFeel (windowLookAndFeel.get());

    for (const auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId, juce::ComboBox::buttonColourId })
        presetMenu.setColour (id, juce::Colour (0x00000000));

    // Unlike the logo menu, this box keeps a visible arrow.
    presetMenu.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffececec));
    presetMenu.setColour (juce::ComboBox::textColourId, guiLightColour);
    presetMenu.setTextWhenNothingSelected ("Default");

    updatePresetMenuFromProcessor();
}

void QX_Plugin_Window::buildPresetBar()
{
    struct ButtonSpec
    {
        // A reference to the member's unique_ptr, so the loop creates each button into its own
        // member.
        std::unique_ptr<QX_TextButton>& button;
        const char* name;
        juce::String text;
        juce::Font font;
        const char* help;
    };

    // Each icon button's text is one character of the icon font, at the size given.
    const ButtonSpec specs[] {
        { prevButton, "prevButton", juce::String::charToString (0xf0d9), pluginLookAndFeel::icon (18.0f), "Previous Preset" },
        { nextButton, "nextButton", juce::String::charToString (0xf0da), pluginLookAndFeel::icon (18.0f), "Next Preset" },
        { saveButton, "saveButton", juce::String::charToString (0xf0c7), pluginLookAndFeel::icon (16.0f), "Save Preset" },
        { delButton, "delButton", juce::String::charToString (0xf00d), pluginLookAndFeel::icon (16.0f), "Delete Preset" },
        { randButton, "randButton", juce::String::charToString (0xf074), pluginLookAndFeel::icon (15.0f), "Randomize" },
        { resetButton, "resetButton", juce::String::charToString (0xf01e), pluginLookAndFeel::icon (15.0f), "Reset Preset" },
        { hqButton, "hqButton", "HQ", pluginLookAndFeel::bold (15.0f), "Oversampling" },
    };

    for (const auto& spec : specs)
    {
        spec.button = std::make_unique<QX_TextButton> (guiLightColour, guiLightColour);
        auto& button = *spec.button;
        addAndMakeVisible (button);
        button.setName (spec.name);
        button.setButtonText (spec.text);
        button.laf.font = spec.font;
        button.addListener (this);
        // Every button, the arrows included, flips its toggle state on each click.
        button.setClickingTogglesState (true);
        button.helpText = spec.help;
        button.helpEnabled = true;
        button.helpParent = this;
        button.laf.setColour (juce::BubbleComponent::backgroundColourId, guiDark85);
        button.laf.setColour (juce::BubbleComponent::outlineColourId, guiLight85);
        button.laf.setColour (juce::TooltipWindow::textColourId, guiLight85);
    }

    const auto* hq = processorRef.getParameterAt (WavelornAudioProcessor::hqIndex);
    // On only when the HQ parameter exists and reads above 0.5; dontSendNotification keeps setting
    // it from the parameter from calling any listener.
    hqButton->setToggleState (hq != nullptr && hq->getValue() > 0.5f, juce::dontSendNotification);
    hqButton->laf.setColour (juce::TextButton::textColourOnId, guiLightColour);
    hqButton->laf.setColour (juce::TextButton::textColourOffId, guiLight50);
}

void QX_Plugin_Window::paint (juce::Graphics& g)
{
    // Only the window's own colour: the background picture is a child, and below design row 723,
    // where it ends, this fill shows under the colour knobs.
    g.setColour (guiBackgroundColour);
    g.fillAll();
}
} // namespace verindal
