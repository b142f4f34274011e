/*
 * Runs every ChangeNotifier from one shared timer on the message thread. Each notifier registers
 * itself when it is constructed and leaves when it is destroyed. Every 20 ms tick adds the tick
 * length to each notifier's counter and calls its timerCallback once the counter reaches that
 * notifier's current poll interval. The timer is created on the first add, either directly or by a
 * message posted to the message thread. When the timer is deleted at shutdown it clears the
 * request flag, so a later add can start a new one.
 */
#include "dsp/ChangeNotifier.h"

#include <algorithm>
#include <vector>

#include <juce_events/juce_events.h>

namespace verindal
{
/** The one poll of every live notifier, driven by a timer made on the message thread. */
class ChangeNotifierPoll
{
public:
    // Intervals are reached in whole ticks: 100 ms fires on the fifth tick and 40 ms on the
    // second.
    static constexpr int tickMs = 20;

    static ChangeNotifierPoll& get()
    {
        static ChangeNotifierPoll poll;
        return poll;
    }

    void add (ChangeNotifier* notifier)
    {
        {
            const juce::ScopedLock sl (lock);
            notifiers.push_back (notifier);
        }
        // Every add retries the request, so a notifier made before a message loop existed leaves
        // the timer to a later notifier.
        ensureTimer();
    }

    /** Once this returns, no tick touches the notifier any more. */
    void remove (ChangeNotifier* notifier)
    {
        // tick holds this lock for its whole loop, so removal waits for a running tick to finish
        // before the notifier can be destroyed.
        const juce::ScopedLock sl (lock);
        notifiers.erase (std::remove (notifiers.begin(), notifiers.end(), notifier), notifiers.end());
    }

private:
    class Timer final : public juce::Timer, private juce::DeletedAtShutdown
    {
    public:
        Timer() { startTimer (tickMs); }
        ~Timer() override
        {
            stopTimer();
            get().timerGone();
        }
        void timerCallback() override { get().tick(); }
    };

    void ensureTimer()
    {
        // exchange lets only the first caller create a timer; the others return until timerGone or
        // a failed post clears the flag.
        if (timerRequested.exchange (true))
            return;

        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            new Timer(); // owned by DeletedAtShutdown
            return;
        }

        // callAsync returns false when it could not post, which falls through to clearing the
        // request.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
            && juce::MessageManager::callAsync ([] { new Timer(); }))
            return;

        // No message loop yet: try again with the next notifier.
        timerRequested.store (false);
    }

    void timerGone() { timerRequested.store (false); }

    void tick()
    {
        const juce::ScopedLock sl (lock);
        // A listener may create or destroy notifiers; iterate over a snapshot and check
        // membership, since erase and push_back both happen under this (re-entrant) lock.
        const auto snapshot = notifiers;
        for (auto* notifier : snapshot)
        {
            if (std::find (notifiers.begin(), notifiers.end(), notifier) == notifiers.end())
                continue;

            notifier->msSincePoll += tickMs;
            if (notifier->msSincePoll >= notifier->getPollInterval())
            {
                notifier->msSincePoll = 0;
                // The callback sets the interval that the next ticks compare against.
                notifier->timerCallback();
            }
        }
    }

    juce::CriticalSection lock;
    std::vector<ChangeNotifier*> notifiers;
    std::atomic<bool> timerRequested { false };
};

//==============================================================================
ChangeNotifier::ChangeNotifier()
{
    ChangeNotifierPoll::get().add (this);
}

ChangeNotifier::~ChangeNotifier()
{
    // Leaves the poll before the listeners are cleared, so no later tick calls them.
    ChangeNotifierPoll::get().remove (this);

    const juce::ScopedLock sl (lock);
    listeners.clear();
}

void ChangeNotifier::addChangeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.insert (listener);
}

void ChangeNotifier::removeChangeListener (Listener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.erase (listener);
}

void ChangeNotifier::timerCallback()
{
    int expected = 1;
    // Takes the flag only if it is set, clearing it in the same step, so a raise from another
    // thread during the listener calls is kept for the next poll.
    if (changed.compare_exchange_strong (expected, 0, std::memory_order_relaxed))
    {
        {
            const juce::ScopedLock sl (lock);
            // The copy plus the count check lets a listener add or remove listeners during its
            // call through the re-entrant lock; a removed listener is skipped.
            const auto copy = listeners;
            for (auto* listener : copy)
                if (listeners.count (listener) != 0)
                    listener->changeNotified();
        }
        pollInterval.store (40, std::memory_order_relaxed);
    }
    else
    {
        pollInterval.store (100, std::memory_order_relaxed);
    }
}
} // namespace verindal
