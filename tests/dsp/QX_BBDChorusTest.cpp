/*
 * Tests QX_BBDChorus, mostly through a ChorusFixture that seeds its dither, prepares it and raises
 * the power and level targets. Mono single-sample probes compare its gain and phase with a bare
 * QX_BBD held at the mid delay. Stereo runs check the sweep range, the dither floor, the power-off
 * fade, recovery from non-finite input, and that empty blocks leave the LFO alone.
 * processSampleBySample rebuilds the chorus from the lines' per-sample calls, and the last test
 * requires the block path to match it in output and in line, filter, LFO and smoother state.
 */
#include "dsp/QX_BBDChorus.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using verindal::QX_BBD;
using verindal::QX_BBDChorus;
using verindal::QX_QuadratureOsc;

namespace
{

// A chorus prepared at a rate with power and level fully up.
struct ChorusFixture
{
    // Seed 11 makes the dither repeat from run to run. Only the smoothers' targets are set here;
    // the power and level actually applied come from each smoother as samples are processed.
    explicit ChorusFixture (double rate, float lfoRateHz) : sampleRate (rate)
    {
        chorus.setRandomSeed (11);
        chorus.prepare (rate);
        chorus.setRate (lfoRateHz);
        for (int c = 0; c < 2; ++c)
        {
            chorus.chorusPowerSmooth[c].target = 1.0f;
            chorus.chorusLevelSmooth[c].target = 1.0f;
        }
    }

    /** Processes a stereo buffer in blocks of 512, as the engine would. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        // Each block is a sub-block of the whole buffer. For example, 4800 samples run as nine
        // blocks of 512 and a last one of 192.
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            const int n = std::min (512, buffer.getNumSamples() - start);
            juce::dsp::AudioBlock<float> block (buffer);
            chorus.process (block.getSubBlock ((size_t) start, (size_t) n));
        }
    }

    /** The left channel alone, one sample at a time. */
    float processMono (float x)
    {
        // Wraps x as a one-channel, one-sample block processed in place, so only the left line and
        // left LFO move.
        float* channels[] = { &x };
        chorus.process (juce::dsp::AudioBlock<float> (channels, 1, 1));
        return x;
    }

    double sampleRate;
    QX_BBDChorus chorus;
};

} // namespace

TEST (QX_BBDChorus, HeldLfoGivesUnityGainAtOneKilohertzAndMidDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        ChorusFixture f (rate, 0.0f); // increment 0: the triangle stays at phase 0, v = 0

        EXPECT_NEAR (wavelorn::test::probeGainDb ([&] (float x) { return f.processMono (x); }, 1000.0, rate), 0.0, 0.05);

        // End to end, the chorus delays exactly as a line held at 2.665 ms does (the line's
        // own tests pin that to the delay plus one sample).
        verindal::QX_BBD line;
        line.prepare (rate);
        line.updateClock();
        line.setDelay (2.665f);
        // Dividing the chorus response by the bare line's response at 100 Hz cancels their shared
        // delay and filtering, so a phase delay near zero means the chorus adds no delay of its
        // own.
        const auto lineResponse = wavelorn::test::probeResponse ([&] (float x) { return line.processSample (x); }, 100.0, rate);
        const auto chorusResponse = wavelorn::test::probeResponse ([&] (float x) { return f.processMono (x); }, 100.0, rate);
        EXPECT_NEAR (wavelorn::test::phaseDelaySamples (chorusResponse / lineResponse, 100.0, rate), 0.0, 0.01);

        // v = 0 is the middle of 1.23..4.1 ms.
        EXPECT_FLOAT_EQ (f.chorus.lines[0].delaySmoother.target, (float) (2.665f * rate * 0.001));
        // The target is 2.665 ms in samples (117.53 at 44.1 kHz, 127.92 at 48 kHz), and after the
        // probes the state must sit within 1e-3 of it.
        EXPECT_NEAR (f.chorus.lines[0].delaySmoother.state, f.chorus.lines[0].delaySmoother.target, 1.0e-3);
    }
}

