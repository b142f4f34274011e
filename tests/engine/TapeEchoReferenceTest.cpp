/*
 * Holds processTapeEcho against referenceTapeEcho, a per-sample loop built here from a cubic tape
 * read, an expanding decoder, an encoder that inverts the decoder by solving a quadratic, and a
 * one-pole feedback low pass. Two processors are prepared with the same seeds, tempo and encoder
 * state. Before each block both run updateParameters, then one goes through the chunked path and
 * one through the reference. The test records the worst sample difference and the error energy
 * relative to the reference output. It also checks the final filter tuning and the head time.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "engine/WavelornAudioProcessor.h"

// The tape echo computes its control values a chunk ahead and runs both tracks together.
// Here it is held against the plain per-sample loop, written out below from the same
// definitions with the scalar library functions: the two must agree to float rounding.
namespace
{
// Distances along the tape in mm. Free-mode time is distance / (speed * 25.4) * 1000 ms with speed
// in inches per second. Example: at 15 IPS, 20.8 / 381 * 1000 ≈ 54.59 ms.
constexpr float tapDistanceMm[4] = { 20.8f, 49.94f, 79.25f, 206.0f };
// In sync mode, with motor speed 100 %, the time reduces to one beat times this multiplier times
// the step factor. At 120 bpm with factor 1 this gives 0.5 s * 0.25 = 125 ms.
constexpr float tapSyncMultiplier[4] = { 0.25f, 0.6667f, 1.0f, 3.0f };
// Indexed by the speed step, which is clamped to 0..4.
constexpr float speedStepFactors[5] = { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f };

// Reads at writeIndex - delaySamples. The position is wrapped by adding length only once, so the
// delay must not exceed length plus writeIndex. Example: writeIndex 10 and delay 2.5 give p = 7.5,
// which reads halfway between samples 7 and 8.
float readTape (const verindal::QX_TapeLine& line, float delaySamples)
{
    auto p = (float) line.writeIndex - delaySamples;
    if (p < 0.0f)
        p += (float) line.length;
    const auto n = (int) p;
    const auto f = p - (float) n;
    // The double modulo maps -1 and indices past the end back into the ring.
    const auto at = [&line] (int index) { return line.buffer[(size_t) ((index % line.length + line.length) % line.length)]; };
    const auto s0 = at (n - 1), s1 = at (n), s2 = at (n + 1), s3 = at (n + 2);
    // This is the four-point cubic Hermite (Catmull-Rom) form; it returns s1 exactly when f is 0.
    return s1 + 0.5f * f * ((s2 - s0) + f * ((2.0f * s0 - 5.0f * s1 + 4.0f * s2 - s3) + f * (3.0f * (s1 - s2) + s3 - s0)));
}

float decode (verindal::QX_OnePole& decoder, float y)
{
    auto& s = decoder.state[0];
    // A one-pole follower of |y| in double, in trapezoidal form. The output is y times the
    // envelope, which expands the signal. Example: with state 0, gain 0.5 and y = 0.4, v = 0.2,
    // the envelope is 0.2, the state becomes 0.4 and the output is 0.08.
    const auto v = (std::abs ((double) y) - s) * decoder.gain;
    const auto envelope = v + s;
    s = envelope + v;
    return (float) ((double) y * envelope);
}

float encode (verindal::QX_OnePole& encoder, float xFloat)
{
    auto& s = encoder.state[0];
    const auto G = encoder.gain;
    const auto x = (double) xFloat;
    const auto b = (1.0 - G) * s;
    auto e = 0.0;
    // Finds e such that e * (G|e| + b) = x, which inverts decode for the same state. For e >= 0
    // this is G e² + b e - x = 0. Example: G = 0.5, s = 0, x = 0.08 gives e = 0.4, the input of
    // the decode example.
    const auto discriminant = b * b + 4.0 * G * x;
    auto candidate = discriminant >= 0.0 ? (std::sqrt (discriminant) - b) / (2.0 * G) : -1.0;
    if (discriminant >= 0.0 && candidate >= 0.0)
        e = candidate;
    else if (const auto negative = b * b - 4.0 * G * x; negative >= 0.0)
    {
        candidate = (b - std::sqrt (negative)) / (2.0 * G);
        e = candidate <= 0.0 ? candidate : 0.0;
    }
    // The same state step as decode, s + 2v, so the encoder's envelope tracks the decoder's.
    s = s + 2.0 * (std::abs (e) - s) * G;
    if (! std::isfinite (s))
        s = 0.0;
    return (float) e;
}

float feedbackLowPass (WavelornDSPState::FeedbackFilter& filter, float x)
{
    const auto v = filter.g * x + filter.state;
    // A trapezoidal one-pole low pass, with the division done in double. Example: g = 1, state 0,
    // x = 1 gives y = 0.5 and state 1.
    const auto y = (float) ((double) v / (1.0 + (double) filter.g));
    filter.state = 2.0f * y - filter.state;
    return y;
}

void referenceTapeEcho (WavelornAudioProcessor& processor, juce::dsp::AudioBlock<float>& work)
{
    auto& e = processor.engine;
    auto* workL = work.getChannelPointer (0);
    auto* workR = work.getChannelPointer (1);
    auto* directL = e.directBuffer.getWritePointer (0);
    auto* directR = e.directBuffer.getWritePointer (1);
    // The tempo is clamped to 1..1000 bpm before it divides anything.
    const auto tempo = juce::jlimit (1.0f, 1000.0f, e.tempoBpm);
    auto& drift = e.driftFilter;

    for (int i = 0; i < (int) work.getNumSamples(); ++i)
    {
        const auto dl = e.directLevelSmooth.process();
        e.stereoModeMix = e.stereoModeSmooth.process();
        const auto inL = workL[i] * dl, inR = workR[i] * dl;
        directL[i] = inL;
        directR[i] = inR;

        const auto rate = e.repeatRateSmooth.process();
        const auto intensity = e.intensitySmooth.process();
        const auto trimmer = e.trimmerSmooth.process();
        // Feedback is zero unless the repeat is on.
        const auto fb = e.repeatOn ? intensity * trimmer : 0.0f;

        // Rounded once from double: the single-precision library tanh may differ in the last
        // bit, and the drift reaches the floored tap delays, where a bit can move a read.
        const auto x = (float) std::tanh ((double) (2.0f * e.driftRandom.nextFloat() - 1.0f));
        const auto v = drift.g * x + drift.state;
        const auto y0 = v * drift.oneOverOnePlusG;
        // A linear estimate y0 sets k = tanh(y0) / y0, which scales g as a saturating one-pole. k
        // is 1 at y0 = 0 to avoid 0 / 0.
        const auto k = y0 != 0.0f ? std::tanh (y0) / y0 : 1.0f;
        const auto y = v / (1.0f + drift.g * k);
        drift.state = 2.0f * y - drift.state;
        const auto depth = e.driftScaleSmooth.process();
        // The drift moves the rate by up to ±2 * depth * y of itself, floored at 0.
        const auto r = juce::jmax (0.0f, rate + 2.0f * depth * y * rate);

        const auto sp = e.syncActive ? tempo / 60.0f * 3.4631733894348145f
                                     : (float) (10.5 * std::pow ((double) r, 1.669851314922144) + 4.5);
        // The step comes from the smoothed rate before drift, so the drift never changes the step.
        const auto speedStep = juce::jlimit (0, 4, juce::roundToInt (e.speedStepRange.convertFrom0to1 (rate)));
        const auto eff = e.motorSpeedSmooth.process() * sp;

        const auto quantiserDb = (sp - 4.5f) * 0.9523809552192688f + 75.0f;
        // Example: at 4.5 IPS the quantiser is 75 dB, 75 / 6.02 rounds to 12, giving 4096 levels.
        // At 15 IPS it is 85 dB, which rounds to 14, giving 16384 levels.
        const auto levels = 1 << juce::jlimit (1, 30, juce::roundToInt (quantiserDb / 6.02f));
        e.saturationL.quantiserLevels = e.saturationR.quantiserLevels = levels;
        const auto brightening = std::exp ((double) eff / 15.0);
        auto& left = e.saturationL;
        // The cutoff rises by exp(eff / 15) above ageCutoff, up to 15 kHz. At eff = 15 the high
        // pass sits at 600 / 16 = 37.5 Hz.
        left.lowPass.setCutoff (juce::jlimit (left.ageCutoff, 15000.0, left.ageCutoff * brightening));
        left.highPass.setCutoff (juce::jlimit (20.0, 600.0, 600.0 / ((double) eff + 1.0)));
        // Only the left filters are tuned; the right copies their tuning, so both sides share
        // coefficients.
        e.saturationR.lowPass.copyTuningFrom (left.lowPass);
        e.saturationR.highPass.copyTuningFrom (left.highPass);

        float gain[4], delay[4];
        for (int tap = 0; tap < 4; ++tap)
        {
            auto timeMs = e.syncActive ? (60000.0f / tempo / 1000.0f) * sp * 25.4f * tapSyncMultiplier[tap] * speedStepFactors[speedStep] / (eff * 25.4f) * 1000.0f
                                       : tapDistanceMm[tap] / (eff * 25.4f) * 1000.0f;
            // A stopped motor makes eff 0, and the division by zero is replaced by the longest
            // delay.
            if (! std::isfinite (timeMs))
                timeMs = (float) e.maxDelay.maximumTimeMs;
            e.headTimeMs[(size_t) tap].store (timeMs); // the ducker's release follows it
            // Example: 54.59 ms at 48 kHz is 2620.3 samples, floored to 2620. The result is kept
            // between 1 and maxDelay.samples.
            auto d = std::floor ((double) timeMs * e.maxDelay.sampleRate * 0.001);
            d = d < 1.0 ? 1.0 : juce::jmin (d, e.maxDelay.samples);
            auto& glide = e.headGlides[tap];
            // The glide rises or falls at its own rate, chosen by comparing the new target with
            // the previous one.
            glide.coef = (float) d > glide.target ? e.glideRiseCoef : e.glideFallCoef;
            glide.target = (float) d;
            glide.current = glide.current + glide.coef * ((float) d - glide.current);
            delay[tap] = glide.current;
            const auto enable = e.headEnableSmooth[tap].process();
            gain[tap] = enable * 0.5f * e.headLevelSmooth[tap].process();
        }

        const auto echoPower = e.echoPowerSmooth.process();
        float h[2][4];
        for (int tap = 0; tap < 4; ++tap)
        {
            h[0][tap] = readTape (e.tapeLineL, delay[tap]);
            h[1][tap] = readTape (e.tapeLineR, delay[tap]);
        }
        // Heads 0..2 follow echo power. The S-on-S tap does not, and on the left it is also scaled
        // by the stereo mix.
        const auto echoL = (h[0][0] * gain[0] + h[0][1] * gain[1] + h[0][2] * gain[2]) * echoPower + h[0][3] * gain[3] * e.stereoModeMix;
        const auto echoR = (h[1][0] * gain[0] + h[1][1] * gain[1] + h[1][2] * gain[2]) * echoPower + h[1][3] * gain[3];

        auto outL = decode (e.companderL.decoder, e.saturationL.processSample (echoL));
        auto outR = decode (e.companderR.decoder, e.saturationR.processSample (echoR));

        // Input plus filtered feedback is soft-clipped to ±2 by 2 tanh(x / 2), then encoded before
        // it is written.
        const auto xL = 2.0f * std::tanh (0.5f * (e.feedbackL * fb + inL));
        const auto xR = 2.0f * std::tanh (0.5f * (e.feedbackR * fb + inR));
        for (auto [tape, sample] : { std::pair { &e.tapeLineL, encode (e.companderL.encoder, xL) },
                                     std::pair { &e.tapeLineR, encode (e.companderR.encoder, xR) } })
        {
            // The write comes after the reads, so a 1-sample delay reads the sample written in the
            // previous iteration.
            tape->buffer[(size_t) tape->writeIndex] = sample;
            tape->writeIndex = (tape->writeIndex + 1) % tape->length;
        }

        // The next feedback is taken from the decoded echo before ducking and volume.
        e.feedbackL = feedbackLowPass (e.feedbackFilterL, outL);
        e.feedbackR = feedbackLowPass (e.feedbackFilterR, outR);

        if (processor.duckingOn)
        {
            // workL[i] still holds the undelayed input here, which serves as the ducker's
            // side-chain.
            outL = e.duckerL.processSidechainSample (workL[i], outL);
            outR = e.duckerR.processSidechainSample (workR[i], outR);
        }

        const auto volume = (float) ((double) e.echoVolumeSmooth.process() * 1.53f);
        workL[i] = outL * volume;
        workR[i] = outR * volume;
    }
}

struct Scenario
{
    const char* name;
    bool sync;
    float mode, duck;
    double encoderStart = 0.0; // the compressor's envelope at the start
};

class TapeEchoReference : public ::testing::TestWithParam<Scenario> {};

TEST_P (TapeEchoReference, ChunkedLoopMatchesThePerSampleLoop)
{
    const auto& scenario = GetParam();
    constexpr double rate = 48000.0;
    constexpr int block = 300; // not a multiple of the chunk

    // Both are prepared alike with equal seeds, so their drift and dither draws match sample by
    // sample.
    WavelornAudioProcessor chunked, reference;
    for (auto* p : { &chunked, &reference })
    {
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
        p->engine.driftRandom.setSeed (11);
        p->engine.saturationL.setDitherSeed (12);
        p->engine.saturationR.setDitherSeed (13);
        p->engine.tempoBpm = 97.0f;
        p->engine.companderL.encoder.state[0] = scenario.encoderStart;
        p->engine.companderR.encoder.state[0] = scenario.encoderStart;
    }

    // Each change goes to both processors, so their smoothers receive the same targets.
    const auto set = [&] (const juce::String& id, float value)
    {
        for (auto* p : { &chunked, &reference })
            for (auto* parameter : p->parameterPointers)
                if (parameter->paramID == id)
                    parameter->setValueNotifyingHost (value);
    };
    set ("SYNC", scenario.sync ? 1.0f : 0.0f);
    set ("EMODE", scenario.mode);
    set ("SOSPOW", 1.0f);
    set ("DUCK", scenario.duck);
    set ("EINT", 0.8f);
    // Repeat mode 1 with intensity 0.8 keeps feedback running through the tape.
    set ("EREPMODE", 1.0f);

    juce::Random random (5);
    juce::AudioBuffer<float> a (2, block), b (2, block);
    double worst = 0.0, errorEnergy = 0.0, signalEnergy = 0.0;

    // 400 blocks of 300 samples are 2.5 s at 48 kHz.
    for (int n = 0; n < 400; ++n)
    {
        // Sweep the controls that move the tape speed and the colour while running.
        if (n % 40 == 0)
        {
            // The motor stays between 30 % and 100 %, so it never stops.
            set ("TSPEED", 0.3f + 0.7f * random.nextFloat());
            set ("ERATE", random.nextFloat());
            set ("AGE", random.nextFloat());
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                a.setSample (ch, i, (n % 10) < 3 ? 0.5f * (random.nextFloat() - 0.5f) : 0.0f);
        b.makeCopyOf (a);

        chunked.updateParameters();
        reference.updateParameters();
        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        chunked.processTapeEcho (blockA);
        referenceTapeEcho (reference, blockB);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const auto difference = (double) a.getSample (ch, i) - b.getSample (ch, i);
                worst = std::max (worst, std::abs (difference));
                errorEnergy += difference * difference;
                signalEnergy += (double) b.getSample (ch, i) * b.getSample (ch, i);
            }
    }

    ASSERT_GT (signalEnergy, 0.1) << "the echo must be heard";
    EXPECT_LT (worst, 1e-4) << scenario.name;
    // The RMS error relative to the reference signal, so the bound does not depend on level.
    EXPECT_LT (std::sqrt (errorEnergy / signalEnergy), 1e-4) << scenario.name;
    // The chunked path must leave the filters tuned as after the last sample, as the reference
    // does.
    EXPECT_NEAR (chunked.engine.saturationL.lowPass.a1, reference.engine.saturationL.lowPass.a1, 1e-12) << "filters end tuned for the last sample";
    // The glide target is in samples; dividing by 48 gives ms at 48 kHz. Example: 2620 samples is
    // 54.58 ms. The 1 ms tolerance covers the flooring.
    EXPECT_NEAR (chunked.engine.headTimeMs[2].load(), reference.engine.headGlides[2].target / 48.0f, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Scenarios, TapeEchoReference,
                          ::testing::Values (Scenario { "free", false, 0.8f, 0.0f },
                                             Scenario { "sync", true, 1.0f, 0.0f },
                                             Scenario { "freeDucked", false, 0.4f, 0.5f },
                                             // Never reached from a cleared state: the roots
                                             // are picked as in the two-root form until it
                                             // settles.
                                             Scenario { "negativeEnvelope", false, 0.8f, 0.0f, -0.05 }),
                          [] (const ::testing::TestParamInfo<Scenario>& each) { return std::string (each.param.name); });
} // namespace
