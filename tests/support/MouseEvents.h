#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace wavelorn::test
{
/**
    Mouse input for GUI tests. Synthetic X11 events never carry the right button or the
    modifier keys a test needs, so tests build JUCE MouseEvents with explicit modifiers and
    hand them to the component's handlers.
*/
struct Mouse
{
    /** An event at a position in the component's coordinates. */
    static juce::MouseEvent at (juce::Component& component, juce::Point<float> position,
                                juce::ModifierKeys modifiers = {}, int clicks = 1, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, position, now, clicks, dragged);
    }

    static juce::MouseEvent centre (juce::Component& component, juce::ModifierKeys modifiers = {}, int clicks = 1)
    {
        return at (component, component.getLocalBounds().toFloat().getCentre(), modifiers, clicks);
    }

    /** A press and release with the given buttons and keys (left button when none). */
    static void click (juce::Component& component, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        component.mouseDown (centre (component, modifiers));
        component.mouseUp (centre (component, modifiers.withoutMouseButtons()));
    }

    static void doubleClick (juce::Component& component, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        component.mouseDoubleClick (centre (component, modifiers, 2));
    }

    static void enter (juce::Component& component) { component.mouseEnter (centre (component)); }
    static void exit (juce::Component& component) { component.mouseExit (centre (component)); }
};
} // namespace wavelorn::test
