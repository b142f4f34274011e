#pragma once

#include <atomic>
#include <set>

#include <juce_core/juce_core.h>

namespace verindal
{
/** A change flag that any thread may raise and the message thread polls.

    Every 100 ms the flag is tested; when it was raised, the listeners are called and the
    poll speeds up to 40 ms until a quiet tick slows it down again.

    The objects deriving from this (convolution engines and their paths) are made and
    destroyed on the activation, audio and worker threads. A juce::Timer may only live on
    the message thread, and its stopTimer does not wait for a running callback, so no
    notifier owns a timer: one shared message-thread timer polls every live notifier, and
    a notifier leaves that poll (waiting for a tick in progress) before it is destroyed. */
class ChangeNotifier
{
public:
    /** Called on the message thread after a change was raised. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void changeNotified() = 0;
    };

    ChangeNotifier();
    virtual ~ChangeNotifier();

    void addChangeListener (Listener* listener);
    void removeChangeListener (Listener* listener);

    /** Marks a change; safe on any thread, never blocks. */
    void raiseChanged() noexcept { changed.store (1, std::memory_order_relaxed); }

    /** The poll period last requested, in ms (100 while quiet, 40 after a change). */
    int getPollInterval() const noexcept { return pollInterval.load (std::memory_order_relaxed); }

    /** One poll of the flag. The shared poll timer calls it on the message thread. */
    void timerCallback();

protected:
    juce::CriticalSection lock;             // guards listeners
    std::set<Listener*> listeners;
    std::atomic<int> changed { 0 };
    std::atomic<int> pollInterval { 100 };

private:
    friend class ChangeNotifierPoll;
    int msSincePoll = 0;                    // message thread only

    JUCE_DECLARE_NON_COPYABLE (ChangeNotifier)
};
} // namespace verindal
