/*
 * Builds the About panel and the overlay that shows it. QX_AboutGUI styles four labels and fills
 * them from its static text helpers. It draws a rounded panel with the embedded logo and lays
 * everything out at fixed pixel positions. Its close button hides the parent component and deletes
 * nothing. QX_NewAboutComponent dims its whole area and keeps the panel centred at panelWidth ×
 * panelHeight, the size the panel's fixed layout is made for.
 */
#include "framework/QX_AboutBox.h"

#include "embedded/aboutLogo.h"

namespace verindal
{
namespace
{
const juce::Colour panelColour (0xff393a3c);
const juce::Colour transparent (0x00000000);

// The shared look of the centred white labels; the TextEditor colours are those a label gives its
// editor, and editing stays off.
void setUpLabel (juce::Label& label, const char* name, juce::Font font)
{
    label.setName (name);
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, transparent);
}
} // namespace

//==============================================================================
QX_AboutGUI::QX_AboutGUI() : buildDate (juce::Time::getCompilationDate())
{
    addAndMakeVisible (titleLabel);
    setUpLabel (titleLabel, "about_title", juce::Font (24.0f, juce::Font::bold));
    titleLabel.setText (JucePlugin_Name, juce::dontSendNotification);

    addAndMakeVisible (versionLabel);
    setUpLabel (versionLabel, "about_versionLabel", juce::Font (20.0f, juce::Font::plain));
    versionLabel.setText (versionText(), juce::dontSendNotification);

    addAndMakeVisible (contentLabel);
    contentLabel.setName ("about_contentBox");
    contentLabel.setFont (juce::Font (20.0f).withPointHeight (20.0f));
    contentLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    contentLabel.setColour (juce::TextEditor::backgroundColourId, transparent);
    contentLabel.setColour (juce::TextEditor::outlineColourId, transparent);
    contentLabel.setText (descriptionText(), juce::dontSendNotification);

    addAndMakeVisible (footerLabel);
    setUpLabel (footerLabel, "about_footerLabel", juce::Font (20.0f, juce::Font::plain));
    // buildDate is the compilation date, so the footer shows the year of the build, not the
    // current year.
    footerLabel.setText (footerText (buildDate), juce::dontSendNotification);

    // Clicking never toggles the button; it only reports to buttonClicked, and laf.font sets the
    // size of the "x".
    closeButton = std::make_unique<QX_TextButton> (transparent, juce::Colours::white);
    addAndMakeVisible (*closeButton);
    closeButton->setName ("about_closeButton");
    closeButton->addListener (this);
    closeButton->laf.font = juce::Font (24.0f, juce::Font::plain);
    closeButton->setButtonText ("x");
    closeButton->setColour (juce::TextButton::buttonColourId, transparent);
    closeButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    closeButton->setClickingTogglesState (false);
}

QX_AboutGUI::~QX_AboutGUI()
{
    // The button holds this panel as its listener; it is destroyed here, before the panel's other
    // members go.
    closeButton.reset();
}

juce::String QX_AboutGUI::versionText()
{
    // Three lines joined with "\r\n": the plug-in version after a 'v', the product build in
    // parentheses, then the framework build.
    return juce::String ("v") + JucePlugin_VersionString + "\r\n(" + productBuild + ")"
         + "\r\nFramework version: " + frameworkBuild;
}

juce::String QX_AboutGUI::descriptionText()
{
    return "Analog modeled tape echo chorus.\n"
           "\n"
           "Sound design, modelling and code by the Verindal team.\n"
           "\n"
           "Licence terms and support: visit www.verindal.invalid";
}

juce::String QX_AboutGUI::footerText (const juce::Time& date)
{
    // Only the year of the given time is used.
    return "Copyright (C) Verindal " + juce::String (date.getYear()) + ". Free software under the GPL v3.";
}

void QX_AboutGUI::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Inset by half a pixel and shrunk by one, and kept at zero or more for an empty component, so
    // the 3-pixel outline follows the panel's edge.
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    g.setColour (panelColour);
    g.fillRoundedRectangle (r, 12.0f);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (r, 12.0f, 3.0f);

    // ImageCache hands back an image it already decoded from the same data while it still holds
    // it, so a repaint need not decode the logo again.
    const auto logo = juce::ImageCache::getFromMemory (wavelorn::resources::aboutLogo,
                                                       (int) wavelorn::resources::aboutLogoSize());
    // Centres the logo on the rectangle's midpoint, rounded to the nearest pixel, with the logo's
    // half width cut to an integer first. For w = 570 and a 201-pixel logo: 569 × 0.5 + 0.5 − 100
    // = 185.
    const auto x = (int) (juce::jmax (0.0f, w - 1.0f) * 0.5f + 0.5f - (float) (logo.getWidth() / 2));
    g.drawImageAt (logo, x, 20);
}

void QX_AboutGUI::resized()
{
    const auto w = getWidth();
    // The title sits below the logo drawn at y 20. The version goes 36 pixels lower, at 136, the
    // description at 200 with a 10-pixel left inset, and the footer at 640. Everything fits the
    // 680-pixel height the overlay gives the panel.
    titleLabel.setBounds (0, 100, w, 30);
    versionLabel.setBounds (0, titleLabel.getY() + 36, w, 80);
    contentLabel.setBounds (10, 200, w - 10, 320);
    footerLabel.setBounds (0, 640, w, 30);
    // A 48-pixel square in the top right corner, 2 pixels in from the right edge.
    closeButton->setBounds (w - 50, 0, 48, 48);
}

void QX_AboutGUI::buttonClicked (juce::Button* button)
{
    // Hiding the parent overlay takes the dimmed layer away as well; showing the overlay again
    // shows the same panel.
    if (button == closeButton.get())
        if (auto* overlay = getParentComponent())
            overlay->setVisible (false);
}

//==============================================================================
QX_NewAboutComponent::QX_NewAboutComponent()
{
    // The size is set here as well as in resized, so the panel has it before the overlay gets any
    // bounds.
    panel.setSize (panelWidth, panelHeight);
    addAndMakeVisible (panel);
}

QX_NewAboutComponent::~QX_NewAboutComponent()
{
    setLookAndFeel (nullptr);
}

void QX_NewAboutComponent::paint (juce::Graphics& g)
{
    // Translucent black over the whole area dims the window beneath.
    g.fillAll (juce::Colour (0x33000000));
}

void QX_NewAboutComponent::resized()
{
    // The panel stays centred at its fixed size whatever the overlay's bounds; an overlay smaller
    // than the panel cuts it off at the edges.
    panel.setBounds (getLocalBounds().withSizeKeepingCentre (panelWidth, panelHeight));
}
} // namespace verindal
