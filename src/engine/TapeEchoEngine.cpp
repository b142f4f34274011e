// The tape-echo engine of WavelornAudioProcessor: preparation, the parameter mapping and
// the per-block signal chain, the last in the order the signal takes: processEngine, the
// tape echo's per-sample loop (processTapeEcho and its pieces) and processEchoOutput. The
// processor's shell, state and block framing live in WavelornAudioProcessor.cpp.
#include "engine/WavelornAudioProcessor.h"

#include <cmath>
#include <limits>

#include <juce_cryptography/juce_cryptography.h>

#include "dsp/RandomDraws.h"
#include "dsp/SSE2.h"
#include "dsp/VectorMath.h"

#include "embedded/inputImpulseResponse.h"
#include "embedded/reverbImpulseResponse.h"

namespace
{
// Tape geometry: each playback head sits at a fixed distance behind the record point.
constexpr float tapDistanceMm[4] = { 20.8f, 49.94f, 79.25f, 206.0f };
// Tempo-sync multipliers of the taps (head 2 is 0.6667, not 2/3).
constexpr float tapSyncMultiplier[4] = { 0.25f, 0.6667f, 1.0f, 3.0f };
// Note-length factor of the synced tap times, by speed step.
constexpr float speedStepFactors[5] = { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f };

// Tap levels in dB: rows head 1, head 2, head 3, S on S; columns the six echo modes.
constexpr float headLevelsDb[4][6] = {
    { -1.0f, -1.0f, -1.0f, -5.6f, -5.6f, -8.8f },
    { -1.1f, -1.1f, -1.1f, -4.4f, -6.1f, -9.0f },
    { -1.1f, -1.1f, -1.1f, -4.4f, -6.6f, -9.0f },
    { -1.2f, -1.2f, -1.2f, -4.0f, -4.5f, -8.7f },
};

// Which heads each echo mode enables (the S-on-S tap follows its own switch).
constexpr bool headEnabled[3][6] = {
    { true,  false, false, true,  false, true },
    { false, true,  false, true,  true,  true },
    { false, false, true,  false, true,  true },
};

const float inputAttenuation = std::pow (10.0f, -1.2f);
const float outputDrive = std::pow (10.0f, 1.15f);
constexpr float directToReverbSend = 0.26f;
constexpr float originalCrossFeed = 0.016f;
constexpr float echoVolumeScale = 1.53f;
constexpr float companderPeriodSeconds = 1.3823007345199585f;
constexpr float saturationDriveAfterPrepare = 0.996004045009613f;

// Host tempi outside this range are held to it in Sync: the tape speed, the synced tap
// times and the quantiser resolution stay finite and in range for any host.
constexpr float minimumSyncTempo = 1.0f, maximumSyncTempo = 1000.0f;

float smoothingCoefficient (float periodSeconds, double rate)
{
    return std::exp (-6.2831855f / (periodSeconds * (float) rate));
}

void prepareSmoother (verindal::QX_Smoother& smoother, float coef)
{
    smoother.setCoefficient (coef);
    smoother.state = 0.0f;
}

void setTarget (verindal::QX_Smoother& smoother, float target)
{
    if (smoother.target != target)
        smoother.target = target;
}

float gainFromDecibels (float dB)
{
    return dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
}

float glideCoefficient (float seconds, float logResidual, double rate)
{
    return 1.0f - std::exp (1.0f / (seconds / logResidual * (float) rate));
}

template <typename Value>
void resetIfNotFinite (Value& value)
{
    if (! std::isfinite (value))
        value = Value (0);
}
} // namespace

//==============================================================================
WavelornDSPState::WavelornDSPState()
{
    static constexpr const char* divisions[4][5] = {
        { "1/4",  "1/8",  "1/16", "1/32", "1/64" },
        { "1/1T", "1/2T", "1/4T", "1/8T", "1/16T" },
        { "1/1",  "1/2",  "1/4",  "1/8",  "1/16" },
        { "2/1d", "1/1d", "1/2d", "1/4d", "1/8d" },
    };

    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            noteDivisionNames[row][column] = divisions[row][column];
}

//==============================================================================
void WavelornAudioProcessor::copyBlockToBuffer (juce::AudioBuffer<float>& buffer, const juce::dsp::AudioBlock<float>& block)
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();
    buffer.setSize (numChannels, numChannels > 0 ? numSamples : 0, false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, block.getChannelPointer ((size_t) channel), numSamples);
}

