#include "dsp/ConvolverBackgroundThread.h"
#include "dsp/QX_Convolver.h"
#include "support/ConvolverSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using verindal::QX_Convolver;
using verindal::TwoStageFFTConvolver;

constexpr size_t headSize = 64;
constexpr size_t tailSize = 8192;

std::vector<float> makeNoise (size_t length, unsigned seed, float decay)
{
    return wavelorn::test::decayingNoise (length, seed, decay);
}

std::vector<size_t> randomCallLengths (size_t total, unsigned seed)
{
    return wavelorn::test::randomCallLengths (total, 3 * headSize, seed);
}

std::vector<float> render (TwoStageFFTConvolver& convolver, const std::vector<float>& x, const std::vector<size_t>& lengths)
{
    return wavelorn::test::renderInCalls (convolver, x, lengths);
}

/** A tail thread that takes its time over every block, much longer than the audio
    thread waits for it; it gives up early once its thread is asked to exit. */
class SlowConvolver : public QX_Convolver
{
public:
    SlowConvolver (int stepDelayMs, std::atomic<bool>* leftEarlyFlag = nullptr) : delayMs (stepDelayMs), leftEarly (leftEarlyFlag) {}

    // The thread calls into this class, so it has to stop before this part is gone.
    ~SlowConvolver() override { stopBackgroundThread(); }

