/*
 * Paints the label through the member look-and-feel: the background first, then the text fitted
 * into the border-reduced area on at most two lines, then a one-pixel frame.
 */
#include "controls/QX_ResizableLabel.h"

void QX_ResizableLabel::QX_ResizableLabelLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // A disabled label draws its text and frame at half opacity. While the label is being edited,
    // the text is left to the editor and only the frame is drawn.
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;

    if (! label.isBeingEdited())
    {
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (getLabelFont (label));

        const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(), 2, 0.0f);

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

QX_ResizableLabel::QX_ResizableLabel (const juce::String& labelName, const juce::String& labelText)
{
    setName (labelName);
    setText (labelText, juce::dontSendNotification);
}

void QX_ResizableLabel::paint (juce::Graphics& g)
{
    laf.drawLabel (g, *this);
}
