#include "support/HoverHelp.h"

#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

namespace wavelorn::test
{
namespace
{
constexpr int hoverHelpBoundMs = 5000;

/** Keeps JUCE's timer thread waking every few milliseconds. That thread counts the time since
    it last woke against a timer just started, so after a long sleep (up to 100 ms, and on a
    loaded machine the time its last message waited) a new delay ends that much early. */
struct TimerThreadPacer final : private juce::Timer
{
    TimerThreadPacer() { startTimer (5); }
    ~TimerThreadPacer() override { stopTimer(); }
    void timerCallback() override {}
};

/** Milliseconds from start until shown() holds, looking every few milliseconds; -1 when it
    does not within the bound. */
double msUntilShown (double start, const std::function<bool()>& shown)
{
    for (;;)
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        if (shown())
            return elapsed;

        if (elapsed >= hoverHelpBoundMs)
            return -1.0;

        runMessageLoop (5);
    }
}
} // namespace

bool expectHoverHelpAfterItsDelay (juce::Component& control, const std::function<bool()>& shown, int delayMs)
{
    // A first hover does what a process does once (starts JUCE's timer thread, loads the
    // first fonts), which would make a short delay look long; the second is timed.
    Mouse::enter (control);
    if (msUntilShown (juce::Time::getMillisecondCounterHiRes(), shown) < 0.0)
    {
        ADD_FAILURE() << "not shown within " << hoverHelpBoundMs << " ms of the entry";
        return false;
    }

    Mouse::exit (control);
    if (shown())
    {
        ADD_FAILURE() << "still shown after the pointer left";
        return false;
    }

    // JUCE's timer thread counts the time since its last wake against a timer just started,
    // so a delay may end that much early: kept short, and allowed for.
    const TimerThreadPacer pacer;
    runMessageLoop (20);
    const auto earliestMs = delayMs / 2;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    Mouse::enter (control);
    runMessageLoop (150);

    // A look that a stalled machine made late proves nothing.
    if (const auto lookedAt = juce::Time::getMillisecondCounterHiRes() - start; lookedAt < earliestMs)
    {
        EXPECT_FALSE (shown()) << "shown within " << lookedAt << " ms of the entry";
    }

    const auto shownAt = msUntilShown (start, shown);
    if (shownAt < 0.0)
    {
        ADD_FAILURE() << "not shown within " << hoverHelpBoundMs << " ms of the entry";
        return false;
    }

    EXPECT_GE (shownAt, earliestMs) << "shown long before its delay";
    return true;
}
} // namespace wavelorn::test