void WavelornAudioProcessor::prepareEngine (double rate, int engineBlockSize)
{
    auto& e = engine;
    const auto hostRate = hqActive ? currentSampleRate : rate;
    const auto c = smoothingCoefficient (0.010000001f, rate);
    const auto cHost = smoothingCoefficient (0.010000001f, hostRate);

    // 1. The dry path, and the noise players at the host rate.
    const auto dryDelayLength = (int) (10.0 * rate * 0.001);
    dryDelayL.prepare (rate, dryDelayLength);
    originalNoisePlayer.hostSampleRate = hostRate;
    fullNoisePlayer.hostSampleRate = hostRate;
    dryDelayR.prepare (rate, dryDelayLength);

    // 2-4. Delay bounds and scratch buffers.
    e.maxDelay.sampleRate = rate;
    e.maxDelay.samples = std::floor (e.maxDelay.maximumTimeMs * rate * 0.001);
    e.speedStepRange = juce::NormalisableRange<float> (0.0f, 4.0f);

    for (auto* buffer : { &e.directBuffer, &e.chorusBuffer, &e.reverbBuffer })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != engineBlockSize)
            buffer->setSize (2, engineBlockSize);

    // 5-6. The two tape tracks with their playback colour, compander, feedback and ducker.
    const auto prepareTrack = [&] (verindal::QX_TapeLine& tape, verindal::QX_SaturationStage& saturation,
                                   verindal::QX_Compander& compander, WavelornDSPState::FeedbackFilter& feedbackFilter,
                                   verindal::QX_EasyComp& ducker)
    {
        tape.sampleRate = rate;
        tape.length = (int) (e.maxDelay.maximumTimeMs * rate * 0.001);
        tape.buffer.assign ((size_t) tape.length, 0.0f);
        tape.writeIndex = 0;

        saturation.prepare (rate);

        compander.sampleRate = rate;
        for (auto* onePole : { &compander.encoder, &compander.decoder })
        {
            onePole->period = companderPeriodSeconds;
            onePole->prepare (rate);
        }

        feedbackFilter.g = 0.4f;
        resetIfNotFinite (feedbackFilter.state);
        ducker.prepareAsDucker (rate);
    };

    prepareTrack (e.tapeLineL, e.saturationL, e.companderL, e.feedbackFilterL, e.duckerL);
    prepareTrack (e.tapeLineR, e.saturationR, e.companderR, e.feedbackFilterR, e.duckerR);
    resetIfNotFinite (e.feedbackL);
    resetIfNotFinite (e.feedbackR);

    // 7. Engine smoothers restart from 0 towards their targets.
    for (auto* smoother : { &e.motorSpeedSmooth, &e.intensitySmooth, &e.trimmerSmooth, &e.repeatRateSmooth,
                            &e.driftScaleSmooth, &e.headEnableSmooth[0], &e.headEnableSmooth[1],
                            &e.headEnableSmooth[2], &e.headEnableSmooth[3], &e.echoPowerSmooth,
                            &e.echoVolumeSmooth, &e.chorusSendSmooth, &e.reverbAmountSmooth, &e.stereoModeSmooth,
                            &e.directLevelSmooth, &e.directPowerSmooth, &e.reverbLevelSmooth,
                            &e.headLevelSmooth[0], &e.headLevelSmooth[1], &e.headLevelSmooth[2],
                            &e.headLevelSmooth[3] })
        prepareSmoother (*smoother, c);

    // 8. Glides keep their positions (unless poisoned) but retime for the new rate.
    for (auto& glide : e.headGlides)
    {
        glide.sampleRate = rate;
        glide.riseSeconds = 2.02f;
        glide.fallSeconds = 1.07f;
        glide.logResidual = -1.9661129713058472f;
        resetIfNotFinite (glide.current);
        resetIfNotFinite (glide.target);

        // A glide that ran on a longer tape (HQ switched off) would read before its start.
        glide.current = juce::jlimit (0.0f, (float) e.maxDelay.samples, glide.current);
        glide.target = juce::jlimit (0.0f, (float) e.maxDelay.samples, glide.target);
    }

    e.glideRiseCoef = glideCoefficient (e.headGlides[0].riseSeconds, e.headGlides[0].logResidual, rate);
    e.glideFallCoef = glideCoefficient (e.headGlides[0].fallSeconds, e.headGlides[0].logResidual, rate);

    // 9. Drift filter at 1 Hz.
    const auto driftG = std::tan (juce::MathConstants<double>::pi / rate);
    e.driftFilter.sampleRate = rate;
    e.driftFilter.g = (float) driftG;
    e.driftFilter.oneOverOnePlusG = (float) (1.0 / (1.0 + driftG));
    resetIfNotFinite (e.driftFilter.state);

    // 10. Chorus: both BBD lines, their LFOs and the chorus's own smoothers.
    e.chorus.prepare (rate);
    for (int channel = 0; channel < 2; ++channel)
    {
        prepareSmoother (e.chorus.chorusPowerSmooth[channel], c);
        prepareSmoother (e.chorus.chorusLevelSmooth[channel], c);
    }

    // 11-12. The two convolution stages, named by the MD5 of their embedded responses.
    //        The digests never change: they are worked out once, by the first preparation
    //        (prepareToPlay), not again inside the audio callback that switches HQ.
    const auto prepareConvolution = [&] (verindal::QX_Convolution& convolution, const char* data, size_t size,
                                         const juce::String& name)
    {
        convolution.prepareToPlay (rate, engineBlockSize);
        convolution.normalise = true;
        convolution.setDecay (1.0);
        convolution.loadImpulseResponse (data, size, name);
    };
    const auto md5Name = [] (const char* data, size_t size) { return juce::MD5 (data, size).toHexString(); };
    static const auto inputResponseName = md5Name (wavelorn::resources::inputImpulseResponse,
                                                   wavelorn::resources::inputImpulseResponseSize());
    static const auto reverbResponseName = md5Name (wavelorn::resources::reverbImpulseResponse,
                                                    wavelorn::resources::reverbImpulseResponseSize());

    prepareConvolution (e.inputConvolution, wavelorn::resources::inputImpulseResponse,
                        wavelorn::resources::inputImpulseResponseSize(), inputResponseName);
    prepareConvolution (e.reverbConvolution, wavelorn::resources::reverbImpulseResponse,
                        wavelorn::resources::reverbImpulseResponseSize(), reverbResponseName);

    // 13. Tone networks keep the pot positions of the last mapping.
    e.toneNetworkL.prepare (rate);
    e.toneNetworkR.prepare (rate);

    // 14. The input meter.
    e.inputFollower.sampleRate = rate;
    e.inputFollower.state = 0.0f;
    e.inputFollower.attackCoef = (float) std::exp (-1.0 / (8.0 * rate * 0.001));
    e.inputFollower.releaseCoef = (float) std::exp (-1.0 / (150.0 * rate * 0.001));
    e.inputLevel.store (0.0f, std::memory_order_relaxed);

    // 15. Until the next mapping: a nearly clean saturation and the middle drift depth.
    e.saturationL.drive = saturationDriveAfterPrepare;
    e.saturationR.drive = saturationDriveAfterPrepare;
    e.driftScaleSmooth.target = 1.0f;

    // 16. The final mix runs at the host rate.
    prepareSmoother (powerSmooth, cHost);
    prepareSmoother (mixSmooth, smoothingCoefficient (0.030000001f, hostRate));
}

//==============================================================================
void WavelornAudioProcessor::updateParameters()
{
    auto& e = engine;
    const auto value = [this] (int index) { return getParameterAt (index)->getValue(); };
    const auto isOn = [&] (int index) { return value (index) >= 0.5f; };
    const auto zeroOne = [&] (int index) { return isOn (index) ? 1.0f : 0.0f; };

    if (const bool hq = isOn (hqIndex); hq != hqActive)
    {
        hqActive = hq;
        oversampler->reset();
        const auto factor = hq ? 2 : 1;
        prepareEngine (currentSampleRate * factor, currentBlockSize * factor);
    }

    // Taken down before the parameters are read, so that a change landing during the
    // mapping raises it again and is mapped in the next block.
    if (! parametersChanged.exchange (false, std::memory_order_relaxed))
        return;

    inputGain = gainFromDecibels (getParameterAt (inputGainIndex)->getRealValue());
    outputGain = gainFromDecibels (getParameterAt (outputGainIndex)->getRealValue());
    setTarget (powerSmooth, value (powerIndex) > 0.5f ? 1.0f : 0.0f);

    const auto sync = isOn (syncIndex);
    syncOn.store (sync, std::memory_order_relaxed);
    e.syncActive = sync;

    const auto age = (double) value (ageIndex);
    const auto ageCutoff = (double) (float) (9000.0 * std::pow (age, 2.877143252214467) + 1000.0);
    e.saturationL.ageCutoff = ageCutoff;
    e.saturationR.ageCutoff = ageCutoff;

    const auto motor = (float) (0.8999999985098839 * std::pow ((double) value (motorSpeedIndex), 1.1699250044281222)
                                + 0.10000000149011612);
    setTarget (e.motorSpeedSmooth, juce::jlimit (0.01f, 1.0f, motor));
    setTarget (e.trimmerSmooth, 2.0f * value (trimmerIndex));
    setTarget (e.directPowerSmooth, zeroOne (directPowerIndex));

    e.echoOn = isOn (echoPowerIndex);
    setTarget (e.echoPowerSmooth, zeroOne (echoPowerIndex));
    e.sosOn = isOn (sosPowerIndex);

    // Tap enables and levels from the echo mode.
    const auto mode = getParameterAt (echoModeIndex)->getIntValue();
    for (int head = 0; head < 3; ++head)
        setTarget (e.headEnableSmooth[head], juce::isPositiveAndBelow (mode, 6) && headEnabled[head][mode] ? 1.0f : 0.0f);
    setTarget (e.headEnableSmooth[3], zeroOne (sosPowerIndex));

    const auto column = juce::jlimit (0, 5, mode);
    const auto adjustDb = e.echoOn && e.sosOn ? -3.0 : 0.0;
    for (int tap = 0; tap < 4; ++tap)
    {
        const auto dB = (double) headLevelsDb[tap][column] + adjustDb;
        setTarget (e.headLevelSmooth[tap], dB > -100.0 ? (float) std::pow (10.0, dB / 20.0) : 0.0f);
    }
    e.echoMode.store (mode, std::memory_order_relaxed);

    const auto chorusOn = zeroOne (chorusPowerIndex);
    setTarget (e.chorusSendSmooth, chorusOn);
    setTarget (e.chorus.chorusPowerSmooth[0], chorusOn);
    setTarget (e.chorus.chorusPowerSmooth[1], chorusOn);

    setTarget (e.stereoModeSmooth, zeroOne (stereoModeIndex));
    e.repeatOn = isOn (echoRepeatModeIndex);
    setTarget (e.directLevelSmooth, value (directLevelIndex));
    setTarget (e.repeatRateSmooth, value (echoRateIndex));
    setTarget (e.intensitySmooth, 1.4f * value (echoIntensityIndex));
    setTarget (e.echoVolumeSmooth, value (echoVolumeIndex));

    const auto chorusRate = (float) (2.999999910593033 * std::pow ((double) value (chorusRateIndex), 1.3340009232135484)
                                     + 0.33000001311302185);
    e.chorus.setRate (chorusRate);

    const auto chorusLevel = 2.645000457763672f * std::pow (1.3780717849731445f, value (chorusLevelIndex)) - 2.645000457763672f;
    setTarget (e.chorus.chorusLevelSmooth[0], chorusLevel);
    setTarget (e.chorus.chorusLevelSmooth[1], chorusLevel);

    setTarget (e.reverbAmountSmooth, value (reverbAmountIndex));
    setTarget (e.reverbLevelSmooth, 0.10166477411985397f * std::pow (10.836248397827148f, value (reverbLevelIndex))
                                        - 0.10166477411985397f);

    const auto bass = (double) value (bassIndex), treble = (double) value (trebleIndex);
    for (auto* network : { &e.toneNetworkL, &e.toneNetworkR })
    {
        network->setBassPosition (bass);
        network->setTreblePosition (treble);
    }

    const auto twiceAge = 2.0f * (float) age;
    const auto drive = twiceAge >= 0.1f ? 0.998f * juce::jmin (twiceAge, 1.0f) : 0.0998000055551529f;
    e.saturationL.drive = drive;
    e.saturationR.drive = drive;
    setTarget (e.driftScaleSmooth, 1.5f - (float) age);

    // Ducking: released over the longest active head's time, as the engine last computed it.
    const auto duck = value (duckIndex);
    duckingOn = duck > 0.001f;
    const auto longestHead = mode == 2 || mode == 4 || mode == 5 ? 2 : (mode == 1 || mode == 3 ? 1 : (mode == 0 ? 0 : -1));
    const auto releaseMs = juce::jmax (1.0f, longestHead >= 0 ? e.headTimeMs[(size_t) longestHead].load (std::memory_order_relaxed) : 0.0f);

    for (auto* ducker : { &e.duckerL, &e.duckerR })
    {
        ducker->threshold = -60.0f * duck;
        ducker->releaseMs = releaseMs;
        ducker->detector.releaseCoef = (float) std::exp (-1.0 / ((double) releaseMs * ducker->detector.sampleRate * 0.001));
    }

    setTarget (mixSmooth, value (mixIndex));
}

