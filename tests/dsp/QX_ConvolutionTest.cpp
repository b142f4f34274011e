#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "dsp/IRCalculation.h"
#include "dsp/QX_Convolution.h"
#include "support/WavFixtures.h"

namespace
{
using wavelorn::test::impulse;
using wavelorn::test::makeWavFile;

/** An engine whose worker only runs when the test runs it, so every state can be seen. */
class HeldBackEngine : public verindal::QX_Convolution
{
public:
    void startCalculation() override { ++starts; }

    void runWorker()
    {
        verindal::IRCalculation worker (this);
        worker.run();
    }

    int starts = 0;
};

/** Runs one block of constant levels (one per channel) and returns the processed block. */
juce::AudioBuffer<float> runBlock (verindal::QX_Convolution& engine, std::vector<float> levels, int numSamples)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (levels.size()), numSamples);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), levels[static_cast<size_t> (ch)], numSamples);
    juce::dsp::AudioBlock<float> block (buffer);
    engine.process (block);
    return buffer;
}

// Until its response's convolver is swapped in, a path passes its channel unchanged
// apart from the normalisation gain; the convolved signal then rises from silence over
// 200 samples. The gain is the worker's only while normalise is set.
class ConvolutionSwap : public ::testing::TestWithParam<bool>
{
};

TEST_P (ConvolutionSwap, PassesThroughThenFadesTheResponseIn)
{
    const bool normalise = GetParam();
    HeldBackEngine engine;
    engine.prepareToPlay (44100.0, 64);
    engine.normalise = normalise;
    // Energies 4 and 1: the louder one sets the gain to 0.5.
    const auto wav = makeWavFile ({ impulse (16, 2.0f), impulse (16, 1.0f) }, 44100.0);
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), "response");

    const auto before = runBlock (engine, { 0.25f, 0.5f }, 64);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (before.getSample (0, i), 0.25f);
        ASSERT_EQ (before.getSample (1, i), 0.5f);
    }

    engine.runWorker();
    const float g = normalise ? 0.5f : 1.0f;

    for (int block = 0; block < 5; ++block)
    {
        const auto after = runBlock (engine, { 0.25f, 0.5f }, 64);
        for (int i = 0; i < 64; ++i)
        {
            const int k = block * 64 + i;
            const float ramp = std::min (1.0f, 0.005f * static_cast<float> (k + 1));
            ASSERT_NEAR (after.getSample (0, i), 0.25f * 2.0f * ramp * g, 1.0e-4f) << "sample " << k;
            ASSERT_NEAR (after.getSample (1, i), 0.5f * 1.0f * ramp * g, 1.0e-4f) << "sample " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Normalise, ConvolutionSwap, ::testing::Bool());

TEST (QX_Convolution, MonoBlockConvolvesChannelZeroWithTheFilesFirstChannel)
{
    HeldBackEngine engine;
    engine.prepareToPlay (44100.0, 32);
    const auto wav = makeWavFile ({ impulse (8, 0.5f), impulse (8, 0.25f) }, 44100.0);
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), "stereo");
    engine.runWorker();

    juce::AudioBuffer<float> out;
    for (int block = 0; block < 8; ++block)
        out = runBlock (engine, { 1.0f }, 32);
    EXPECT_NEAR (out.getSample (0, 31), 0.5f, 1.0e-5f);
}

// What cannot serve as a response changes nothing: no path takes it and no preparation
// starts, so the running response stays. Loading the same name again is no change either.
TEST (QX_Convolution, IgnoresUnusableFilesAndReloadsOfTheSameName)
{
    HeldBackEngine engine;
    engine.prepareToPlay (44100.0, 64);
    const auto good = makeWavFile ({ impulse (32, 0.5f), impulse (32, 0.5f) }, 44100.0);
    engine.loadImpulseResponse (good.getData(), good.getSize(), "good");
    const int startsAfterLoad = engine.starts;
    engine.runWorker();
    const auto buffer = engine.getAgents()[0]->getBuffer();

    const char garbage[] = "RIFF\x10\0\0\0WAVEnot really a wave file at all";
    const auto noFrames = makeWavFile ({ {}, {} }, 44100.0);
    const auto threeChannels = makeWavFile ({ impulse (32), impulse (32), impulse (32) }, 44100.0);
    const struct
    {
        const char* what;
        const void* data;
        size_t size;
        const char* name;
    } cases[] = {
        { "garbage", garbage, sizeof (garbage), "garbage" },
        { "no frames", noFrames.getData(), noFrames.getSize(), "empty" },
        { "three channels", threeChannels.getData(), threeChannels.getSize(), "three" },
        { "same name", good.getData(), good.getSize(), "good" },
    };

    for (const auto& c : cases)
    {
        engine.loadImpulseResponse (c.data, c.size, c.name);
        EXPECT_EQ (engine.starts, startsAfterLoad) << c.what;
        for (size_t path : { 0u, 3u })
        {
            EXPECT_EQ (engine.getAgents()[path]->getName(), "good") << c.what;
            EXPECT_TRUE (engine.getAgents()[path]->hasResponse()) << c.what;
        }
    }

    // A later preparation still finds the good response.
    engine.runWorker();
    ASSERT_NE (engine.getAgents()[0]->getBuffer(), nullptr);
    EXPECT_EQ (engine.getAgents()[0]->getBuffer()->samples, buffer->samples);
}

// The real worker, with an audio thread running blocks all the while: the response is
// swapped in and fades in, and a restart (a new decay) fades it out and back in.
TEST (QX_Convolution, SwapsWhileTheAudioThreadRuns)
{
    verindal::QX_Convolution engine;
    engine.prepareToPlay (44100.0, 128);
    engine.normalise = true;
    const auto wav = makeWavFile ({ impulse (4096, 0.5f), impulse (4096, 0.5f) }, 44100.0);

    std::atomic<bool> running { true };
    std::atomic<float> lastLeft { -1.0f }, lastRight { -1.0f };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        while (running.load())
        {
            buffer.clear();
            // A constant input makes the settled output easy to predict.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 128);
            juce::dsp::AudioBlock<float> block (buffer);
            engine.process (block);
            lastLeft = buffer.getSample (0, 127);
            lastRight = buffer.getSample (1, 127);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    // Settled: both straight paths run a convolver newer than the given buffers, at full gain.
    const auto waitForSwap = [&] (const verindal::FloatBuffer::Ptr& old0, const verindal::FloatBuffer::Ptr& old3) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto agents = engine.getAgents();
            if (agents[0]->hasResponse() && agents[3]->hasResponse()
                && agents[0]->getBuffer() != old0 && agents[3]->getBuffer() != old3
                && agents[0]->getGain() > 0.9999f && agents[3]->getGain() > 0.9999f)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    };

    engine.setDecay (1.0);
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), "half");
    ASSERT_TRUE (waitForSwap (nullptr, nullptr));

    const auto agents = engine.getAgents();
    const auto first0 = agents[0]->getBuffer(), first3 = agents[3]->getBuffer();
    engine.setDecay (2.0);
    ASSERT_TRUE (waitForSwap (first0, first3));
    std::this_thread::sleep_for (std::chrono::milliseconds (5));

    running = false;
    audio.join();
    // Energy 0.25 keeps the gain at 1; a delta of 0.5 halves the input.
    EXPECT_NEAR (lastLeft.load(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (lastRight.load(), 0.5f, 1.0e-4f);
}
} // namespace
