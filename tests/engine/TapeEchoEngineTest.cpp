#include <gtest/gtest.h>
#include <cmath>

#include "engine/WavelornAudioProcessor.h"

// The tape echo as a host drives it: parameters by ID, blocks through processBlock.
namespace
{
class EngineRig
{
public:
    explicit EngineRig (double rateToUse = 48000.0, int blockToUse = 512, int inputChannels = 2)
        : rate (rateToUse), blockSize (blockToUse), channels (inputChannels)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        prepare();

        // Set after the first preparation, which sends the defaults to the host again.
        // A clean wet path: no tape noise, no direct signal, no reverb, no chorus.
        set ("NOISE", 0.0f);
        set ("DPOWER", 0.0f);
        set ("REVAMT", 0.0f);
        set ("CHPOWER", 0.0f);
        set ("MIX", 1.0f);
    }

    void set (const juce::String& id, float normalised)
    {
        for (auto* parameter : processor.parameterPointers)
            if (parameter->paramID == id)
                return parameter->setValueNotifyingHost (normalised);
        FAIL() << "no parameter " << id;
    }

    void prepare()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        waitForResponses();
    }

    /** The convolution stages swap their responses in on their own threads, then fade them
        in over 200 samples: wait for both, however loaded the machine is. */
    void waitForResponses()
    {
        for (int waited = 0; waited < 30000; waited += 10)
        {
            if (processor.engine.inputConvolution.hasResponsesInPlace() && processor.engine.reverbConvolution.hasResponsesInPlace())
                break;
            juce::Thread::sleep (10);
        }

        run (silence (0.02));
    }

    /** Runs the input through in host blocks; returns the output (2 channels). */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int position = 0; position < input.getNumSamples(); position += blockSize)
        {
            const auto n = juce::jmin (blockSize, input.getNumSamples() - position);
            block.setSize (2, n, false, false, true);
            block.clear();
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), position, n);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, position, block, ch, 0, n);
        }

        return output;
    }

    juce::AudioBuffer<float> silence (double seconds) const
    {
        juce::AudioBuffer<float> buffer (channels, (int) (seconds * rate));
        buffer.clear();
        return buffer;
    }

    juce::AudioBuffer<float> impulse (double seconds, float level = 0.5f) const
    {
        auto buffer = silence (seconds);
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, 0, level);
        return buffer;
    }

    double rate;
    int blockSize, channels;
    WavelornAudioProcessor processor;
};