//==============================================================================
void WavelornAudioProcessor::processEngine (juce::dsp::ProcessContextReplacing<float> context)
{
    const juce::ScopedNoDenormals noDenormals;

    setLatencySamples (hqActive ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0);

    auto hostBlock = context.getOutputBlock();

    // One non-finite input sample would otherwise poison the tape, the compander and the
    // filters for as long as the instance lives.
    for (size_t channel = 0; channel < hostBlock.getNumChannels(); ++channel)
    {
        auto* samples = hostBlock.getChannelPointer (channel);
        for (size_t i = 0; i < hostBlock.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
    auto workBlock = hqActive ? oversampler->processSamplesUp (context.getInputBlock())
                                    .getSubsetChannelBlock (0, hostBlock.getNumChannels())
                              : hostBlock;

    workBlock.multiplyBy (inputAttenuation);
    workBlock.multiplyBy (inputGain);

    engine.inputConvolution.process (workBlock);
    copyBlockToBuffer (engine.reverbBuffer, workBlock);
    copyBlockToBuffer (engine.chorusBuffer, workBlock);

    processTapeEcho (workBlock);
    processEchoOutput (workBlock);

    if (hqActive)
        oversampler->processSamplesDown (hostBlock);
}

//==============================================================================
// The tape echo's per-sample loop (the numbers in the comments are its steps), run a
// chunk of up to 64 samples at a time. Each chunk goes through four pieces, in this
// order, and the file follows them:
//
//   piece                steps                   works out
//   -------------------  ----------------------  ------------------------------------------
//   planControls         1, 5, 6 (input), 7,     the smoothed controls, feedback, tap gains
//                        10 (motor), 15, 17, 25  and echo volume; the drift's random input
//   TapeDrift::step      6-7                     the drift filter: the drifted repeat rate
//   planSpeedAndTaps     8-14                    tape speed, playback colour tuning,
//                                                quantiser and dither, tap times and glides
//   runTape              2-4, 16-25              the audio: direct level, meter, heads,
//                                                colour, compander, tape, feedback,
//                                                ducking, echo volume
//
// processEchoOutput then runs on the whole block. The three planning pieces depend on the
// controls, the drift and the motor, never on the audio: a chunk's plan (TapeEchoPlan)
// is ready before its audio runs, so their transcendental calls run as vectors and
// resting smoothers cost nothing. The drift filter is a chain from sample to sample that
// nothing in the audio waits for: the next chunk's drift steps run inside the current
// chunk's compander loop, whose own chain leaves the core idle, and its plan is finished
// after that chunk's audio.
namespace
{
/** A chunk's plan: everything its audio reads that follows the controls, the drift and
    the motor but not the audio, per sample. */
struct TapeEchoPlan
{
    static constexpr int maxSamples = 64;

    int count = 0;
    float directLevel[maxSamples], stereoMix[maxSamples], feedback[maxSamples];
    alignas (16) float tapDelay[maxSamples][4]; // the four heads of each sample side by side
    float tapGain[4][maxSamples];
    float echoPower[maxSamples], volume[maxSamples];
    float ditherL[maxSamples], ditherR[maxSamples];
    int quantiserLevels[maxSamples];
    double lowPass[3][maxSamples], highPass[3][maxSamples]; // a1..a3 of the playback colour
};

/** A chunk's drift while its plan is half-way: what planControls leaves for the drift
    filter (the random input, the repeat rate and depth) and for planSpeedAndTaps (the
    motor), and the repeat rate that the filter moves. */
struct TapeDrift
{
    static constexpr int maxSamples = TapeEchoPlan::maxSamples;

    int count = 0;
    float repeatRate[maxSamples], depth[maxSamples], motor[maxSamples], input[maxSamples];
    double driftedRate[maxSamples];
    float flatDenominator = 1.0f;
    bool seriesIsFlat = false;

    /** Whether the filter's saturating denominator is one value wherever the state
        usually is (its g is fixed by the rate). */
    void findFlatDenominator (const WavelornDSPState::DriftFilter& filter) noexcept;

    /** Steps 6-7 on sample i: the drift filter, and the repeat rate it moves. The samples
        of a chunk go in order, after the previous chunk's. */
    void step (WavelornDSPState::DriftFilter& filter, int i) noexcept;
};

/** What the tape echo shows: its last sample's head times, speed step and motor speed. */
struct TapeEchoDisplay
{
    float headTimes[4] {};
    int speedStep = 0;
    float motorSpeed = 0.0f;
};

void planControls (WavelornDSPState& e, TapeEchoPlan& c, TapeDrift& drift, int count) noexcept;
void planSpeedAndTaps (WavelornDSPState& e, TapeEchoPlan& c, const TapeDrift& drift, TapeEchoDisplay& display) noexcept;
void runTape (WavelornDSPState& e, bool duck, const TapeEchoPlan& c, TapeDrift* nextDrift, float* workL, float* workR,
              int offset) noexcept;
} // namespace

void WavelornAudioProcessor::processTapeEcho (juce::dsp::AudioBlock<float>& work) noexcept
{
    auto& e = engine;
    const auto numSamples = (int) work.getNumSamples();
    auto* workL = work.getChannelPointer (0);
    auto* workR = work.getChannelPointer (work.getNumChannels() > 1 ? 1 : 0);

    constexpr auto chunkLength = TapeEchoPlan::maxSamples;
    const auto countAt = [numSamples] (int start) { return juce::jmin (chunkLength, numSamples - start); };
    TapeEchoPlan plans[2]; // the chunk whose audio runs, and the next one
    TapeDrift drift;       // of the chunk being planned
    TapeEchoDisplay display;

    if (numSamples > 0)
    {
        planControls (e, plans[0], drift, countAt (0));
        for (int i = 0; i < drift.count; ++i)
            drift.step (e.driftFilter, i);
        planSpeedAndTaps (e, plans[0], drift, display);
    }

    for (int start = 0, chunk = 0; start < numSamples; start += chunkLength, ++chunk)
    {
        auto& plan = plans[chunk % 2];
        auto& nextPlan = plans[(chunk + 1) % 2];
        const auto nextStart = start + chunkLength;
        const auto hasNext = nextStart < numSamples;

        if (hasNext)
            planControls (e, nextPlan, drift, countAt (nextStart));

        runTape (e, duckingOn, plan, hasNext ? &drift : nullptr, workL + start, workR + start, start);

        if (hasNext)
            planSpeedAndTaps (e, nextPlan, drift, display);
    }

    if (numSamples > 0)
    {
        e.inputLevel.store (e.inputFollower.state, std::memory_order_relaxed);
        for (size_t tap = 0; tap < 4; ++tap)
            e.headTimeMs[tap].store (display.headTimes[tap], std::memory_order_relaxed);
        e.speedStepIndex.store (display.speedStep, std::memory_order_relaxed);
        e.motorSpeedDisplay.store (display.motorSpeed, std::memory_order_relaxed);
    }
}

namespace
{
//==============================================================================
// Planning, first part: the steps before the drift filter.

void planControls (WavelornDSPState& e, TapeEchoPlan& c, TapeDrift& drift, int count) noexcept
{
    // Smoother by smoother over the chunk, so resting smoothers cost next to nothing.
    constexpr auto n = TapeEchoPlan::maxSamples;
    jassert (count > 0);
    c.count = count;
    drift.count = count;

    // 1. Direct level and stereo mode; the output mix takes the block's last stereo mode.
    e.directLevelSmooth.processBlock (c.directLevel, count);
    e.stereoModeSmooth.processBlock (c.stereoMix, count);
    e.stereoModeMix = c.stereoMix[count - 1];

    // 5. Repeat rate and feedback.
    float intensity[n], trimmer[n];
    e.repeatRateSmooth.processBlock (drift.repeatRate, count);
    e.intensitySmooth.processBlock (intensity, count);
    e.trimmerSmooth.processBlock (trimmer, count);
    for (int i = 0; i < count; ++i)
        c.feedback[i] = e.repeatOn ? intensity[i] * trimmer[i] : 0.0f;

    // 6. The drift's random input, saturated. Its tanh in double, rounded once: the drift
    //    integrates these values, and a last-bit difference would soon move the floored
    //    tap times (another random path, not rounding).
    double scratch[n];
    verindal::drawUniform (e.driftRandom, drift.input, count);
    for (int i = 0; i < count; ++i)
        scratch[i] = (double) (2.0f * drift.input[i] - 1.0f);
    verindal::vmath::tanh (scratch, scratch, count);
    for (int i = 0; i < count; ++i)
        drift.input[i] = (float) scratch[i];
    drift.findFlatDenominator (e.driftFilter);

    // 7. The drift's depth.
    e.driftScaleSmooth.processBlock (drift.depth, count);

    // 10. The motor.
    e.motorSpeedSmooth.processBlock (drift.motor, count);

    // 15. Tap gains.
    float enable[n], level[n];
    for (int tap = 0; tap < 4; ++tap)
    {
        e.headEnableSmooth[tap].processBlock (enable, count);
        e.headLevelSmooth[tap].processBlock (level, count);
        for (int i = 0; i < count; ++i)
            c.tapGain[tap][i] = enable[i] * 0.5f * level[i];
    }

    // 17. Echo power.
    e.echoPowerSmooth.processBlock (c.echoPower, count);

    // 25. Echo volume.
    float volume[n];
    e.echoVolumeSmooth.processBlock (volume, count);
    for (int i = 0; i < count; ++i)
        c.volume[i] = (float) ((double) volume[i] * echoVolumeScale);
}

//==============================================================================
// The drift filter: a one-pole low-pass with a tanh-saturated denominator.

/** tanh (y0) / y0 of the drift filter. Its state stays small, where a short series gives
    the ratio to single precision without a tanh call. */
inline float driftSaturation (float y0) noexcept
{
    if (y0 == 0.0f)
        return 1.0f;

    const auto y = (double) y0;
    if (std::abs (y) < 0.01) // where the drift nearly always is: three terms are exact to float
    {
        const auto s = y * y;
        return (float) (1.0 + s * (-1.0 / 3.0 + s * (2.0 / 15.0)));
    }

    return std::tanh (y0) / y0;
}

/** 1 + g tanh (y0) / y0: the drift filter's saturating denominator. */
inline float driftDenominator (const WavelornDSPState::DriftFilter& filter, float y0) noexcept
{
    return 1.0f + filter.g * driftSaturation (y0);
}

inline void TapeDrift::findFlatDenominator (const WavelornDSPState::DriftFilter& filter) noexcept
{
    // Over the series' range the saturation moves 1 + g k by far less than a float step.
    // Where the range's ends give the same denominator (the saturation is monotonic there),
    // every state in it does, and the state's chain keeps only its division.
    flatDenominator = driftDenominator (filter, 0.0f);
    seriesIsFlat = driftDenominator (filter, 0.01f) == flatDenominator; // 0.01f is just below 0.01
}

inline void TapeDrift::step (WavelornDSPState::DriftFilter& filter, int i) noexcept
{
    const auto x = input[i];
    const auto v = filter.g * x + filter.state;
    const auto y0 = v * filter.oneOverOnePlusG;
    const auto y = v / (seriesIsFlat && std::abs ((double) y0) < 0.01 ? flatDenominator : driftDenominator (filter, y0));
    filter.state = 2.0f * y - filter.state;

    const auto rate = repeatRate[i];
    driftedRate[i] = (double) juce::jmax (0.0f, rate + 2.0f * depth[i] * y * rate);
}

//==============================================================================
// Planning, second part: the steps after the drift filter.

void planSpeedAndTaps (WavelornDSPState& e, TapeEchoPlan& c, const TapeDrift& drift, TapeEchoDisplay& display) noexcept
{
    const auto tempo = juce::jlimit (minimumSyncTempo, maximumSyncTempo, e.tempoBpm);
    const auto maxDelayMs = (float) e.maxDelay.maximumTimeMs;
    constexpr auto n = TapeEchoPlan::maxSamples;
    const auto count = c.count;
    const auto* const repeatRate = drift.repeatRate;
    const auto* const motor = drift.motor;

    float speed[n], effectiveSpeed[n];
    double scratch[n];

    // 8. Tape speed in IPS, from the drifted repeat rate, or in Sync from the tempo alone.
    if (! e.syncActive)
        verindal::vmath::pow (drift.driftedRate, 1.669851314922144, scratch, count);
    for (int i = 0; i < count; ++i)
        speed[i] = e.syncActive ? tempo / 60.0f * 3.4631733894348145f : (float) (10.5 * scratch[i] + 4.5);

    // 9. The speed step, for the synced tap times.
    float factor[n];
    for (int i = 0; i < count; ++i)
    {
        // The repeat rate mostly rests: its step is only worked out again when it moved.
        if (i == 0 || repeatRate[i] != repeatRate[i - 1])
            display.speedStep = juce::jlimit (0, 4, juce::roundToInt (e.speedStepRange.convertFrom0to1 (repeatRate[i])));
        factor[i] = speedStepFactors[display.speedStep];
    }

    // 10. The running speed: the motor's share of the tape speed.
    for (int i = 0; i < count; ++i)
    {
        effectiveSpeed[i] = motor[i] * speed[i];
        scratch[i] = (double) effectiveSpeed[i] / 15.0;
    }

    // 11. The playback colour follows the speed: the quantiser's resolution, and two
    //     cutoffs per sample from the running speed, their tangents computed together.
    for (int i = 0; i < count; ++i)
    {
        const auto quantiserDb = (speed[i] - 4.5f) * 0.9523809552192688f + 75.0f;
        c.quantiserLevels[i] = 1 << juce::jlimit (1, 30, juce::roundToInt (quantiserDb / 6.02f));
    }

    verindal::vmath::exp (scratch, scratch, count);

    auto& lowPass = e.saturationL.lowPass;
    auto& highPass = e.saturationL.highPass;
    const auto ageCutoff = e.saturationL.ageCutoff;
    double lowCutoff[n], highCutoff[n], tangents[2 * n];

    for (int i = 0; i < count; ++i)
    {
        const auto eff = (double) effectiveSpeed[i];
        lowCutoff[i] = lowPass.limitedCutoff (juce::jlimit (ageCutoff, 15000.0, ageCutoff * scratch[i]));
        highCutoff[i] = highPass.limitedCutoff (juce::jlimit (20.0, 600.0, 600.0 / (eff + 1.0)));
        tangents[i] = lowPass.tangentArgument (lowCutoff[i]);
        tangents[count + i] = highPass.tangentArgument (highCutoff[i]);
    }
    verindal::vmath::tan (tangents, tangents, 2 * count);

    // The pass filters' coefficients depend on the tangent alone (their mode and Q are
    // fixed): computed for every sample, then the filters keep the last sample's tuning.
    const auto lowDamping = 1.0 / lowPass.q, highDamping = 1.0 / highPass.q;
    for (int i = 0; i < count; ++i)
    {
        verindal::QX_SVF::loopCoefficients (tangents[i], lowDamping, c.lowPass[0][i], c.lowPass[1][i], c.lowPass[2][i]);
        verindal::QX_SVF::loopCoefficients (tangents[count + i], highDamping, c.highPass[0][i], c.highPass[1][i], c.highPass[2][i]);
    }

    if (count > 0)
    {
        lowPass.setLimitedCutoffWithTangent (lowCutoff[count - 1], tangents[count - 1]);
        highPass.setLimitedCutoffWithTangent (highCutoff[count - 1], tangents[2 * count - 1]);
    }

    // The quantisers' dither (step 18), drawn ahead of the audio.
    e.saturationL.drawDitherSums (c.ditherL, count);
    e.saturationR.drawDitherSums (c.ditherR, count);

    // 12-14. Tap times, delays and glides, the four heads in the four lanes of a register.
    //        A head's time in ms is its distance from the record head over the running
    //        speed, distance / (speed x 25.4) x 1000, or in Sync its share of a beat at
    //        the speed step, beat x synced speed x 25.4 x multiplier x factor /
    //        (speed x 25.4) x 1000. The delay is the time in whole samples, at least 1
    //        and at most the tape, and the head's glide follows it. Times are never
    //        negative, where truncation is the floor; they are held to the tape first, so
    //        the truncation cannot overflow.
    {
        auto& g = e.headGlides;
        const auto milli = _mm_set1_pd (0.001), rate = _mm_set1_pd (e.maxDelay.sampleRate);
        const auto longestDelay = _mm_set1_pd (e.maxDelay.samples), oneSample = _mm_set1_pd (1.0);
        const auto rise = _mm_set1_ps (e.glideRiseCoef), fall = _mm_set1_ps (e.glideFallCoef);
        const auto distances = _mm_loadu_ps (tapDistanceMm), multipliers = _mm_loadu_ps (tapSyncMultiplier);
        const auto beat = 60000.0f / tempo / 1000.0f;
        auto target = _mm_set_ps (g[3].target, g[2].target, g[1].target, g[0].target);
        auto current = _mm_set_ps (g[3].current, g[2].current, g[1].current, g[0].current);
        auto coef = _mm_set_ps (g[3].coef, g[2].coef, g[1].coef, g[0].coef);
        auto times = _mm_setzero_ps();

        for (int i = 0; i < count; ++i)
        {
            const auto sp = speed[i], eff = effectiveSpeed[i];
            const auto perInch = _mm_set1_ps (eff * 25.4f);
            times = e.syncActive
                      ? _mm_mul_ps (_mm_div_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (beat * sp * 25.4f), multipliers), _mm_set1_ps (factor[i])), perInch),
                                    _mm_set1_ps (1000.0f))
                      : _mm_mul_ps (_mm_div_ps (distances, perInch), _mm_set1_ps (1000.0f));

            // A stopped motor (its smoother starts from 0) would make the time infinite; the
            // tap then reads the oldest sample, as the delay limit does for long times.
            const auto finite = _mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), times), _mm_set1_ps (std::numeric_limits<float>::max()));
            times = _mm_or_ps (_mm_and_ps (finite, times), _mm_andnot_ps (finite, _mm_set1_ps (maxDelayMs)));

            // 13. Whole samples, two heads at a time in double.
            const auto whole = [&] (__m128d ms)
            {
                const auto samples = _mm_min_pd (_mm_mul_pd (_mm_mul_pd (ms, rate), milli), longestDelay);
                return _mm_cvtpd_ps (_mm_max_pd (_mm_cvtepi32_pd (_mm_cvttpd_epi32 (samples)), oneSample));
            };
            const auto d = _mm_movelh_ps (whole (_mm_cvtps_pd (times)), whole (_mm_cvtps_pd (_mm_movehl_ps (times, times))));

            // 14. The glides: the rise or the fall constant, by the direction of the step.
            const auto rising = _mm_cmpgt_ps (d, target);
            coef = _mm_or_ps (_mm_and_ps (rising, rise), _mm_andnot_ps (rising, fall));
            target = d;
            current = _mm_add_ps (current, _mm_mul_ps (coef, _mm_sub_ps (d, current)));
            _mm_store_ps (c.tapDelay[i], current);
        }

        alignas (16) float lanes[3][4];
        _mm_store_ps (lanes[0], target);
        _mm_store_ps (lanes[1], current);
        _mm_store_ps (lanes[2], coef);
        _mm_storeu_ps (display.headTimes, times);
        for (int tap = 0; tap < 4; ++tap)
        {
            g[tap].target = lanes[0][tap];
            g[tap].current = lanes[1][tap];
            g[tap].coef = lanes[2][tap];
        }
    }

    if (count > 0)
        display.motorSpeed = e.syncActive ? motor[count - 1] * tempo : effectiveSpeed[count - 1];
}