    std::atomic<int> blocksStarted { 0 };

protected:
    void backgroundBlockStarted() override
    {
        blocksStarted.fetch_add (1);
        for (int i = 0; i < delayMs; ++i)
        {
            if (juce::Thread::currentThreadShouldExit())
            {
                if (leftEarly != nullptr)
                    leftEarly->store (true);
                return;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

private:
    const int delayMs;
    std::atomic<bool>* leftEarly;
};

//==============================================================================
struct ThreadedCase
{
    size_t responseLength;
    int slowStepMs;
    // A signal so quiet that the tail's products are denormal, run by a caller that
    // flushes denormals (as the engine does) while the tail thread knows nothing of that.
    bool denormalTail = false;
};

void PrintTo (const ThreadedCase& c, std::ostream* os)
{
    *os << "response " << c.responseLength << ", slow step " << c.slowStepMs << " ms"
        << (c.denormalTail ? ", denormal tail" : "");
}

class ThreadedConvolver : public ::testing::TestWithParam<ThreadedCase> {};

TEST_P (ThreadedConvolver, IsBitIdenticalToTheSynchronousKit)
{
    const auto [length, slowStepMs, denormalTail] = GetParam();
    const auto h = makeNoise (length, 1, 6.0f);
    auto x = makeNoise (length + 3 * tailSize, 2, 0.0f);
    if (denormalTail)
        for (auto& sample : x)
            sample *= 1e-36f;
    const auto lengths = randomCallLengths (x.size(), 3);

    TwoStageFFTConvolver synchronous;
    ASSERT_TRUE (synchronous.init (headSize, tailSize, h.data(), h.size()));
    SlowConvolver threaded (slowStepMs);
    ASSERT_TRUE (threaded.init (headSize, tailSize, h.data(), h.size()));

    std::optional<juce::ScopedNoDenormals> flushing;
    if (denormalTail)
        flushing.emplace();
    const auto expected = render (synchronous, x, lengths);
    EXPECT_EQ (render (threaded, x, lengths), expected);
    EXPECT_GT (threaded.blocksStarted.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Responses, ThreadedConvolver,
                          ::testing::Values (ThreadedCase { 5 * tailSize + 37, 0 }, ThreadedCase { 219160, 0 },
                                             ThreadedCase { 5 * tailSize + 37, 20 }, ThreadedCase { 219160, 20 },
                                             // Long enough for the tail's far level.
                                             ThreadedCase { 33 * tailSize + 37, 0 }, ThreadedCase { 33 * tailSize + 37, 20 },
                                             ThreadedCase { 5 * tailSize + 37, 0, true },
                                             ThreadedCase { 5 * tailSize + 37, 20, true }),
                          [] (const auto& testInfo)
                          {
                              return "length" + std::to_string (testInfo.param.responseLength) + "_slowStep"
                                   + std::to_string (testInfo.param.slowStepMs) + "ms"
                                   + (testInfo.param.denormalTail ? "_denormalTail" : "");
                          });

//==============================================================================
/** Records the hook calls that the kit makes. */
class HookRecorder : public QX_Convolver
{
public:
    ~HookRecorder() override { stopBackgroundThread(); }

    std::string calls;

protected:
    void startBackgroundProcessing() override
    {
        calls += 's';
        QX_Convolver::startBackgroundProcessing();
    }
    void waitForBackgroundProcessing() override
    {
        calls += 'w';
        QX_Convolver::waitForBackgroundProcessing();
    }
};

TEST (QX_Convolver, WaitsThenStartsOnceForEveryCompletedTailBlockOfALongResponse)
{
    const auto x = makeNoise (5 * tailSize + 100, 4, 0.0f);
    struct Case
    {
        size_t responseLength;
        std::string calls;
    };
    // The tail begins two tail blocks into the response; shorter ones need no tail thread.
    // A tail with a far level still hands over once per tail block.
    for (const auto& [length, calls] : { Case { 2 * tailSize, "" }, Case { 2 * tailSize + 1, "wswswswsws" },
                                         Case { 33 * tailSize, "wswswswsws" } })
    {
        const auto h = makeNoise (length, 5, 3.0f);
        HookRecorder convolver;
        ASSERT_TRUE (convolver.init (headSize, tailSize, h.data(), h.size()));
        render (convolver, x, randomCallLengths (x.size(), 6));
        EXPECT_EQ (convolver.calls, calls) << length;
    }
}

// A lost completion signal leaves the output exact (the kit computes the block itself after
// the bounded wait) but makes every tail block wait its full bound: a dropout at small
// buffers. Here the thread has answered each hand-over before the next one is due, so no
// wait may reach its bound, however fast or slow the machine is.
TEST (QX_Convolver, NeverWaitsForATailThreadThatHasFinished)
{
    const auto x = makeNoise (6 * tailSize + 100, 11, 0.0f);
    // With and without the tail's far level.
    for (const auto length : { 5 * tailSize + 37, 33 * tailSize + 37 })
    {
        SCOPED_TRACE (length);
        const auto h = makeNoise (length, 12, 6.0f);
        HookRecorder convolver;
        ASSERT_TRUE (convolver.init (headSize, tailSize, h.data(), h.size()));

        std::vector<float> y (x.size());
        size_t position = 0;
        for (const auto n : randomCallLengths (x.size(), 13))
        {
            convolver.process (x.data() + position, y.data() + position, n);
            position += n;

            const auto handedOver = (uint32_t) std::count (convolver.calls.begin(), convolver.calls.end(), 's');
            while (convolver.tailWakeUpsAnswered() < handedOver)
                std::this_thread::yield();
        }

        EXPECT_EQ (convolver.calls, "wswswswswsws") << "every tail block went through the thread";
        EXPECT_EQ (convolver.waitsThatTimedOut(), 0u);
    }
}

TEST (QX_Convolver, NeverInitialisedConvolverWritesZerosAndStops)
{
    QX_Convolver convolver;
    const auto x = makeNoise (1000, 7, 0.0f);
    const auto y = render (convolver, x, { 0, 999, 1 });
    EXPECT_EQ (y, std::vector<float> (x.size(), 0.0f));
}

TEST (QX_Convolver, DestroyingDuringATailBlockStopsItsThreadEarly)
{
    const auto h = makeNoise (219160, 8, 6.0f);
    const auto x = makeNoise (tailSize + 1, 9, 0.0f);

    // The tail block would take a minute; destruction must not wait for it (nor kill the thread).
    std::atomic<bool> leftEarly { false };
    auto convolver = std::make_unique<SlowConvolver> (60000, &leftEarly);
    ASSERT_TRUE (convolver->init (headSize, tailSize, h.data(), h.size()));
    render (*convolver, x, randomCallLengths (x.size(), 10));

    while (convolver->blocksStarted.load() == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    convolver.reset();
    EXPECT_TRUE (leftEarly.load());
}

} // namespace
