/*
 * Pumps the platform message queue one message at a time, the same step JUCE's modal loops use,
 * until a time or a condition ends it. When the queue is empty it sleeps a millisecond, so an idle
 * wait does not spin.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own one-message step (the platform's message queue), which its modal loops use.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace wavelorn::test
{
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // The condition is checked before the first message, so one that already holds returns true
    // with nothing dispatched.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}
} // namespace wavelorn::test