//==============================================================================
// The tape passes: a chunk's audio, pass by pass over the chunk, both tracks together.

/** Step 16, four-point (Catmull-Rom) reads at fractional delays behind the write position
    that the record head will have reached `ahead` samples from now, for the four heads on
    both tracks at once: the heads' positions are the same on both tracks, so they are found
    once, and each track's four interpolations run in the four lanes of one register. */
inline void readFourHeads (const verindal::QX_TapeLine& left, const verindal::QX_TapeLine& right, int ahead,
                           const float (&delays)[4], float (&outLeft)[4], float (&outRight)[4]) noexcept
{
    const auto length = left.length;
    auto writeIndex = left.writeIndex + ahead;
    if (writeIndex >= length)
        writeIndex -= length;

    const auto lengthF = _mm_set1_ps ((float) length);
    auto p = _mm_sub_ps (_mm_set1_ps ((float) writeIndex), _mm_loadu_ps (delays));
    p = _mm_add_ps (p, _mm_and_ps (_mm_cmplt_ps (p, _mm_setzero_ps()), lengthF));

    auto n = _mm_cvttps_epi32 (p);
    const auto f = _mm_sub_ps (p, _mm_cvtepi32_ps (n));
    const auto lengthI = _mm_set1_epi32 (length);
    n = _mm_sub_epi32 (n, _mm_andnot_si128 (_mm_cmplt_epi32 (n, lengthI), lengthI));

    alignas (16) int index[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (index), n);

    const auto interpolate = [f] (__m128 s0, __m128 s1, __m128 s2, __m128 s3, float (&out)[4])
    {
        const auto k = [] (float v) { return _mm_set1_ps (v); };
        const auto cubic = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (k (3.0f), _mm_sub_ps (s1, s2)), s3), s0);
        const auto quadratic = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (_mm_mul_ps (k (2.0f), s0), _mm_mul_ps (k (5.0f), s1)),
                                                       _mm_mul_ps (k (4.0f), s2)),
                                           s3);
        const auto inner = _mm_add_ps (_mm_sub_ps (s2, s0), _mm_mul_ps (f, _mm_add_ps (quadratic, _mm_mul_ps (f, cubic))));
        _mm_storeu_ps (out, _mm_add_ps (s1, _mm_mul_ps (_mm_mul_ps (k (0.5f), f), inner)));
    };

    // Nearly always no head's four points straddle the tape's ends: each head's points are
    // then four neighbours, read with one load and transposed into the four registers.
    const auto inside = _mm_and_si128 (_mm_cmpgt_epi32 (n, _mm_setzero_si128()), _mm_cmplt_epi32 (n, _mm_set1_epi32 (length - 2)));
    if (_mm_movemask_ps (_mm_castsi128_ps (inside)) == 0xf)
    {
        const auto readContiguous = [&index, &interpolate] (const float* buf, float (&out)[4])
        {
            auto s0 = _mm_loadu_ps (buf + index[0] - 1), s1 = _mm_loadu_ps (buf + index[1] - 1);
            auto s2 = _mm_loadu_ps (buf + index[2] - 1), s3 = _mm_loadu_ps (buf + index[3] - 1);
            _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
            interpolate (s0, s1, s2, s3, out);
        };

        readContiguous (left.buffer.data(), outLeft);
        readContiguous (right.buffer.data(), outRight);
        return;
    }

    const auto wrapped = [length] (int i) { return i >= length ? i - length : (i < 0 ? i + length : i); };
    int at[4][4];
    for (int head = 0; head < 4; ++head)
    {
        at[0][head] = wrapped (index[head] - 1);
        at[1][head] = index[head];
        at[2][head] = wrapped (index[head] + 1);
        at[3][head] = wrapped (index[head] + 2);
    }

    const auto readGathered = [&at, &interpolate] (const float* buf, float (&out)[4])
    {
        const auto gather = [buf] (const int (&i)[4]) { return _mm_set_ps (buf[i[3]], buf[i[2]], buf[i[1]], buf[i[0]]); };
        interpolate (gather (at[0]), gather (at[1]), gather (at[2]), gather (at[3]), out);
    };

    readGathered (left.buffer.data(), outLeft);
    readGathered (right.buffer.data(), outRight);
}

