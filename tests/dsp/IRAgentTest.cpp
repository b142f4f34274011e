#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dsp/IRAgent.h"
#include "dsp/QX_Convolution.h"
#include "dsp/QX_Convolver.h"

namespace
{
using verindal::IRAgent;

/** A path whose convolver copies its input, so its output shows the gain alone. */
class CopyThroughAgent : public IRAgent
{
public:
    using IRAgent::IRAgent;

protected:
    void convolve (verindal::QX_Convolver&, const float* input, float* output, size_t numSamples) override
    {
        std::copy (input, input + numSamples, output);
    }
};

/** Runs numSamples of ones through the agent in blocks of blockSize. */
std::vector<float> runOnes (IRAgent& agent, size_t numSamples, size_t blockSize)
{
    std::vector<float> out (numSamples, -1.0f);
    const std::vector<float> ones (blockSize, 1.0f);
    for (size_t start = 0; start < numSamples; start += blockSize)
        agent.process (ones.data(), out.data() + start, std::min (blockSize, numSamples - start));
    return out;
}

/** Checks a linear fade of 0.005 per sample, moved before the first sample is scaled.
    Float steps drift far less than the tolerance; an off-by-one shows as 0.005. */
::testing::AssertionResult isRamp (const std::vector<float>& samples, bool up)
{
    for (size_t k = 0; k < samples.size(); ++k)
    {
        const float risen = std::min (1.0f, 0.005f * static_cast<float> (k + 1));
        const float expected = up ? risen : 1.0f - risen;
        if (std::abs (samples[k] - expected) > 1.0e-4f)
            return ::testing::AssertionFailure() << "sample " << k << " is " << samples[k] << ", not " << expected;
    }
    return ::testing::AssertionSuccess();
}

class IRAgentFade : public ::testing::TestWithParam<size_t>
{
protected:
    verindal::QX_Convolution engine;
    CopyThroughAgent agent { &engine, 0, 0 };
};

// A swap fades in over exactly 200 samples, a fade-out takes as long, and a faded-out
// path stays silent with its convolver until the next swap; whatever the block size.
TEST_P (IRAgentFade, RampsOverTwoHundredSamplesAndThenStaysSilent)
{
    const size_t blockSize = GetParam();

    // No convolver: silence.
    for (float s : runOnes (agent, 64, blockSize))
        ASSERT_EQ (s, 0.0f);

    agent.setConvolver (nullptr, new verindal::QX_Convolver());
    EXPECT_TRUE (isRamp (runOnes (agent, 600, blockSize), true)) << "fade-in";
    EXPECT_GT (agent.getGain(), IRAgent::fullGain);

    agent.requestFade (-1);
    EXPECT_TRUE (isRamp (runOnes (agent, 600, blockSize), false)) << "fade-out";
    EXPECT_LT (agent.getGain(), IRAgent::silentGain);

    // Silent: the convolver is kept but nothing sounds until a new one is swapped in.
    for (float s : runOnes (agent, 300, blockSize))
        ASSERT_EQ (s, 0.0f);

    agent.setConvolver (nullptr, new verindal::QX_Convolver());
    EXPECT_TRUE (isRamp (runOnes (agent, 250, blockSize), true)) << "second fade-in";
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, IRAgentFade, ::testing::Values (1, 3, 64, 199, 200, 256, 1024));

TEST (IRAgent, EmptyBlockKeepsAPendingFadeIn)
{
    verindal::QX_Convolution engine;
    CopyThroughAgent agent (&engine, 0, 0);
    agent.setConvolver (nullptr, new verindal::QX_Convolver());
    agent.process (nullptr, nullptr, 0);
    EXPECT_TRUE (isRamp (runOnes (agent, 300, 100), true));
}

// The worker asks for fades while the audio thread runs blocks. A request must never be
// lost to the audio thread's own end-of-fade bookkeeping: every fade-out and every
// fade-in after a swap completes.
TEST (IRAgent, FadeRequestsFromAnotherThreadAreNeverLost)
{
    verindal::QX_Convolution engine;
    CopyThroughAgent agent (&engine, 0, 0);
    std::atomic<bool> running { true };

    std::thread audio ([&] {
        std::vector<float> in (32, 1.0f), out (32);
        while (running.load())
            agent.process (in.data(), out.data(), in.size());
    });

    const auto waitFor = [&] (auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    };

    for (int swap = 0; swap < 40; ++swap)
    {
        agent.requestFade (-1);
        ASSERT_TRUE (waitFor ([&] { return agent.getGain() < IRAgent::silentGain; })) << "fade-out lost, swap " << swap;
        agent.setConvolver (nullptr, new verindal::QX_Convolver());
        ASSERT_TRUE (waitFor ([&] { return agent.getGain() > IRAgent::fullGain; })) << "fade-in lost, swap " << swap;
    }

    running = false;
    audio.join();
}
} // namespace
