#pragma once
#include <functional>

namespace wavelorn::test
{
/** Dispatches the message thread's messages (timers, async updates, window events) for a
    while. The plug-in is built without JUCE's modal loops, so tests pump the queue here. */
void runMessageLoop (int milliseconds);

/** The same until the condition holds (checked between messages) or the time is up; returns
    whether it holds. For what the window system does in its own time. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds);
} // namespace wavelorn::test