/** Step 17, one track's mix of its four heads: the echo heads' sum under the echo power,
    plus the S-on-S head scaled by sosScale, (h1 g1 + h2 g2 + h3 g3) x echoPower + h4 g4 x
    sosScale. The products lane by lane, summed in that order without going through memory. */
inline float mixHeads (const float (&heads)[4], __m128 gains, float echoPower, float sosScale) noexcept
{
    const auto p = _mm_mul_ps (_mm_loadu_ps (heads), gains);
    const auto p1 = _mm_cvtss_f32 (p), p2 = _mm_cvtss_f32 (_mm_shuffle_ps (p, p, 1)),
               p3 = _mm_cvtss_f32 (_mm_shuffle_ps (p, p, 2)), p4 = _mm_cvtss_f32 (_mm_shuffle_ps (p, p, 3));
    return (p1 + p2 + p3) * echoPower + p4 * sosScale;
}

/** Step 19, the compander's expansion after the tape: the output follows the envelope
    squared. */
inline float decode (double& s, double gain, float y) noexcept
{
    const auto v = (std::abs ((double) y) - s) * gain;
    const auto envelope = v + s;
    s = envelope + v;
    return (float) ((double) y * envelope);
}

/** Step 21, the compander's compression before the tape, for both tracks at once (left and
    right lanes): the written sample e is the input divided by the one-pole envelope of its
    own magnitude, b + G |e| with b = (1 - G) s, so that steady signals are written as their
    square root. For an input of either sign that is a root of G e^2 +- b e -+ x = 0; both
    are computed and the one that holds is selected (0 where neither does), so the sign of
    the audio costs no mispredicted branches. The envelope then moves by 2 G (|e| - s); a
    state that turns non-finite is cleared. The division by 2G is a product with its
    inverse, which keeps it off the state's chain (a last-bit difference in a double,
    rounded away in the float result). */
