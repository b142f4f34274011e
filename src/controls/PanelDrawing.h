#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

// Drawing shared by the plug-in's look-and-feels: the window's and the controls' own draw
// bubbles, text entries and menus alike, so that a popup looks the same whichever control
// opened it.
namespace verindal::panelDrawing
{
/** A bubble body: rounded rectangle (corner 6) in the bubble's background colour, outlined
    2 units wide in its outline colour; no arrow. */
void drawBubbleBody (juce::Graphics&, juce::BubbleComponent&, const juce::Rectangle<float>& body);

/** A text entry's background: rounded rectangle (1, 1, w - 2, h - 2), corner 6, filled and
    outlined 2 units wide in the editor's text-box colours (the editor's own, else its
    look-and-feel's). */
void fillTextEntryBackground (juce::Graphics&, int width, int height, juce::TextEditor&);

/** A popup menu's body: rounded rectangle (corner 8) in the colour given. */
void drawMenuBackground (juce::Graphics&, int width, int height, juce::Colour);

/** Menus of a control open inside the control's parent (the window), else in the options'
    parent component. */
juce::Component* menuParentFor (const juce::PopupMenu::Options&);
/** One frame of a vertical film strip stretched over (0, 0, width, height); nothing for an
    empty strip. */
void drawFilmStripFrame (juce::Graphics&, const juce::Image& strip, int frameWidth, int frameHeight,
                         int frame, int width, int height);
} // namespace verindal::panelDrawing
