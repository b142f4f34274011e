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

/** A menu separator: a dark and a light one-unit row across the middle of the item, 5 units
    in from each side. */
void drawMenuSeparator (juce::Graphics&, juce::Rectangle<int> area);

/** A menu item's font no taller than the item height / 1.3. */
juce::Font menuItemFont (juce::Font font, int itemHeight);

/** A menu item's icon, or for a ticked item without one a 10-unit dot just right of and
    below the icon area's centre. */
void drawMenuItemIcon (juce::Graphics&, juce::Rectangle<float> iconArea, const juce::Drawable* icon, bool ticked);

/** A menu item's text (left) and shortcut (right, smaller) in the given area; the area loses
    min (3, its width) on the right first. */
void drawMenuItemText (juce::Graphics&, juce::Rectangle<int> area, juce::Font font,
                       const juce::String& text, const juce::String& shortcutText);

/** Menus of a control open inside the control's parent (the window), else in the options'
    parent component. */
juce::Component* menuParentFor (const juce::PopupMenu::Options&);
/** One frame of a vertical film strip stretched over (0, 0, width, height); nothing for an
    empty strip. */
void drawFilmStripFrame (juce::Graphics&, const juce::Image& strip, int frameWidth, int frameHeight,
                         int frame, int width, int height);
} // namespace verindal::panelDrawing
