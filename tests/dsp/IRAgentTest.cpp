#include <gtest/gtest.h>

#include <algorithm>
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

/** The gain a fade reaches after k + 1 samples: one step of 0.005 per sample. */
float rampAt (size_t k, bool up)
{
    const float risen = std::min (1.0f, 0.005f * static_cast<float> (k + 1));
    return up ? risen : 1.0f - risen;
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
    constexpr float tolerance = 1.0e-4f; // float steps drift far less; an off-by-one shows as 0.005

    // No convolver: silence.
    for (float s : runOnes (agent, 64, blockSize))
        ASSERT_EQ (s, 0.0f);

    agent.setConvolver (nullptr, new verindal::QX_Convolver());
    auto in = runOnes (agent, 600, blockSize);
    for (size_t k = 0; k < in.size(); ++k)
        ASSERT_NEAR (in[k], rampAt (k, true), tolerance) << "fade-in sample " << k;
    EXPECT_GT (agent.getGain(), IRAgent::fullGain);

    agent.requestFade (-1);
    auto out = runOnes (agent, 600, blockSize);
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_NEAR (out[k], rampAt (k, false), tolerance) << "fade-out sample " << k;
    EXPECT_LT (agent.getGain(), IRAgent::silentGain);

    // Silent: the convolver is kept but nothing sounds until a new one is swapped in.
    for (float s : runOnes (agent, 300, blockSize))
        ASSERT_EQ (s, 0.0f);

    agent.setConvolver (nullptr, new verindal::QX_Convolver());
    auto again = runOnes (agent, 250, blockSize);
    for (size_t k = 0; k < again.size(); ++k)
        ASSERT_NEAR (again[k], rampAt (k, true), tolerance) << "second fade-in sample " << k;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, IRAgentFade, ::testing::Values (1, 3, 64, 199, 200, 256, 1024));

TEST (IRAgent, EmptyBlockKeepsAPendingFadeIn)
{
    verindal::QX_Convolution engine;
    CopyThroughAgent agent (&engine, 0, 0);
    agent.setConvolver (nullptr, new verindal::QX_Convolver());
    agent.process (nullptr, nullptr, 0);
    const auto out = runOnes (agent, 200, 200);
    EXPECT_NEAR (out[0], 0.005f, 1.0e-6f);
    EXPECT_NEAR (out[199], 1.0f, 1.0e-4f);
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