TEST (QX_BBDChorus, TriangleSweepsTheDelayInStepOnBothChannels)
{
    constexpr double rate = 44100.0;
    // A 2 Hz LFO over one second makes two full triangle periods, so both ends of the delay range
    // are reached.
    ChorusFixture f (rate, 2.0f);

    juce::AudioBuffer<float> buffer (2, (int) rate);
    const auto sine = wavelorn::test::makeSine (440.0, rate, buffer.getNumSamples(), 0.3f);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, sine.data(), (int) sine.size());

    float minDelay = 1.0e9f, maxDelay = 0.0f;
    // After each 64-sample block the left target feeds the extremes, and the right target must
    // equal it exactly because the right line follows the left.
    for (int start = 0; start < buffer.getNumSamples(); start += 64)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        f.chorus.process (block.getSubBlock ((size_t) start, (size_t) std::min (64, buffer.getNumSamples() - start)));
        minDelay = std::min (minDelay, f.chorus.lines[0].delaySmoother.target);
        maxDelay = std::max (maxDelay, f.chorus.lines[0].delaySmoother.target);
        ASSERT_EQ (f.chorus.lines[0].delaySmoother.target, f.chorus.lines[1].delaySmoother.target);
    }

    // 1.23 ms to 4.1 ms: about 54.2 to 181 samples at 44.1 kHz.
    EXPECT_NEAR (minDelay, 54.243f, 0.3f);
    EXPECT_NEAR (maxDelay, 180.81f, 0.3f);

    // Same input, same sweep: the channels differ only by their dither.
    double diff = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        diff = std::max (diff, (double) std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));
    EXPECT_LT (diff, 1.0e-4);
    // The 0.3-peak input sine has an RMS near 0.212, so the left output must keep most of that
    // level.
    EXPECT_GT (wavelorn::test::rms (std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples()), 4410), 0.15);
}

TEST (QX_BBDChorus, SilenceGivesOnlyDitherAndPowerOffFadesOut)
{
    constexpr double rate = 48000.0;
    ChorusFixture f (rate, 1.0f);

    juce::AudioBuffer<float> buffer (2, 4800);
    buffer.clear();
    f.process (buffer);
    // The last 50 ms of the left channel (samples 2400 to 4799 at 48 kHz) of silent input must
    // hold dither that is nonzero but below 1e-4.
    const float silentPeak = buffer.getMagnitude (0, 2400, 2400);
    EXPECT_GT (silentPeak, 0.0f);
    EXPECT_LT (silentPeak, 1.0e-4f);

    for (int c = 0; c < 2; ++c)
        f.chorus.chorusPowerSmooth[c].target = 0.0f;
    const auto sine = wavelorn::test::makeSine (500.0, rate, buffer.getNumSamples(), 0.5f);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, sine.data(), (int) sine.size());
    f.process (buffer);
    // With power targets at 0, both channels from 25 ms to 75 ms into the 500 Hz sine must be
    // below 1e-6.
    EXPECT_LT (buffer.getMagnitude (1200, 3600), 1.0e-6f);
}

TEST (QX_BBDChorus, OneNonFiniteSampleDoesNotSilenceIt)
{
    constexpr double rate = 48000.0;
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (testing::Message() << "input " << bad);
        ChorusFixture f (rate, 1.0f);

        juce::AudioBuffer<float> buffer (2, 24000);
        const auto sine = wavelorn::test::makeSine (1000.0, rate, buffer.getNumSamples(), 0.5f);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, sine.data(), (int) sine.size());
        // The bad value goes into the left at 100 ms and the right at 200 ms, so each side has to
        // recover on its own.
        buffer.setSample (0, 4800, bad);
        buffer.setSample (1, 9600, bad);
        f.process (buffer);

        for (int c = 0; c < 2; ++c)
        {
            const std::vector<float> out (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
            EXPECT_TRUE (wavelorn::test::allFinite (out));
            EXPECT_NEAR (wavelorn::test::rms (out, 14400), wavelorn::test::rms (sine, 14400), 0.01);
        }
    }
}

