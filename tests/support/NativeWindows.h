#pragma once
#include <cstdint>

namespace juce
{
class Component;
}

namespace wavelorn::test
{
/** The window system's side of a component's window, kept out of the tests' own files
    (Xlib's macros clash with JUCE's names). On X11 only; elsewhere they do nothing. */

/** Moves a top-level component's window as a window manager or its host does, behind JUCE's
    back, and waits until the server has done it. */
void moveWindowNatively (const juce::Component& topLevel, int x, int y);

/** The window's own id, and the window its WM_TRANSIENT_FOR names (0 for none). */
std::uint64_t nativeWindowOf (const juce::Component& component);
std::uint64_t transientForOf (const juce::Component& component);
} // namespace wavelorn::test
