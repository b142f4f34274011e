/*
 * Draws a text button through a look-and-feel it owns and shows a help bubble below it after 500
 * ms of hovering. The constructor gives the look-and-feel the two text colours and fully
 * transparent button colours, so the fill shows only where the owner gives the button its own
 * colour. The help bubble takes the button's look-and-feel when installed. That is why the
 * destructor deletes the bubble before detaching the look-and-feel, and the look-and-feel must be
 * detached before the member is destroyed.
 */
#include "controls/QX_TextButton.h"
#include "controls/PanelDrawing.h"

//==============================================================================
void QX_TextButton::QX_TextButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                            const juce::Colour& backgroundColour,
                                                            bool highlighted, bool down)
{
    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                  .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    // Pressing moves the colour further from itself than hovering does: a contrast of 0.2 against
    // 0.1.
    if (highlighted || down)
        colour = colour.contrasting (down ? 0.2f : 0.1f);

    const auto width = button.getWidth() - 1;
    const auto height = button.getHeight() - 1;

    if (width <= 0 || height <= 0)
        return;

    // The frame thickness is a tenth of 0.45 times the smaller side, capped at 1.5. A 40 by 20
    // button gives 0.1 × 0.45 × 19 = 0.855, and any button whose smaller side minus one reaches 34
    // gets 1.5.
    const auto thickness = 0.1f * juce::jmin (15.0f, 0.45f * (float) juce::jmin (width, height));

    if (drawOutline)
    {
        g.setColour (button.findColour (juce::TextButton::textColourOnId));
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight()), thickness);
    }

    g.setColour (colour);
    // The fill is inset by half the thickness plus half a pixel, so it sits inside the frame drawn
    // above.
    g.fillRect (0.5f + thickness * 0.5f, 0.5f + thickness * 0.5f, (float) width - thickness, (float) height - thickness);
}

juce::Font QX_TextButton::QX_TextButtonLAF::getTextButtonFont (juce::TextButton&, int)
{
    return font;
}

void QX_TextButton::QX_TextButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Anchored at the top-left corner: the text sits 1 % left of and above the true centre.
    const auto width = (int) ((float) button.getWidth() * 0.98f);
    const auto height = (int) ((float) button.getHeight() * 0.98f);
    g.drawText (button.getButtonText(), 0, 0, width, height, juce::Justification::centred, true);
}

void QX_TextButton::QX_TextButtonLAF::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                                  const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    verindal::panelDrawing::drawBubbleBody (g, bubble, body);
}

//==============================================================================
QX_TextButton::helpPopupDisplayComponent::helpPopupDisplayComponent (QX_TextButton& ownerButton)
    : TextBubble (ownerButton, juce::Font (24.0f, juce::Font::plain))
{
}

void QX_TextButton::helpPopupDisplayComponent::timerCallback()
{
    static_cast<QX_TextButton&> (owner).helpBubble.reset();
}

//==============================================================================
QX_TextButton::QX_TextButton (juce::Colour textOffColour, juce::Colour textOnColour)
{
    laf.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    laf.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
    laf.setColour (juce::TextButton::textColourOffId, textOffColour);
    laf.setColour (juce::TextButton::textColourOnId, textOnColour);
    setLookAndFeel (&laf);
}

QX_TextButton::~QX_TextButton()
{
    helpBubble.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

void QX_TextButton::mouseEnter (const juce::MouseEvent&)
{
    // The library's entry handling is skipped on purpose: hovering never lights the button.
    if (helpEnabled)
        startTimer (500);
}

void QX_TextButton::mouseExit (const juce::MouseEvent&)
{
    if (helpEnabled)
    {
        helpBubble.reset();
        stopTimer();
    }

    // Returns the button to its normal state on leaving, whatever state the pointer had set.
    setState (juce::Button::buttonNormal);
}

void QX_TextButton::timerCallback()
{
    if (helpEnabled)
    {
        helpBubble = std::make_unique<helpPopupDisplayComponent> (*this);
        // The bubble is placed below the button and keeps the plain 24-unit font its constructor
        // gives it.
        helpBubble->install (*this, juce::BubbleComponent::below, helpParent);
        helpBubble->setVisible (true);
    }

    if (helpBubble != nullptr)
        helpBubble->pointAt (*this, helpText);

    stopTimer();
}