inline void encodePair (verindal::QX_OnePole& left, verindal::QX_OnePole& right, float& xL, float& xR) noexcept
{
    const auto s = _mm_set_pd (right.state[0], left.state[0]);
    const auto G = _mm_set_pd (right.gain, left.gain);
    const auto x = _mm_set_pd ((double) xR, (double) xL);
    const auto zero = _mm_setzero_pd();

    const auto b = _mm_mul_pd (_mm_sub_pd (_mm_set1_pd (1.0), G), s);
    const auto inverseTwoG = _mm_div_pd (_mm_set1_pd (0.5), G);
    const auto bSquared = _mm_mul_pd (b, b);
    const auto fourGx = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (4.0), G), x);

    const auto discriminant = _mm_add_pd (bSquared, fourGx);
    const auto candidate = _mm_mul_pd (_mm_sub_pd (_mm_sqrt_pd (_mm_max_pd (discriminant, zero)), b), inverseTwoG);
    const auto firstTaken = _mm_and_pd (_mm_cmpge_pd (discriminant, zero), _mm_cmpge_pd (candidate, zero));

    const auto negativeDiscriminant = _mm_sub_pd (bSquared, fourGx);
    const auto other = _mm_mul_pd (_mm_sub_pd (b, _mm_sqrt_pd (_mm_max_pd (negativeDiscriminant, zero))), inverseTwoG);
    const auto otherKept = _mm_and_pd (_mm_cmpge_pd (negativeDiscriminant, zero), _mm_cmple_pd (other, zero));
    const auto second = _mm_and_pd (otherKept, other);

    const auto e = _mm_or_pd (_mm_and_pd (firstTaken, candidate), _mm_andnot_pd (firstTaken, second));

    const auto magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), e);
    const auto v = _mm_mul_pd (_mm_sub_pd (magnitude, s), G);
    auto next = _mm_add_pd (s, _mm_mul_pd (_mm_set1_pd (2.0), v));
    const auto finite = _mm_cmple_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), next), _mm_set1_pd (std::numeric_limits<double>::max()));
    next = _mm_and_pd (next, finite);

    alignas (16) double states[2], results[2];
    _mm_store_pd (states, next);
    _mm_store_pd (results, e);
    left.state[0] = states[0];
    right.state[0] = states[1];
    xL = (float) results[0];
    xR = (float) results[1];
}

/** encodePair over a chunk, in place, with `alongside (k)` run in the same loop after sample
    k: work that does not depend on the compander (EchoOutAndNextDrift), which the core
    then overlaps with its chain.

    With an envelope that is not negative (it starts at 0 and, with a gain of at most a
    half, stays so), the sign of the input alone picks the root, and both roots are the
    one square root of b^2 + 4G|x| less b, with that sign: the same roots as encodePair's,
    one square root per sample. The envelope then steps as (1 - 2G) s + 2G|e|, with 2G|e|
    the root's distance from b itself, and stays in registers: from one state to the next
    only a square root and five operations. Other states, and infinite inputs, take
    encodePair sample by sample. */