TEST (QX_BBDChorus, EmptyBlocksAreLeftAlone)
{
    ChorusFixture f (48000.0, 1.0f);
    juce::AudioBuffer<float> buffer (2, 16);
    juce::dsp::AudioBlock<float> block (buffer);
    // A zero-length sub-block and a default block with no channels must both leave the LFO phase
    // where it was.
    const float phaseBefore = f.chorus.lfos[0].phase;
    f.chorus.process (block.getSubBlock (0, 0));
    f.chorus.process (juce::dsp::AudioBlock<float>());
    EXPECT_EQ (f.chorus.lfos[0].phase, phaseBefore);
}

namespace
{

// The chorus the plain way: each sample through the lines' own setDelay,
// setDelayInStepWith and processSample, left then right. The block path must give the same.
void processSampleBySample (QX_BBDChorus& chorus, const juce::dsp::AudioBlock<float>& block)
{
    const auto numChannels = std::min<size_t> (block.getNumChannels(), 2);
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& line = chorus.lines[c];
            // The triangle value v in [-1, 1] maps to p in [0, 1], where v = -1 gives 0 and v = 0
            // gives 0.5. delayRange turns p into milliseconds, and the result is never below
            // minDelayMs.
            const float v = chorus.lfos[c].advanceOnTable (QX_QuadratureOsc::triangle);
            const float p = std::clamp ((v + 1.0f) * 0.5f, 0.0f, 1.0f);
            const float delayMs = std::max (QX_BBD::minDelayMs, chorus.delayRange.convertFrom0to1 (p));

            // The left line tunes itself and the right takes its tuning, so the left must be set
            // first within each sample.
            if (c == 0)
                line.setDelay (delayMs);
            else
                line.setDelayInStepWith (chorus.lines[0], delayMs);

            auto& sample = block.getChannelPointer (c)[i];
            const float y = line.processSample (sample);
            // Each channel's level and power smoother advances once per sample, and together they
            // scale the distorted line output.
            const float level = chorus.chorusLevelSmooth[c].process();
            const float power = chorus.chorusPowerSmooth[c].process();
            sample = power * level * line.distort (y);
        }
    }
}

} // namespace

