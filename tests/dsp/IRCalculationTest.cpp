#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <juce_cryptography/juce_cryptography.h>

#include "dsp/IRCalculation.h"
#include "dsp/QX_Convolution.h"
#include "support/WavFixtures.h"

namespace
{
using wavelorn::test::impulse;
using wavelorn::test::makeWavFile;

/** An engine whose worker runs once, on the test thread, when the test asks. */
class InlineCalculatedEngine : public verindal::QX_Convolution
{
public:
    void startCalculation() override {}

    void prepareWith (const juce::MemoryBlock& wav, double engineRate, double decay)
    {
        prepareToPlay (engineRate, 256);
        normalise = true;
        setDecay (decay);
        loadImpulseResponse (wav.getData(), wav.getSize(), juce::MD5 (wav).toHexString());
        verindal::IRCalculation worker (this);
        worker.runPass();
    }

    const std::vector<float>& response (size_t path) const
    {
        static const std::vector<float> none;
        const auto buffer = getAgents()[path]->getBuffer();
        return buffer != nullptr ? buffer->samples : none;
    }
};

// The gain attenuates responses louder than a unit impulse and never boosts quieter ones;
// the loudest response of the engine decides.
TEST (IRCalculation, NormalisationGainFollowsTheLoudestResponse)
{
    const struct
    {
        std::vector<std::vector<float>> channels;
        float gain;
    } cases[] = {
        { { impulse (64, 0.5f), impulse (64, 0.25f) }, 1.0f },     // energies below 1
        { { impulse (64, 2.0f), impulse (64, 1.0f) }, 0.5f },      // energy 4
        { { impulse (64, 1.0f), impulse (64, 4.0f) }, 0.25f },     // energy 16 on the right
        { { std::vector<float> (64, 0.5f) }, 0.25f },              // mono, energy 64 x 0.25
    };

    for (const auto& c : cases)
    {
        InlineCalculatedEngine engine;
        engine.prepareWith (makeWavFile (c.channels, 44100.0), 44100.0, 1.0);
        EXPECT_FLOAT_EQ (engine.normaliseGain.load(), c.gain) << "channels " << c.channels.size();
    }
}

// With the system's decay of 1 the first sample keeps its value and sample n >= 1 is
// scaled by (1 - t) / (1 + t) + t (1 - t), t = (n - 1) / (L - 1).
TEST (IRCalculation, ShapesTheResponseWithTheDecayEnvelope)
{
    constexpr size_t length = 1000;
    InlineCalculatedEngine engine;
    engine.prepareWith (makeWavFile ({ std::vector<float> (length, 0.5f) }, 44100.0), 44100.0, 1.0);

    const auto& response = engine.response (0);
    ASSERT_EQ (response.size(), length);
    EXPECT_EQ (response[0], 0.5f);
    for (size_t n : { size_t (1), size_t (2), length / 2, length - 2, length - 1 })
    {
        const double t = static_cast<double> (n - 1) / static_cast<double> (length - 1);
        EXPECT_NEAR (response[n], 0.5 * ((1 - t) / (1 + t) + t * (1 - t)), 1.0e-6) << "sample " << n;
    }
    EXPECT_NEAR (response[length - 1], 0.5 * 1.5 / length, 0.5 * 0.01 / length);
}

// Responses are resampled to the engine rate and scaled by file rate / engine rate, so
// the convolution keeps its level. Decay 0 leaves the shape alone.
TEST (IRCalculation, ResamplesToTheEngineRateKeepingTheLevel)
{
    constexpr size_t length = 1000;
    const struct
    {
        double engineRate;
        size_t expectedLength;
        float scale;
    } cases[] = {
        { 44100.0, length, 1.0f },
        { 88200.0, 2 * length, 0.5f },
        { 48000.0, 1089, static_cast<float> (44100.0 / 48000.0) }, // ceil (1000 x 48000 / 44100)
    };

    for (const auto& c : cases)
    {
        InlineCalculatedEngine engine;
        engine.prepareWith (makeWavFile ({ std::vector<float> (length, 1.0f) }, 44100.0), c.engineRate, 0.0);
        const auto& response = engine.response (0);
        ASSERT_EQ (response.size(), c.expectedLength) << c.engineRate;
        // A constant stays constant through the interpolator, away from its edges.
        for (size_t n = 10; n < c.expectedLength - 10; n += 37)
            ASSERT_NEAR (response[n], c.scale, 1.0e-5f) << c.engineRate << " Hz, sample " << n;
    }
}

// A mono file feeds both straight paths; a stereo file gives each its own channel. The
// crossed paths are never loaded.
TEST (IRCalculation, MapsFileChannelsToThePaths)
{
    InlineCalculatedEngine mono;
    mono.prepareWith (makeWavFile ({ impulse (32, 0.5f) }, 44100.0), 44100.0, 1.0);
    EXPECT_EQ (mono.response (0), impulse (32, 0.5f));
    EXPECT_EQ (mono.response (3), impulse (32, 0.5f));
    EXPECT_TRUE (mono.response (1).empty());
    EXPECT_TRUE (mono.response (2).empty());

    InlineCalculatedEngine stereo;
    stereo.prepareWith (makeWavFile ({ impulse (32, 0.5f), impulse (32, 0.25f) }, 44100.0), 44100.0, 1.0);
    EXPECT_EQ (stereo.response (0), impulse (32, 0.5f));
    EXPECT_EQ (stereo.response (3), impulse (32, 0.25f));
}
} // namespace