template <typename Alongside>
inline void encodeChunk (verindal::QX_OnePole& left, verindal::QX_OnePole& right, float* xL, float* xR, int count,
                         Alongside&& alongside) noexcept
{
    const auto G = _mm_set_pd (right.gain, left.gain);
    auto s = _mm_set_pd (right.state[0], left.state[0]);
    const auto zero = _mm_setzero_pd();
    const auto signBit = _mm_set1_pd (-0.0);

    // Below 1e150 no square stays short of overflow and the state cannot grow out of range
    // in a chunk; NaN fails every compare. A NaN input writes 0, as encodePair gives it.
    auto ready = _mm_and_pd (_mm_and_pd (_mm_cmpgt_pd (G, zero), _mm_cmple_pd (G, _mm_set1_pd (0.5))),
                             _mm_and_pd (_mm_cmpge_pd (s, zero), _mm_cmple_pd (s, _mm_set1_pd (1e150))));
    auto infinite = _mm_setzero_ps();
    const auto infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    for (int k = 0; k < count; ++k)
    {
        const auto pair = _mm_unpacklo_ps (_mm_load_ss (xL + k), _mm_load_ss (xR + k));
        infinite = _mm_or_ps (infinite, _mm_cmpeq_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), pair), infinity));
    }

    if (_mm_movemask_pd (ready) == 3 && _mm_movemask_ps (infinite) == 0)
    {
        const auto oneMinusG = _mm_sub_pd (_mm_set1_pd (1.0), G);
        const auto fourG = _mm_mul_pd (_mm_set1_pd (4.0), G);
        const auto inverseTwoG = _mm_div_pd (_mm_set1_pd (0.5), G);
        const auto decay = _mm_sub_pd (_mm_set1_pd (1.0), _mm_add_pd (G, G));

        for (int k = 0; k < count; ++k)
        {
            const auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (xL + k), _mm_load_ss (xR + k)));
            const auto fourGx = _mm_and_pd (_mm_mul_pd (fourG, _mm_andnot_pd (signBit, x)), _mm_cmpord_pd (x, x));

            // The root is at least b but where b * b underflows: then within b of it, and
            // the magnitude keeps the envelope from going negative.
            const auto b = _mm_mul_pd (oneMinusG, s);
            const auto root = _mm_andnot_pd (signBit, _mm_sub_pd (_mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (b, b), fourGx)), b));
            s = _mm_add_pd (_mm_mul_pd (decay, s), root);

            const auto e = _mm_xor_pd (_mm_mul_pd (root, inverseTwoG), _mm_and_pd (_mm_cmplt_pd (x, zero), signBit));
            const auto written = _mm_cvtpd_ps (e);
            _mm_store_ss (xL + k, written);
            _mm_store_ss (xR + k, _mm_shuffle_ps (written, written, 1));
            alongside (k);
        }

        alignas (16) double states[2];
        _mm_store_pd (states, s);
        left.state[0] = states[0];
        right.state[0] = states[1];
        return;
    }

    for (int k = 0; k < count; ++k)
    {
        encodePair (left, right, xL[k], xR[k]);
        alongside (k);
    }
}

/** Step 22: appends a chunk to the tape at its write position. */
inline void writeTape (verindal::QX_TapeLine& line, const float* samples, int count) noexcept
{
    auto* buf = line.buffer.data();
    auto index = line.writeIndex;
    for (int k = 0; k < count; ++k)
    {
        buf[index] = samples[k];
        if (++index >= line.length)
            index = 0;
    }
    line.writeIndex = index;
}

/** Step 23, the feedback's darkening one-pole low-pass. */
inline float feedbackLowPass (WavelornDSPState::FeedbackFilter& filter, float x) noexcept
{
    const auto v = filter.g * x + filter.state;
    const auto y = (float) ((double) v * (1.0 / (1.0 + (double) filter.g)));
    filter.state = 2.0f * y - filter.state;
    return y;
}

/** Steps 24-25 on sample k of a chunk, and the next chunk's drift filter on its sample k:
    the echo, ducked by the coloured input while ducking is on, then scaled by the echo
    volume into the work block. Neither depends on the compression, whose loop
    (encodeChunk) runs them after each sample: the core overlaps their chains with the
    compander's. */
struct EchoOutAndNextDrift
{
    WavelornDSPState& engine;
    const bool duck;
    const float* volume;
    float* workL;
    float* workR;
    const float* echoL;
    const float* echoR;
    TapeDrift* nextDrift;
    const int driftSteps; // the next chunk's length, 0 after the last chunk

    void operator() (int k) noexcept
    {
        if (k < driftSteps)
            nextDrift->step (engine.driftFilter, k);

        auto left = echoL[k], right = echoR[k];
        if (duck)
        {
            left = engine.duckerL.processSidechainSample (workL[k], left);
            right = engine.duckerR.processSidechainSample (workR[k], right);
        }

        // With one channel the two are the same: the right result is written last and stays.
        workL[k] = left * volume[k];
        workR[k] = right * volume[k];
    }
};

void runTapePasses (WavelornDSPState& e, bool duck, const TapeEchoPlan& c, TapeDrift* nextDrift, float* workL,
                    float* workR, int offset, int first, int count) noexcept;

/** Steps 2-4 and 16-25 on a chunk: its audio, with the next chunk's drift steps (when
    there is a next chunk) riding along. */
void runTape (WavelornDSPState& e, bool duck, const TapeEchoPlan& c, TapeDrift* nextDrift, float* workL, float* workR,
              int offset) noexcept
{
    const auto count = c.count;

    // The passes below read the whole chunk before writing any of it. That is what the
    // sample-by-sample order gives as long as no read reaches a slot written earlier in
    // the chunk: every delay at least the chunk's length (plus the interpolation's reach)
    // and short of the whole tape. Otherwise (the glides starting from zero after a
    // preparation, a stopped motor) the chunk runs one sample at a time.
    auto shortest = std::numeric_limits<float>::max(), longest = 0.0f;
    // The four heads of a sample side by side, one register each: the lanes' minimum and
    // maximum take a value as jmin and jmax do (a NaN never replaces the running one).
    {
        auto least = _mm_set1_ps (shortest), most = _mm_set1_ps (longest);
        for (int i = 0; i < count; ++i)
        {
            const auto delays = _mm_load_ps (c.tapDelay[i]);
            least = _mm_min_ps (delays, least);
            most = _mm_max_ps (delays, most);
        }
        alignas (16) float lanes[2][4];
        _mm_store_ps (lanes[0], least);
        _mm_store_ps (lanes[1], most);
        for (int tap = 0; tap < 4; ++tap)
        {
            shortest = juce::jmin (shortest, lanes[0][tap]);
            longest = juce::jmax (longest, lanes[1][tap]);
        }
    }

    const auto length = e.tapeLineL.length;
    if (shortest >= (float) (count + 3) && longest <= (float) (length - 2))
        return runTapePasses (e, duck, c, nextDrift, workL, workR, offset, 0, count);

    for (int i = 0; i < count; ++i)
        runTapePasses (e, duck, c, nullptr, workL, workR, offset, i, 1);
    if (nextDrift != nullptr)
        for (int i = 0; i < nextDrift->count; ++i)
            nextDrift->step (e.driftFilter, i);
}