int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int from = 0)
{
    int best = from;
    for (int i = from; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

double energy (const juce::AudioBuffer<float>& buffer, int channel)
{
    double sum = 0.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return sum;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

/** Where the coloured input itself peaks: the reference for echo delays. */
int directPeak (EngineRig& rig)
{
    auto* echoPower = rig.processor.getParameterAt (WavelornAudioProcessor::echoPowerIndex);
    const auto echoWasOn = echoPower->getValue();
    rig.set ("DPOWER", 1.0f);
    rig.set ("EPOWER", 0.0f);
    const auto out = rig.run (rig.impulse (0.2));
    rig.set ("DPOWER", 0.0f);
    rig.set ("EPOWER", echoWasOn);
    return peakIndex (out, 1);
}

struct TimingCase
{
    const char* what;
    bool sync;
    float repeatRate, motorSpeed;
    int tap;               // 0..2 heads, 3 the S-on-S tap
    float expectedMs, toleranceMs;
};

// Free mode drifts slowly (a few % in speed at the least drift, Age 100 %); synced taps do not drift, but a glide
// moving in single precision settles a little short of a long delay (its last steps fall
// below the float resolution of the position), about 0.1 % early.
const TimingCase timingCases[] = {
    { "head 1 at 15 IPS",     false, 1.0f, 1.0f, 0, 54.6f,   2.5f },
    { "head 2 at 15 IPS",     false, 1.0f, 1.0f, 1, 131.1f,  6.0f },
    { "head 3 at 15 IPS",     false, 1.0f, 1.0f, 2, 208.0f,  9.0f },
    { "S on S at 15 IPS",     false, 1.0f, 1.0f, 3, 540.7f,  22.0f },
    { "head 3 at 4.5 IPS",    false, 0.0f, 1.0f, 2, 693.3f,  14.0f },
    { "head 1 synced 120",    true,  0.5f, 1.0f, 0, 125.0f,  0.1f },
    { "head 2 synced 120",    true,  0.5f, 1.0f, 1, 333.35f, 0.1f },
    { "head 3 synced 120",    true,  0.5f, 1.0f, 2, 500.0f,  0.1f },
    { "S on S synced 120",    true,  0.5f, 1.0f, 3, 1500.0f, 0.1f },
    { "head 3 synced, step 0", true, 0.0f, 1.0f, 2, 2000.0f, 0.1f },
};
} // namespace

TEST (TapeEchoEngine, EachTapEchoesAfterItsHeadTime)
{
    for (const auto& c : timingCases)
    {
        SCOPED_TRACE (c.what);
        EngineRig rig;
        rig.set ("EREPMODE", 0.0f); // one echo per tap
        rig.set ("SYNC", c.sync ? 1.0f : 0.0f);
        rig.set ("ERATE", c.repeatRate);
        rig.set ("TSPEED", c.motorSpeed);
        rig.set ("EMODE", c.tap < 3 ? (float) c.tap / 5.0f : 0.0f);
        rig.set ("SOSPOW", c.tap == 3 ? 1.0f : 0.0f);
        rig.set ("EPOWER", c.tap == 3 ? 0.0f : 1.0f);  // the S-on-S tap alone
        rig.set ("STMODE", 1.0f);
        rig.set ("AGE", 1.0f); // the least drift

        const auto reference = directPeak (rig);
        rig.run (rig.silence (12.0)); // the glides settle on the new delays

        EXPECT_NEAR (rig.processor.headTimeMs[(size_t) c.tap].load(), c.expectedMs, c.toleranceMs);

        const auto out = rig.run (rig.impulse (c.expectedMs * 0.001 + 0.3));
        const auto echoMs = (double) (peakIndex (out, 1, 2) - reference) * 1000.0 / rig.rate;
        EXPECT_NEAR (echoMs, c.expectedMs, c.toleranceMs + 0.0015 * c.expectedMs);
    }
}

TEST (TapeEchoEngine, SyncedMotorSpeedShowsTempoAndSpeedStep)
{
    EngineRig rig;
    rig.set ("SYNC", 1.0f);
    rig.set ("ERATE", 0.5f);
    rig.run (rig.silence (0.5));

    EXPECT_EQ (rig.processor.speedStepIndex.load(), 2);
    EXPECT_NEAR (rig.processor.motorSpeedDisplay.load(), 120.0f, 0.01f);
    EXPECT_TRUE (rig.processor.getParameterAt (WavelornAudioProcessor::motorSpeedIndex)->getText (0.0f, 0).endsWith (" BPM"));
}

TEST (TapeEchoEngine, StoppedMotorHoldsTheLongTapAtTheTapeLength)
{
    EngineRig rig;
    rig.set ("TSPEED", 0.0f);
    rig.set ("ERATE", 0.0f);
    rig.set ("SOSPOW", 1.0f);
    const auto out = rig.run (rig.impulse (1.0));

    EXPECT_TRUE (allFinite (out));
    // 0.1 motor factor at 4.5 IPS: the long tap would be about 18 s; its read is held at 15 s.
    EXPECT_NEAR (rig.processor.headTimeMs[3].load(), 18024.0f, 200.0f);
    for (size_t tap = 0; tap < 4; ++tap)
        EXPECT_TRUE (std::isfinite (rig.processor.headTimeMs[tap].load()));
}

TEST (TapeEchoEngine, DuckingReleasesOverTheLongestActiveHeadsTimeInEveryEchoMode)
{
    // Synced at 120 bpm, speed step 2, motor 100 %: heads at 125, 333.35 and 500 ms, the
    // S-on-S tap at 1500 ms, without drift. The release follows the longest head the mode
    // plays; the S-on-S tap, played or not, never sets it.
    struct Case
    {
        int mode;
        bool sos;
        float releaseMs;
    };
    const Case cases[] = {
        { 0, false, 125.0f },  { 1, false, 333.35f }, { 2, false, 500.0f },
        { 3, false, 333.35f }, { 4, false, 500.0f },  { 5, false, 500.0f },
        { 0, true, 125.0f },   { 1, true, 333.35f },  { 2, true, 500.0f },
        { 3, true, 333.35f },  { 4, true, 500.0f },   { 5, true, 500.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mode ") + juce::String (c.mode) + (c.sos ? ", S on S" : ""));
        EngineRig rig;
        rig.set ("SYNC", 1.0f);
        rig.set ("ERATE", 0.5f);
        rig.set ("TSPEED", 1.0f);
        rig.set ("EMODE", (float) c.mode / 5.0f);
        rig.set ("SOSPOW", c.sos ? 1.0f : 0.0f);
        rig.set ("DUCK", 0.5f);
        rig.run (rig.silence (0.02)); // the engine computes the head times of these settings

        // The release is set from the times the engine computed in the block before.
        rig.set ("DUCK", 0.6f);
        rig.run (rig.silence (0.01));

        for (const auto* ducker : { &rig.processor.engine.duckerL, &rig.processor.engine.duckerR })
        {
            EXPECT_NEAR (ducker->releaseMs, c.releaseMs, 0.01f);
            const auto coefficient = std::exp (-1.0 / ((double) c.releaseMs * ducker->detector.sampleRate * 0.001));
            EXPECT_NEAR (ducker->detector.releaseCoef, coefficient, 1.0e-7);
        }
    }
}

TEST (TapeEchoEngine, StereoModesRouteEchoAndReverbToTheirSides)
{
    struct Case
    {
        const char* what;
        int inputChannels;
        float stereoMode;
        bool reverb;         // reverb only (echo off), else echo only
        double minLeftToRight, maxLeftToRight;
    };

    // Energy ratios: in "Original" the echo sits right and the reverb left, each with 1.6 %
    // (-36 dB) on the other side; in "Full" both sides carry their own.
    const Case cases[] = {
        { "Full, echo",          2, 1.0f, false, 0.5,  2.0 },
        { "Original, echo",      2, 0.0f, false, 0.0,  1.0e-3 },
        { "Full, reverb",        2, 1.0f, true,  0.5,  2.0 },
        { "Original, reverb",    2, 0.0f, true,  1.0e3, 1.0e12 },
        { "Original, mono echo", 1, 0.0f, false, 0.5,  2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineRig rig (48000.0, 512, c.inputChannels);
        rig.set ("STMODE", c.stereoMode);
        rig.set ("EMODE", 0.0f);
        rig.set ("EPOWER", c.reverb ? 0.0f : 1.0f);
        rig.set ("REVAMT", c.reverb ? 1.0f : 0.0f);
        rig.set ("REVLVL", 1.0f);
        rig.run (rig.silence (3.0));

        const auto out = rig.run (rig.impulse (1.5));
        const auto left = energy (out, 0), right = energy (out, 1);
        EXPECT_GT (left + right, 1.0e-6);
        EXPECT_GE (left / right, c.minLeftToRight);
        EXPECT_LE (left / right, c.maxLeftToRight);
    }
}

TEST (TapeEchoEngine, OutputNeverExceedsTheOutputGain)
{
    EngineRig rig;
    rig.set ("IGAIN", 1.0f);   // +24 dB
    rig.set ("OGAIN", 0.375f); // -6 dB
    rig.set ("DPOWER", 1.0f);
    rig.set ("DLEVEL", 1.0f);
    rig.set ("EINT", 1.0f);
    rig.set ("EREPMODE", 1.0f);
    rig.set ("CHPOWER", 1.0f);
    rig.set ("REVAMT", 1.0f);

    juce::AudioBuffer<float> loud (2, 96000);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample (ch, i, 4.0f * (random.nextFloat() * 2.0f - 1.0f));

    rig.run (rig.silence (0.5)); // Power and Mix fade in from the dry signal after preparation
    const auto out = rig.run (loud);
    const auto limit = std::pow (10.0f, -6.0f / 20.0f);
    // The Mix smoother settles within float resolution of "all wet": a trace of the loud
    // dry input may remain (below -70 dB), nothing more.
    EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), limit * 1.001f);
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), limit * 0.5f);
}

