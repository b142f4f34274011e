/*
 * Shows a delayed help bubble for an image button. Entering starts a 500 ms one-shot timer, and
 * its callback builds, installs and points a fresh bubble. Leaving deletes the bubble. A click
 * re-runs the callback after 100 ms, so the bubble picks up the text the owner set in answer to
 * the click. Key presses go through the key listener unhandled.
 */
#include "controls/QX_ImageButton.h"

namespace verindal
{
void QX_ImageButton::buttonPopupDisplayComponent::timerCallback()
{
    static_cast<QX_ImageButton&> (owner).helpBubble.reset();
}

QX_ImageButton::QX_ImageButton (juce::AudioProcessorParameterWithID* controlParameter)
    : juce::ImageButton (juce::String())
{
    if (controlParameter != nullptr)
    {
        contextMenu = std::make_unique<QX_ControlContextualMenu> (controlParameter);
        addAndMakeVisible (*contextMenu);
    }

    addKeyListener (this);
    setWantsKeyboardFocus (true);
}

QX_ImageButton::~QX_ImageButton()
{
    contextMenu.reset();
    helpBubble.reset();
    removeKeyListener (this);
}

void QX_ImageButton::mouseEnter (const juce::MouseEvent& e)
{
    // With help on, the base hover handling is skipped, so the button does not take its hover
    // state.
    if (helpEnabled)
        startTimer (500);
    else
        juce::ImageButton::mouseEnter (e);
}

void QX_ImageButton::mouseExit (const juce::MouseEvent& e)
{
    if (helpEnabled)
    {
        helpBubble.reset();
        stopTimer();
    }

    juce::ImageButton::mouseExit (e);
}

void QX_ImageButton::mouseDown (const juce::MouseEvent& e)
{
    juce::ImageButton::mouseDown (e);
}

void QX_ImageButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::ImageButton::mouseDrag (e);
}

void QX_ImageButton::mouseUp (const juce::MouseEvent& e)
{
    // The owner rewrites the help text in answer to the click: show the new one shortly.
    if (helpBubble != nullptr)
        startTimer (100);

    juce::ImageButton::mouseUp (e);
}

void QX_ImageButton::paint (juce::Graphics& g)
{
    juce::ImageButton::paint (g);
}

void QX_ImageButton::timerCallback()
{
    // Each run with help on replaces any earlier bubble, and assigning the new one deletes the
    // old. With help off, an existing bubble only has its text refreshed.
    if (helpEnabled)
    {
        helpBubble = std::make_unique<buttonPopupDisplayComponent> (*this);
        helpBubble->font = helpFont;
        helpBubble->install (*this, helpPlacement, helpParent);
        helpBubble->setVisible (true);
    }

    if (helpBubble != nullptr)
        helpBubble->pointAt (*this, helpText);

    stopTimer();
}
} // namespace verindal