TEST (QX_BBDChorus, BlockPathGivesWhatTheLinesGiveSampleBySample)
{
    // Blocks of sizes around the planning chunk, a rate and a level that move every block,
    // power switching off and on, a NaN and an infinity in the input. A mono block moves
    // only the left LFO, so after the mixed run the right line no longer follows the left
    // line's tuning and tunes itself.
    struct Case
    {
        const char* what;
        double sampleRate;
        std::vector<int> channelsPerBlock; // repeated over the blocks
    };
    const Case cases[] = { { "stereo at 48 kHz", 48000.0, { 2 } },
                           { "stereo at 96 kHz", 96000.0, { 2 } },
                           { "mono at 44.1 kHz", 44100.0, { 1 } },
                           { "stereo and mono blocks mixed", 48000.0, { 2, 2, 1 } } };
    const int blockSizes[] = { 256, 1, 63, 64, 65, 200, 17, 512, 129 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QX_BBDChorus chorus, reference;
        for (auto* ch : { &chorus, &reference })
        {
            ch->setRandomSeed (7);
            ch->prepare (c.sampleRate);
        }

        juce::Random inputNoise (3);
        const auto totalSamples = (int) (4.0 * c.sampleRate);
        int done = 0;
        for (int b = 0; done < totalSamples; ++b)
        {
            const int n = blockSizes[(size_t) b % std::size (blockSizes)];
            const int numChannels = c.channelsPerBlock[(size_t) b % c.channelsPerBlock.size()];
            const auto lfoRate = (float) (0.1 + 2.9 * (0.5 + 0.5 * std::sin (0.05 * b)));
            for (auto* ch : { &chorus, &reference })
            {
                ch->setRate (lfoRate);
                for (int k = 0; k < 2; ++k)
                {
                    // Power is on for blocks 0 to 31 of every 40 and off for 32 to 39, and the
                    // level swings between 0.2 and 1.0. Both chains get the same settings for both
                    // sides, even for a mono block.
                    ch->chorusPowerSmooth[k].target = b % 40 < 32 ? 1.0f : 0.0f;
                    ch->chorusLevelSmooth[k].target = (float) (0.6 + 0.4 * std::sin (0.3 * b));
                }
            }

            juce::AudioBuffer<float> out (numChannels, n), expected (numChannels, n);
            for (int k = 0; k < numChannels; ++k)
                for (int i = 0; i < n; ++i)
                    out.setSample (k, i, 0.5f * std::sin (0.031f * (float) (done + i) + (float) k)
                                             + 0.1f * (inputNoise.nextFloat() - 0.5f));
            // Only the block that contains totalSamples / 3 gets the left NaN, and only the one
            // that contains totalSamples / 2 gets the infinity. At 48 kHz these are samples 64000
            // and 96000.
            if (done <= totalSamples / 3 && totalSamples / 3 < done + n)
                out.setSample (0, totalSamples / 3 - done, std::numeric_limits<float>::quiet_NaN());
            if (done <= totalSamples / 2 && totalSamples / 2 < done + n)
                out.setSample (numChannels - 1, totalSamples / 2 - done, std::numeric_limits<float>::infinity());
            expected.makeCopyOf (out);

            chorus.process (juce::dsp::AudioBlock<float> (out));
            processSampleBySample (reference, juce::dsp::AudioBlock<float> (expected));

            // Bit for bit on x86-64; the margin is for processors that fuse multiply-adds
            // differently in the two paths.
            for (int k = 0; k < numChannels; ++k)
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (out.getSample (k, i), expected.getSample (k, i), 1.0e-6f)
                        << "channel " << k << ", sample " << done + i;

            done += n;
        }

        // The states carry on alike too: the next block starts where the reference does.
        for (int k = 0; k < 2; ++k)
        {
            const auto& line = chorus.lines[k];
            const auto& ref = reference.lines[k];
            // Apart from a 1e-9 margin on the filters' integrator states, the two chorus objects
            // must end with exactly equal state.
            EXPECT_EQ (line.writeIndex, ref.writeIndex);
            EXPECT_EQ (line.delaySmoother.state, ref.delaySmoother.state);
            EXPECT_EQ (line.delaySmoother.target, ref.delaySmoother.target);
            EXPECT_EQ (line.dcBlocker.state, ref.dcBlocker.state);
            EXPECT_EQ (line.getSectionTangent(), ref.getSectionTangent());
            for (size_t s = 0; s < line.filters.size(); ++s)
            {
                EXPECT_EQ (line.filters[s].cutoff, ref.filters[s].cutoff);
                EXPECT_EQ (line.filters[s].a1, ref.filters[s].a1);
                EXPECT_EQ (line.filters[s].a3, ref.filters[s].a3);
                EXPECT_NEAR (line.filters[s].ic1eq, ref.filters[s].ic1eq, 1.0e-9);
                EXPECT_NEAR (line.filters[s].ic2eq, ref.filters[s].ic2eq, 1.0e-9);
            }
            EXPECT_EQ (chorus.lfos[k].phase, reference.lfos[k].phase);
            EXPECT_EQ (chorus.chorusLevelSmooth[k].state, reference.chorusLevelSmooth[k].state);
            EXPECT_EQ (line.random.getSeed(), ref.random.getSeed()) << "the same number of dither draws";
        }
    }
}