TEST (TapeEchoEngine, NonFiniteInputDoesNotSilenceTheEcho)
{
    EngineRig rig;
    rig.set ("EMODE", 0.0f);

    auto poisoned = rig.impulse (0.1);
    poisoned.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    poisoned.setSample (1, 20, std::numeric_limits<float>::infinity());
    rig.run (poisoned);

    const auto out = rig.run (rig.impulse (1.0));
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (energy (out, 1), 1.0e-6);
}

TEST (TapeEchoEngine, HqReportsTheOversamplerLatencyAndStaysFinite)
{
    EngineRig rig (48000.0, 256);
    rig.set ("HQ", 1.0f);
    rig.set ("CHPOWER", 1.0f);
    rig.set ("REVAMT", 0.5f);
    const auto out = rig.run (rig.impulse (1.0));

    EXPECT_TRUE (rig.processor.hqActive);
    EXPECT_EQ (rig.processor.getLatencySamples(), juce::roundToInt (rig.processor.oversampler->getLatencyInSamples()));
    EXPECT_GT (rig.processor.getLatencySamples(), 0);
    EXPECT_TRUE (allFinite (out));

    rig.set ("HQ", 0.0f);
    rig.run (rig.silence (0.1));
    EXPECT_EQ (rig.processor.getLatencySamples(), 0);
}