/** runTape's passes over samples first .. first + count - 1 of the chunk. */
void runTapePasses (WavelornDSPState& e, bool duck, const TapeEchoPlan& c, TapeDrift* nextDrift, float* workL,
                    float* workR, int offset, int first, int count) noexcept
{
    auto& follower = e.inputFollower;
    auto* directL = e.directBuffer.getWritePointer (0) + offset;
    auto* directR = e.directBuffer.getWritePointer (1) + offset;
    constexpr auto n = TapeEchoPlan::maxSamples;
    float inL[n], inR[n], outL[n], outR[n], recordL[n], recordR[n];

    // 2-4, 16-17. Direct level, the input meter, the direct copy; the four heads of both
    //            tracks, read and mixed.
    for (int k = 0; k < count; ++k)
    {
        const auto i = first + k;
        inL[k] = workL[i] * c.directLevel[i];
        inR[k] = workR[i] * c.directLevel[i];

        const auto meterInput = (float) ((double) (inL[k] + inR[k]) * 17.438);
        if (std::isnan (follower.state))
            follower.state = 0.0f;
        if (meterInput > follower.state)
            follower.state = follower.state * follower.attackCoef + meterInput * (1.0f - follower.attackCoef);
        else if (meterInput <= follower.state)
            follower.state = follower.state * follower.releaseCoef + meterInput * (1.0f - follower.releaseCoef);
        if (std::isnan (follower.state))
            follower.state = 0.0f;

        directL[i] = inL[k];
        directR[i] = inR[k];

        float h[2][4];
        readFourHeads (e.tapeLineL, e.tapeLineR, k, c.tapDelay[i], h[0], h[1]);

        const auto gains = _mm_setr_ps (c.tapGain[0][i], c.tapGain[1][i], c.tapGain[2][i], c.tapGain[3][i]);
        outL[k] = mixHeads (h[0], gains, c.echoPower[i], c.stereoMix[i]);
        outR[k] = mixHeads (h[1], gains, c.echoPower[i], 1.0f);
    }

    // 18. Playback colour, with the quantiser resolution, dither and pass-filter tuning
    //     of each sample from the plan.
    const verindal::QX_SaturationStage::PassTuning tuning {
        { c.highPass[0] + first, c.highPass[1] + first, c.highPass[2] + first },
        { c.lowPass[0] + first, c.lowPass[1] + first, c.lowPass[2] + first }
    };
    verindal::QX_SaturationStage::processPairBlock (e.saturationL, e.saturationR, outL, outR, count, c.ditherL + first,
                                                    c.ditherR + first, c.quantiserLevels + first, tuning);

    // 19, 20, 23. Expansion; the tape input, the input plus the last sample's feedback;
    //             the feedback of each sample through the darkening low-pass. The
    //             expansion and the low-pass are separate chains: one loop overlaps them,
    //             and copies of the filters keep their states out of memory (the float
    //             stores below could alias them).
    auto& decoderL = e.companderL.decoder;
    auto& decoderR = e.companderR.decoder;
    auto envelopeL = decoderL.state[0], envelopeR = decoderR.state[0];
    const auto gainL = decoderL.gain, gainR = decoderR.gain;
    auto lowPassL = e.feedbackFilterL, lowPassR = e.feedbackFilterR;
    auto feedbackL = e.feedbackL, feedbackR = e.feedbackR;
    for (int k = 0; k < count; ++k)
    {
        outL[k] = decode (envelopeL, gainL, outL[k]);
        outR[k] = decode (envelopeR, gainR, outR[k]);

        const auto fb = c.feedback[first + k];
        recordL[k] = 0.5f * (feedbackL * fb + inL[k]);
        recordR[k] = 0.5f * (feedbackR * fb + inR[k]);
        feedbackL = feedbackLowPass (lowPassL, outL[k]);
        feedbackR = feedbackLowPass (lowPassR, outR[k]);
    }

    decoderL.state[0] = envelopeL;
    decoderR.state[0] = envelopeR;
    e.feedbackFilterL = lowPassL;
    e.feedbackFilterR = lowPassR;
    e.feedbackL = feedbackL;
    e.feedbackR = feedbackR;

    // 20. The tape input soft-limited, 2 tanh (x / 2), as one vector call per track.
    verindal::vmath::tanh (recordL, recordL, count);
    verindal::vmath::tanh (recordR, recordR, count);

    for (int k = 0; k < count; ++k)
    {
        recordL[k] *= 2.0f;
        recordR[k] *= 2.0f;
    }

    // 21, with 24-25. Compression, with the echo's ducking and volume and the next
    //                chunk's drift filter in its loop (see EchoOutAndNextDrift).
    const auto driftSteps = nextDrift != nullptr ? nextDrift->count : 0;
    jassert (driftSteps <= count); // only the last chunk is short
    EchoOutAndNextDrift echoOut { e, duck, c.volume + first, workL + first, workR + first, outL, outR, nextDrift, driftSteps };
    encodeChunk (e.companderL.encoder, e.companderR.encoder, recordL, recordR, count, echoOut);

    // 22. The tape write.
    writeTape (e.tapeLineL, recordL, count);
    writeTape (e.tapeLineR, recordR, count);
}
} // namespace

//==============================================================================
void WavelornAudioProcessor::processEchoOutput (juce::dsp::AudioBlock<float>& work) noexcept
{
    auto& e = engine;
    const auto numSamples = (int) work.getNumSamples();
    const auto right = work.getNumChannels() > 1 ? 1 : 0;
    auto* workL = work.getChannelPointer (0);
    auto* workR = work.getChannelPointer ((size_t) right);

    // 1. The chorus leaves only its wet output, scaled by its own level and power.
    juce::dsp::AudioBlock<float> chorusBlock (e.chorusBuffer);
    e.chorus.process (chorusBlock);

    const auto chorusChannels = e.chorusBuffer.getNumChannels();
    const auto* chorusL = e.chorusBuffer.getReadPointer (0);
    const auto* chorusR = e.chorusBuffer.getReadPointer (chorusChannels > 1 ? 1 : 0);
    const auto* directL = e.directBuffer.getReadPointer (0);
    const auto* directR = e.directBuffer.getReadPointer (1);
    auto* reverbL = e.reverbBuffer.getWritePointer (0);
    auto* reverbR = e.reverbBuffer.getWritePointer (e.reverbBuffer.getNumChannels() > 1 ? 1 : 0);

    // 2. Reverb send: the echo plus either a little of the direct signal or the chorus.
    constexpr int piece = 64;
    float chorusSend[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const auto count = juce::jmin (piece, numSamples - start);
        e.chorusSendSmooth.processBlock (chorusSend, count);
        for (int k = 0; k < count; ++k)
        {
            const auto i = start + k;
            const auto cs = chorusSend[k];
            reverbL[i] = directL[i] * directToReverbSend * (1.0f - cs) + chorusL[i] * cs + workL[i];
            reverbR[i] = directR[i] * directToReverbSend * (1.0f - cs) + chorusR[i] * cs + workR[i];
        }
    }

    // 3. Reverb.
    juce::dsp::AudioBlock<float> reverbBlock (e.reverbBuffer);
    e.reverbConvolution.process (reverbBlock);

    // 4. "Full" / "Original" stereo mix, tone, direct signal.
    const auto st = e.stereoModeMix;
    float directPower[piece], reverbLevel[piece], reverbAmount[piece];
    verindal::QX_ToneNetwork::Running toneL (e.toneNetworkL), toneR (e.toneNetworkR);
    for (int i = 0; i < numSamples; ++i)
    {
        if (i % piece == 0)
        {
            const auto count = juce::jmin (piece, numSamples - i);
            e.directPowerSmooth.processBlock (directPower, count);
            e.reverbLevelSmooth.processBlock (reverbLevel, count);
            e.reverbAmountSmooth.processBlock (reverbAmount, count);
        }

        const auto dp = directPower[i % piece];
        const auto k = reverbLevel[i % piece] * reverbAmount[i % piece];

        const auto eL = workL[i], eR = workR[i];
        const auto cL = chorusL[i], cR = chorusR[i];
        const auto rvL = k * reverbL[i], rvR = k * reverbR[i];

        const auto left = st * (eL + cL + rvL) + (1.0f - st) * (rvL + cL + originalCrossFeed * (eR + cR));
        const auto rightMix = st * (rvR + eR + cR) + (1.0f - st) * (eR + cR + originalCrossFeed * (rvL + cL));

        const auto yL = toneL.step (left);
        const auto yR = toneR.step (rightMix);

        workL[i] = yL + directL[i] * dp;
        workR[i] = yR + directR[i] * dp;
    }
    toneL.store();
    toneR.store();

    // 5. Output saturation and gain: never louder than the output gain.
    for (size_t channel = 0; channel < work.getNumChannels(); ++channel)
    {
        auto* samples = work.getChannelPointer (channel);
        juce::FloatVectorOperations::multiply (samples, outputDrive, numSamples);
        verindal::vmath::tanh (samples, samples, numSamples);
        juce::FloatVectorOperations::multiply (samples, outputGain, numSamples);
    }
}
