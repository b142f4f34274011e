#pragma once
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace wavelorn::test
{
/** Moves the pointer into a control (a JUCE mouse event, no buttons), runs the message loop
    and checks that its hover help (shown()) waits delayMs: a first hover, left again, must
    show it and take it away; on the second it is not shown at a look after 150 ms, and is
    first found shown no sooner than half the delay after the entry (a JUCE timer may end
    early by up to its thread's idle wait), looking every few milliseconds for up to five
    seconds, since a loaded machine only makes it later. Returns whether it showed; the
    pointer is then over the control. */
bool expectHoverHelpAfterItsDelay (juce::Component& control, const std::function<bool()>& shown, int delayMs);
} // namespace wavelorn::test
