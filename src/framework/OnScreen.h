#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Where a component really is on the screen. JUCE knows its own component tree; a plug-in's
    window, though, is embedded in a host's, and on X11 JUCE hears of the host's window moving
    or closing only through some events: a drag of the host's window by its title bar leaves
    JUCE's idea of the plug-in window's place behind, and a host usually "closes" the plug-in's
    window by unmapping its own and keeps the editor. These ask the window system.
*/
namespace verindal
{
/** Whether a component can be seen on the screen now: JUCE shows it and, on X11, its window
    is viewable (it and every window it is embedded in are mapped). */
bool isOnScreen (const juce::Component& component);

/** The component's bounds on the screen in logical pixels, from where its window really is. */
juce::Rectangle<int> screenBoundsOf (const juce::Component& component);

/** Makes a top-level window (a box) a dialog of the top-level window the owner lies in (its
    client window, below a window manager's frame), so the window manager keeps it above that
    window and with it. */
void makeDialogOf (juce::Component& box, const juce::Component& owner);
} // namespace verindal
