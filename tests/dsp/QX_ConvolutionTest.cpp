#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <unistd.h>
#include <vector>

#include "dsp/IRCalculation.h"
#include "dsp/QX_Convolution.h"
#include "dsp/QX_Convolver.h"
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
        worker.runPass();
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

// A new path shares the copy of the path it replaces only when it is given the very same
// bytes: a response of the same size but other samples is read afresh.
TEST (QX_Convolution, APreparationKeepsNoStaleCopyOfTheResponse)
{
    HeldBackEngine engine;
    const auto first = makeWavFile ({ impulse (64, 0.5f), impulse (64, 0.5f) }, 44100.0);
    const auto second = makeWavFile ({ impulse (64, 0.25f), impulse (64, 0.125f) }, 44100.0);
    ASSERT_EQ (first.getSize(), second.getSize());

    const struct
    {
        const juce::MemoryBlock& wav;
        float left, right;
    } loads[] = { { first, 0.5f, 0.5f }, { first, 0.5f, 0.5f }, { second, 0.25f, 0.125f }, { first, 0.5f, 0.5f } };

    for (const auto& load : loads)
    {
        engine.prepareToPlay (44100.0, 64);
        engine.loadImpulseResponse (load.wav.getData(), load.wav.getSize(), "same name");
        engine.runWorker();
        const auto agents = engine.getAgents();
        ASSERT_NE (agents[0]->getBuffer(), nullptr);
        ASSERT_NE (agents[3]->getBuffer(), nullptr);
        EXPECT_EQ (agents[0]->getBuffer()->samples[0], load.left);
        EXPECT_EQ (agents[3]->getBuffer()->samples[0], load.right);
    }
}

/** An engine that starts real workers only once the test lets it. */
class GatedEngine : public verindal::QX_Convolution
{
public:
    void startCalculation() override
    {
        if (workersAllowed)
            QX_Convolution::startCalculation();
    }

    bool workersAllowed = false;
};

/** A convolver whose destruction waits until the test lets it go, and tells on which
    thread it happened and whether the preparation had returned by then. */
class HeldConvolver : public verindal::QX_Convolver
{
public:
    struct Witness
    {
        juce::WaitableEvent mayGo;
        std::atomic<bool> preparationReturned { false }, destroyed { false }, sawPreparationReturned { false };
        std::atomic<pid_t> destroyedOn { 0 }; // a kernel thread id: never reused within a test, unlike a pthread_t
    };

    explicit HeldConvolver (Witness& w) : witness (w) {}

    ~HeldConvolver() override
    {
        stopBackgroundThread();
        witness.mayGo.wait (10000);
        witness.sawPreparationReturned = witness.preparationReturned.load();
        witness.destroyedOn = gettid();
        witness.destroyed = true;
    }

private:
    Witness& witness;
};

// Preparing again (an HQ switch does it inside the audio callback) neither destroys the
// paths it replaces nor waits for them, though one is still sounding: the next worker
// drops them, on its own thread, once the preparation has long returned.
TEST (QX_Convolution, APreparationLeavesThePathsItReplacesToTheWorker)
{
    GatedEngine engine;
    engine.prepareToPlay (44100.0, 64);

    HeldConvolver::Witness witness;
    {
        const auto path = engine.getAgents()[0];
        path->setConvolver (nullptr, new HeldConvolver (witness));
        const std::vector<float> input (256, 1.0f);
        std::vector<float> output (256);
        path->process (input.data(), output.data(), input.size());
        ASSERT_GT (path->getGain(), 0.9999f); // sounding, and nothing will run its fade-out
    }

    engine.workersAllowed = true;
    engine.prepareToPlay (44100.0, 64);
    witness.preparationReturned = true;
    witness.mayGo.signal();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! witness.destroyed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (witness.destroyed);
    EXPECT_TRUE (witness.sawPreparationReturned);
    EXPECT_NE (witness.destroyedOn.load(), gettid());
}

