#include "controls/PanelDrawing.h"

namespace verindal::panelDrawing
{
void drawBubbleBody (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Rectangle<float>& body)
{
    juce::Path outline;
    outline.addRoundedRectangle (body, 6.0f);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (outline);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void fillTextEntryBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::Path box;
    box.addRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 6.0f);

    g.setColour (editor.findColour (juce::Slider::textBoxBackgroundColourId));
    g.fillPath (box);
    g.setColour (editor.findColour (juce::Slider::textBoxOutlineColourId));
    g.strokePath (box, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawMenuBackground (juce::Graphics& g, int width, int height, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1), 8.0f);
}

juce::Component* menuParentFor (const juce::PopupMenu::Options& options)
{
    if (auto* target = options.getTargetComponent())
        if (auto* parent = target->getParentComponent())
            return parent;

    return options.getParentComponent();
}
void drawFilmStripFrame (juce::Graphics& g, const juce::Image& strip, int frameWidth, int frameHeight,
                         int frame, int width, int height)
{
    if (frameWidth <= 0 || frameHeight <= 0 || ! strip.isValid())
        return;

    g.drawImage (strip, 0, 0, width, height, 0, frame * frameHeight, frameWidth, frameHeight, false);
}
} // namespace verindal::panelDrawing
