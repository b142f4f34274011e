#pragma once

namespace wavelorn::test
{
/** Dispatches the message thread's messages (timers, async updates, window events) for a
    while. The plug-in is built without JUCE's modal loops, so tests pump the queue here. */
void runMessageLoop (int milliseconds);
} // namespace wavelorn::test