TEST (TapeEchoEngine, SwitchingHqOffWithLongDelaysKeepsEveryReadOnTheTape)
{
    // At twice the rate the taps glide towards delays longer than the tape at the host rate.
    EngineRig rig (48000.0, 512);
    rig.set ("TSPEED", 0.0f);
    rig.set ("ERATE", 0.0f);
    rig.set ("SOSPOW", 1.0f);
    rig.set ("HQ", 1.0f);
    rig.run (rig.impulse (3.0));

    rig.set ("HQ", 0.0f);
    const auto out = rig.run (rig.impulse (1.0));
    EXPECT_FALSE (rig.processor.hqActive);
    EXPECT_TRUE (allFinite (out));
}

TEST (TapeEchoEngine, RandomParameterSweepStaysFiniteAtEveryRateAndBlockSize)
{
    struct Case { double rate; int maxBlock; };
    const Case cases[] = { { 44100.0, 4096 }, { 48000.0, 7 }, { 48000.0, 333 }, { 96000.0, 512 } };
    juce::Random random (2024);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EngineRig rig (c.rate, c.maxBlock);

        juce::AudioBuffer<float> block (2, c.maxBlock);
        juce::MidiBuffer midi;
        const auto totalSamples = (int) (c.rate * 1.5);

        for (int done = 0; done < totalSamples;)
        {
            const auto n = 1 + random.nextInt (c.maxBlock);
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            // Everything but HQ moves at random; HQ switches now and then (each switch
            // re-prepares the whole engine inside the block).
            auto* parameter = rig.processor.parameterPointers[(size_t) (1 + random.nextInt (27))];
            if (random.nextInt ((int) (c.rate * 0.5 / c.maxBlock) + 1) == 0)
                parameter = rig.processor.parameterPointers[WavelornAudioProcessor::hqIndex];
            parameter->setValueNotifyingHost (random.nextFloat());

            rig.processor.processBlock (block, midi);
            ASSERT_TRUE (allFinite (block)) << "after " << done << " samples";
            done += n;
        }
    }
}