// The whole re-preparation as an HQ switch runs it, on the audio thread between two
// blocks, at twice the rate and block size, with a response long enough for the
// convolvers' background tail: the new paths take the response up again, resampled, and
// settle on the convolution of the new response, tail included.
TEST (QX_Convolution, ARepreparationOnTheAudioThreadSoundsTheResponseAgain)
{
    verindal::QX_Convolution engine;
    engine.prepareToPlay (44100.0, 64);
    engine.normalise = true;

    // A direct tap and one far beyond the head, which the tail stage computes.
    std::vector<float> response (24000, 0.0f);
    response[0] = 0.5f;
    response[20000] = 0.25f;
    const auto wav = makeWavFile ({ response, response }, 44100.0);
    engine.setDecay (1.0);
    engine.loadImpulseResponse (wav.getData(), wav.getSize(), "long");

    std::atomic<bool> running { true }, switchNow { false }, switched { false };
    std::atomic<int> blocksRun { 0 };
    std::atomic<float> lastLeft { 0.0f }, lastRight { 0.0f };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        int blockSize = 64;
        while (running.load())
        {
            if (switchNow.exchange (false))
            {
                blockSize = 128;
                engine.prepareToPlay (88200.0, blockSize);
                engine.normalise = true;
                engine.setDecay (1.0);
                engine.loadImpulseResponse (wav.getData(), wav.getSize(), "long");
                switched = true;
            }
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, blockSize);
            juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, static_cast<size_t> (blockSize));
            engine.process (block);
            lastLeft = buffer.getSample (0, blockSize - 1);
            lastRight = buffer.getSample (1, blockSize - 1);
            ++blocksRun;
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    // Settled: both paths run a response of the expected length at full gain, and enough
    // blocks have run since for the whole response to have been heard.
    const auto settleOn = [&] (size_t length, int blockSize) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto agents = engine.getAgents();
            const auto b0 = agents[0]->getBuffer(), b3 = agents[3]->getBuffer();
            if (agents[0]->hasResponse() && agents[3]->hasResponse() && b0 != nullptr && b3 != nullptr
                && b0->samples.size() == length && b3->samples.size() == length
                && agents[0]->getGain() > 0.9999f && agents[3]->getGain() > 0.9999f)
            {
                const int from = blocksRun.load();
                const int needed = static_cast<int> (length) / blockSize + 8;
                while (blocksRun.load() - from < needed && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                return b0;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return verindal::FloatBuffer::Ptr();
    };
    // Constant input 1: the settled output is the sum of the response, times the gain.
    const auto expectSettledOn = [&] (const verindal::FloatBuffer::Ptr& buffer, const char* when) {
        ASSERT_NE (buffer, nullptr) << when;
        const float sum = std::accumulate (buffer->samples.begin(), buffer->samples.end(), 0.0f);
        const float expected = sum * engine.normaliseGain.load();
        EXPECT_GT (expected, 0.1f) << when;
        EXPECT_NEAR (lastLeft.load(), expected, 1.0e-3f) << when;
        EXPECT_NEAR (lastRight.load(), expected, 1.0e-3f) << when;
    };

    expectSettledOn (settleOn (response.size(), 64), "before");

    switchNow = true;
    while (! switched.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (engine.getAgents()[0]->getName(), "long");
    expectSettledOn (settleOn (2 * response.size(), 128), "after");

    running = false;
    audio.join();
}

// One worker thread serves an engine for its whole life: preparing and loading again (as
// an HQ switch does inside the audio callback) make requests of it and start no other
// thread, so every path and convolver given up meanwhile is destroyed on that one thread.
// The last request's response is the one that sounds.
TEST (QX_Convolution, RequestsGoToTheOneWorkerThreadOfTheEngine)
{
    std::array<HeldConvolver::Witness, 10> witnesses;
    verindal::QX_Convolution engine;
    const auto other = makeWavFile ({ impulse (64, 0.5f), impulse (64, 0.5f) }, 44100.0);
    const auto last = makeWavFile ({ impulse (64, 0.25f), impulse (64, 0.25f) }, 44100.0);

    for (size_t i = 0; i < witnesses.size(); ++i)
    {
        witnesses[i].mayGo.signal();
        engine.getAgents()[0]->setConvolver (nullptr, new HeldConvolver (witnesses[i]));
        engine.prepareToPlay (i % 2 == 0 ? 88200.0 : 44100.0, 64);
        engine.setDecay (1.0 + static_cast<double> (i));
        const auto& wav = i + 1 == witnesses.size() ? last : other;
        engine.loadImpulseResponse (wav.getData(), wav.getSize(), i + 1 == witnesses.size() ? "last" : "other");
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    const auto allDestroyed = [&] {
        return std::all_of (witnesses.begin(), witnesses.end(), [] (const auto& w) { return w.destroyed.load(); });
    };
    while (! (allDestroyed() && engine.hasResponsesInPlace()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    ASSERT_TRUE (allDestroyed());
    for (const auto& w : witnesses)
    {
        EXPECT_EQ (w.destroyedOn.load(), witnesses[0].destroyedOn.load());
        EXPECT_NE (w.destroyedOn.load(), gettid());
    }
    ASSERT_TRUE (engine.hasResponsesInPlace());
    EXPECT_EQ (engine.getAgents()[0]->getName(), "last");
    EXPECT_EQ (engine.getAgents()[0]->getBuffer()->samples[0], 0.25f);
}
} // namespace
