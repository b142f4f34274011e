#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "dsp/ChangeNotifier.h"
#include "support/MessageLoop.h"

namespace
{
struct CountingListener : verindal::ChangeNotifier::Listener
{
    void changeNotified() override { ++calls; }
    int calls = 0;
};

using wavelorn::test::runMessageLoop;
} // namespace

// A raised flag reaches the listeners once and speeds the poll up to 40 ms; a quiet poll
// slows it back to 100 ms.
TEST (ChangeNotifier, NotifiesOnceAndAdaptsThePollInterval)
{
    verindal::ChangeNotifier notifier;
    CountingListener listener;
    notifier.addChangeListener (&listener);
    EXPECT_EQ (notifier.getPollInterval(), 100);

    std::thread ([&] { notifier.raiseChanged(); }).join();
    notifier.timerCallback();
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (notifier.getPollInterval(), 40);

    notifier.timerCallback();
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (notifier.getPollInterval(), 100);

    notifier.removeChangeListener (&listener);
    notifier.raiseChanged();
    notifier.timerCallback();
    EXPECT_EQ (listener.calls, 1);
}

// The shared message-thread poll delivers a change raised on another thread.
TEST (ChangeNotifier, MessageThreadPollDeliversChanges)
{
    verindal::ChangeNotifier notifier;
    CountingListener listener;
    notifier.addChangeListener (&listener);
    std::thread ([&] { notifier.raiseChanged(); }).join();

    for (int i = 0; i < 500 && listener.calls == 0; ++i)
        runMessageLoop (10);
    EXPECT_EQ (listener.calls, 1);
}

// Notifiers come and go on other threads while the message thread polls them.
TEST (ChangeNotifier, LivesAndDiesOnAnyThreadWhilePolled)
{
    std::thread worker ([] {
        for (int round = 0; round < 50; ++round)
        {
            std::vector<std::unique_ptr<verindal::ChangeNotifier>> notifiers;
            for (int i = 0; i < 8; ++i)
            {
                notifiers.push_back (std::make_unique<verindal::ChangeNotifier>());
                notifiers.back()->raiseChanged();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    runMessageLoop (300);
    worker.join();
    SUCCEED();
}
