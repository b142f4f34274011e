/*
 * Tests the processor's block path: the dry/wet mix, HQ latency and dry delay, the noise added
 * before the engine, parameter sanitising, host tempo and preparation. KnownEngineProcessor puts a
 * constant wet signal in place of the engine's output and records what reaches the engine, so the
 * test can compute each expected output sample. Each test builds a processor through the fixture's
 * makeProcessor, which may first switch the input bus to mono and then prepares it at 48 kHz with
 * 256-sample blocks. The run helper feeds whole blocks of a deterministic signal. Some tests then
 * read the processor's internal fields directly.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/NoiseRecordings.h"
#include "engine/WavelornAudioProcessor.h"

namespace
{
// The fixture's rate. run() always converts seconds to samples with this value, whatever rate the
// processor was last prepared at.
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

/** The processor with an engine of known output in place of the signal chain: the wet
    signal is a constant per channel, and the engine's input is kept for inspection. The
    frame around the engine (latency report, HQ oversampling) still runs.
*/
class KnownEngineProcessor : public WavelornAudioProcessor
{
public:
    using WavelornAudioProcessor::WavelornAudioProcessor;

    // Records the channel count and channel 0 as the engine receives them, before the real chain
    // or the pass-through writes into the same block.
    void processEngine (juce::dsp::ProcessContextReplacing<float> context) override
    {
        auto& block = context.getOutputBlock();
        engineChannels = (int) block.getNumChannels();
        // Only channel 0 is kept. The tests compare it against 1.5 times the dry input plus noise.
        engineInput.assign (block.getChannelPointer (0), block.getChannelPointer (0) + block.getNumSamples());

        if (passThrough)
            passThroughWithHqRoundTrip (context);
        else
            WavelornAudioProcessor::processEngine (context);

        // The wet constants go in after the chain has run, so the chain's state still advances but
        // its output is discarded.
        if (replaceWet)
        {
            block.getSingleChannelBlock (0).fill (wetLeft);
            // With a mono input the engine block has one channel, so only wetLeft is written.
            if (block.getNumChannels() > 1)
                block.getSingleChannelBlock (1).fill (wetRight);
        }
    }

    /** The frame alone: latency report and, in HQ, the oversampler's round trip. */
    void passThroughWithHqRoundTrip (juce::dsp::ProcessContextReplacing<float> context)
    {
        // Reports the oversampler's latency rounded to whole samples in HQ, and zero otherwise, so
        // the latency tests also hold in pass-through mode.
        setLatencySamples (hqActive ? juce::roundToInt (oversampler->getLatencyInSamples()) : 0);

        if (hqActive)
        {
            // Upsampling and then downsampling in place leaves only the oversampler's filtering
            // and delay on the signal. This is what makes the whole-block and pieces comparison
            // deterministic.
            oversampler->processSamplesUp (context.getInputBlock());
            oversampler->processSamplesDown (context.getOutputBlock());
        }
    }

    // When true, the real engine is skipped and only the latency report and HQ round trip run.
    bool passThrough = false;
    // When false, the chain's own output reaches the final mix, as the non-finite and long-block
    // tests need.
    bool replaceWet = true;
    // The two channels get different values, so a swapped or duplicated channel shows in the mix
    // test.
    float wetLeft = 0.25f, wetRight = -0.5f;
    int engineChannels = 0;
    std::vector<float> engineInput;
};

/** A play head that reports a fixed tempo and PPQ position, or nothing. */
struct FixedPlayHead : juce::AudioPlayHead
{
    // An empty bpm leaves the tempo unset in PositionInfo, which is the "tempo left unset" case.
    std::optional<double> bpm;
    double ppq = 1.0;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // With hasPosition false, the processor gets an empty Optional, as from a host that
        // reports no position.
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        info.setPpqPosition (ppq);
        return info;
    }
};

// The value is normalised, 0 to 1, and goes through the host-notifying path, as host automation
// would.
void setParameter (WavelornAudioProcessor& processor, int index, float value)
{
    processor.getParameterAt (index)->setValueNotifyingHost (value);
}

/** A test signal that differs on the two channels and from sample to sample. */
float drySample (int channel, int n)
{
    // The channel offsets the sine's phase, and the n % 7 term adds a small sawtooth, so no two
    // neighbouring samples or channels match. For example, channel 0 at n = 0 gives 0.
    return 0.5f * std::sin (0.01f * (float) n + (float) channel) + 0.001f * (float) (n % 7);
}

juce::AudioBuffer<float> makeInput (int numSamples, int first)
{
    // Always two channels, even for mono tests. run() then clears channel 1 itself.
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (channel, n, drySample (channel, first + n));
    return buffer;
}

/** Processes seconds of the test signal; returns the last block with its input. */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> run (WavelornAudioProcessor& processor, double seconds,
                                                                    bool monoInput = false)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> input, output;

    // Whole blocks are processed until the sample count is reached, so the last block may run past
    // it. For example, 0.5 s is 24000 samples, which makes 94 blocks. 0.01 s is 480 samples, which
    // makes 2 blocks.
    for (int first = 0; first < (int) (seconds * rate); first += blockSize)
    {
        input = makeInput (blockSize, first);
        if (monoInput)
            input.clear (1, 0, blockSize);

        // The output is processed in place on a copy, so the returned input still holds the dry
        // samples of the same last block.
        output.makeCopyOf (input);
        processor.processBlock (output, midi);
    }

    return { input, output };
}

class BlockProcessing : public ::testing::Test
{
protected:
    // A fresh temporary path per test, passed to each processor's constructor. It becomes a
    // directory in SetUp and is removed in TearDown.
    juce::File base = juce::File::createTempFile ("block-base");

    void SetUp() override { ASSERT_TRUE (base.createDirectory()); }
    void TearDown() override { base.deleteRecursively(); }

    std::unique_ptr<KnownEngineProcessor> makeProcessor (bool monoInput = false)
    {
        auto processor = std::make_unique<KnownEngineProcessor> (base);

        if (monoInput)
        {
            // The layout is changed before prepareToPlay, so the processor prepares for a
            // one-channel input bus.
            auto layout = processor->getBusesLayout();
            layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            EXPECT_TRUE (processor->setBusesLayout (layout));
        }

        processor->prepareToPlay (rate, blockSize);
        return processor;
    }
};
} // namespace

TEST_F (BlockProcessing, TheFinalMixFollowsTheMixAndPowerLaws)
{
    // The expected stereo gains at mix 0.5 are sqrt(0.5) each, about 0.7071, so that wet and dry
    // powers add up to one. The mono case expects plain 0.5 each.
    const auto root = std::sqrt (0.5f);

    struct Case
    {
        const char* what;
        bool monoInput;
        float mix, power;
        // Each case checks the output against wetGain times the constant wet plus dryGain times
        // the dry input, sample by sample in the last block.
        float wetGain, dryGain;  // expected: wetGain * wet + dryGain * dry
    };

    const Case cases[] = {
        { "power off",           false, 0.5f, 0.0f, 0.0f, 1.0f },
        { "mix 0",               false, 0.0f, 1.0f, 0.0f, 1.0f },
        { "mix 1",               false, 1.0f, 1.0f, 1.0f, 0.0f },
        { "stereo mix 0.5",      false, 0.5f, 1.0f, root, root },
        { "mono mix 0.5",        true,  0.5f, 1.0f, 0.5f, 0.5f },
        { "mono power off",      true,  1.0f, 0.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor (c.monoInput);
        setParameter (*processor, WavelornAudioProcessor::mixIndex, c.mix);
        setParameter (*processor, WavelornAudioProcessor::powerIndex, c.power);

        // Half a second lets the mix and power smoothers reach their targets before the last block
        // is checked.
        const auto [input, output] = run (*processor, 0.5, c.monoInput);
        EXPECT_EQ (processor->engineChannels, c.monoInput ? 1 : 2);

        for (int channel = 0; channel < 2; ++channel)
        {
            // A mono input is mixed once, from channel 0, and copied to both outputs.
            const auto wet = channel == 0 || c.monoInput ? processor->wetLeft : processor->wetRight;
            // In mono, the dry reference for both outputs is input channel 0, because run()
            // cleared channel 1.
            const auto* dry = input.getReadPointer (c.monoInput ? 0 : channel);

            for (int n = 0; n < blockSize; ++n)
            {
                const auto expected = c.wetGain * wet + c.dryGain * dry[n];

                // With power off, the output must match the input bit for bit, with no rounding
                // from a mix step. The other cases allow a tolerance of 2e-5.
                if (c.power == 0.0f)
                    ASSERT_EQ (output.getSample (channel, n), dry[n]) << "power off is the exact dry input";
                else
                    ASSERT_NEAR (output.getSample (channel, n), expected, 2.0e-5f) << "channel " << channel;
            }
        }
    }
}

TEST_F (BlockProcessing, HqDelaysTheDryPathByTheOversamplerLatencyPlusOne)
{
    auto processor = makeProcessor();
    setParameter (*processor, WavelornAudioProcessor::hqIndex, 1.0f);
    // With power off the output is the dry path alone, so the buffer shows the dry delay directly.
    setParameter (*processor, WavelornAudioProcessor::powerIndex, 0.0f);

    // A ramp: a fractional delay of a straight line is exact.
    const auto ramp = [] (int n) { return 0.0001f * (float) n; };
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);

    // Eight blocks of the ramp. The last block begins at sample 1792.
    for (int first = 0; first < 8 * blockSize; first += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (channel, n, ramp (first + n));

        processor->processBlock (buffer, midi);
    }

    ASSERT_TRUE (processor->hqActive);
    const auto latency = processor->oversampler->getLatencyInSamples();
    EXPECT_GT (latency, 0.0f);
    EXPECT_EQ (processor->getLatencySamples(), juce::roundToInt (latency));
    // The dry delay runs at the oversampled rate, 96 kHz, in HQ.
    EXPECT_EQ (processor->dryDelayL.sampleRate, 2.0 * rate);

    const auto first = 7 * blockSize;
    for (int n = 0; n < blockSize; ++n)
    {
        // The expected sample is the ramp read latency + 1 samples back. Because the line is
        // straight, a fractional latency still gives an exact value within 1e-5.
        const auto expected = 0.0001f * ((float) (first + n) - latency - 1.0f);
        ASSERT_NEAR (buffer.getSample (0, n), expected, 1.0e-5f);
        ASSERT_NEAR (buffer.getSample (1, n), expected, 1.0e-5f);
    }

    // HQ off again: no latency, no delay, the engine at the host rate.
    setParameter (*processor, WavelornAudioProcessor::hqIndex, 0.0f);
    // Runs a few blocks so the HQ switch takes effect inside processBlock. The checks below rely
    // on this.
    run (*processor, 0.05);
    EXPECT_FALSE (processor->hqActive);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_EQ (processor->dryDelayL.sampleRate, rate);
}

TEST_F (BlockProcessing, TheEngineHearsTheInputOneAndAHalfTimesWithTheNoiseOnTop)
{
    auto processor = makeProcessor();
    // With the noise level at 0, the engine's input is the dry input times 1.5, to float
    // precision.
    setParameter (*processor, WavelornAudioProcessor::noiseIndex, 0.0f);
    // 0.02 s gives four blocks. engineInput and input both hold the last one.
    const auto [input, output] = run (*processor, 0.02);

    for (int n = 0; n < blockSize; ++n)
        ASSERT_FLOAT_EQ (processor->engineInput[(size_t) n], 1.5f * input.getSample (0, n));
}

TEST_F (BlockProcessing, TheNoiseEntersAtAnEighthOfTheRecordingFromThePlayerTheStereoModePicks)
{
    // "Full" only above 0.5: the mode at 0.5 exactly plays the "Original" recording.
    struct Case { float stereoMode; bool full; };
    // Boundary cases around 0.5: only values above it choose the full recording.
    const Case cases[] = { { 0.0f, false }, { 0.5f, false }, { 0.5001f, true }, { 1.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stereoMode);
        auto processor = makeProcessor();
        setParameter (*processor, WavelornAudioProcessor::stereoModeIndex, c.stereoMode);
        run (*processor, 0.01);
        // A player that ran has its read position above 0. The player that was not chosen stays at
        // its starting position.
        EXPECT_EQ (processor->fullNoisePlayer.readPosition > 0.0, c.full);
        EXPECT_EQ (processor->originalNoisePlayer.readPosition > 0.0, ! c.full);
    }

    // The level: at full Noise Level, 0.5 x 0.25 of the recording at the player's read
    // positions comes on top of 1.5 x the input. Levels are compared, so a wrong gain shows.
    auto processor = makeProcessor();
    setParameter (*processor, WavelornAudioProcessor::noiseIndex, 1.0f);
    auto& player = processor->fullNoisePlayer;
    // The recording is read straight from the player's buffer to build the expected noise.
    ASSERT_NE (player.currentBuffer, nullptr);
    const auto& recording = player.currentBuffer->audio;
    const auto start = player.readPosition;
    // Read positions advance by the file rate over the host rate per host sample. The position is
    // captured before the run, so position n of the block lines up with sample n.
    const auto step = player.fileSampleRate / player.hostSampleRate;

    // Exactly one block, 256 samples, so the positions computed from start cover the block the
    // engine receives.
    const auto [input, output] = run (*processor, blockSize / rate);
    double heard = 0.0, expected = 0.0;

    for (int n = 0; n < blockSize; ++n)
    {
        const auto position = start + n * step;
        const auto i = (int) position;
        const auto f = (float) (position - i);
        // Linear interpolation between neighbouring recording samples. For example, position 10.25
        // gives 0.75 times sample 10 plus 0.25 times sample 11.
        const auto sample = recording.getSample (0, i) * (1.0f - f) + recording.getSample (0, i + 1) * f;
        // What the engine received beyond 1.5 times the input is taken as the noise.
        const auto noise = processor->engineInput[(size_t) n] - 1.5f * input.getSample (0, n);
        heard += (double) noise * noise;
        // 0.125 is 0.5 times 0.25, the expected level at full Noise Level.
        expected += (double) (0.125f * sample) * (0.125f * sample);
    }

    ASSERT_GT (expected, 0.0);
    // Compares RMS values over the block, so the ratio must be 1 within 1 percent.
    EXPECT_NEAR (std::sqrt (heard / expected), 1.0, 0.01);
}

TEST_F (BlockProcessing, EachNoisePlayerReadsItsRecordingAtTheRecordingRateOverTheHostRateInHqToo)
{
    // The noise is mixed per host block, before the engine: in HQ too, a host sample takes
    // recordingRate / hostRate recording samples, or the noise would be pitched down an octave.
    // The rate is read from the recording itself, not from the player.
    const auto recordingRate = [] (wavelorn::NoiseRecording which)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (wavelorn::createNoiseRecordingStream (which).release(), true));
        // Returns 0 when the WAV cannot be read. The assertion below then fails that case.
        return reader != nullptr ? reader->sampleRate : 0.0;
    };

    struct Case { const char* what; bool hq; bool full; };
    const Case cases[] = {
        { "HQ off, Original", false, false },
        { "HQ off, Full",     false, true },
        { "HQ on, Original",  true,  false },
        { "HQ on, Full",      true,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        setParameter (*processor, WavelornAudioProcessor::hqIndex, c.hq ? 1.0f : 0.0f);
        setParameter (*processor, WavelornAudioProcessor::stereoModeIndex, c.full ? 1.0f : 0.0f);
        auto& player = c.full ? processor->fullNoisePlayer : processor->originalNoisePlayer;
        const auto fileRate = recordingRate (c.full ? wavelorn::NoiseRecording::full : wavelorn::NoiseRecording::original);
        ASSERT_GT (fileRate, 0.0);

        // run() counts its samples at the fixture's rate: whole blocks at any host rate.
        const auto runBlocks = [&] (int numBlocks) { run (*processor, numBlocks * blockSize / rate); };

        // At the first rate HQ switches inside a block; at the second the host prepares
        // again with HQ as it is. Both paths set the players' rate.
        for (const auto hostRate : { rate, 2.0 * rate })
        {
            SCOPED_TRACE (hostRate);
            ASSERT_NE (hostRate, fileRate) << "a rate equal to the recording's hides the step";
            // Preparing at a new rate must also update the players' step. At the first rate the HQ
            // change from the parameter happens in the next block instead.
            processor->prepareToPlay (hostRate, blockSize);
            // One block lets HQ settle before the read position is sampled.
            runBlocks (1);
            ASSERT_EQ (processor->hqActive, c.hq);

            constexpr int numBlocks = 8;
            const auto start = player.readPosition;
            runBlocks (numBlocks);
            // For example, 8 blocks are 2048 host samples. At 96 kHz the position should advance
            // by 2048 times fileRate over 96000, in HQ as well.
            EXPECT_NEAR (player.readPosition - start, numBlocks * blockSize * fileRate / hostRate, 1.0e-6);
        }
    }
}

TEST_F (BlockProcessing, NumbersThatAreNotFiniteNeverReachTheOutput)
{
    // Through a host's text request ("nan") or its automation (NaN): before these were
    // refused, the output stayed NaN even after the value was set back.
    for (const auto index : { WavelornAudioProcessor::mixIndex, WavelornAudioProcessor::outputGainIndex,
                              WavelornAudioProcessor::echoIntensityIndex })
    {
        auto processor = makeProcessor();
        // The real chain's output reaches the final mix, so a NaN anywhere in it would show in the
        // output.
        processor->replaceWet = false;
        auto* parameter = processor->getParameterAt (index);
        SCOPED_TRACE (parameter->paramID);

        for (const auto* text : { "nan", "-nan", "inf" })
        {
            // The value parsed from the text is set first, then a raw NaN, so both routes are
            // covered before each run.
            parameter->setValueNotifyingHost (parameter->getValueForText (text));
            parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            // 0.1 s is 19 blocks, enough for a smoother that held NaN to show it.
            const auto [input, output] = run (*processor, 0.1);

            for (int channel = 0; channel < 2; ++channel)
                for (int n = 0; n < blockSize; ++n)
                    ASSERT_TRUE (std::isfinite (output.getSample (channel, n))) << text;
        }

        // After non-finite input, the parameter holds its default value.
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
    }
}

TEST_F (BlockProcessing, ALongHostBlockIsProcessedInPiecesOfThePreparedSize)
{
    auto whole = makeProcessor();
    auto pieces = makeProcessor();

    for (auto* processor : { whole.get(), pieces.get() })
    {
        processor->replaceWet = false;
        // The real chain is replaced by the HQ round trip. Its output must then depend only on the
        // samples, not on how the host divided them into blocks.
        processor->passThrough = true;  // deterministic: the HQ round trip without the chain
        setParameter (*processor, WavelornAudioProcessor::hqIndex, 1.0f);
        setParameter (*processor, WavelornAudioProcessor::mixIndex, 0.5f);
    }

    // 1357 samples: five full pieces and a short one of 77.
    constexpr int length = 5 * blockSize + 77;
    auto wholeBuffer = makeInput (length, 0);
    auto piecesBuffer = makeInput (length, 0);
    juce::MidiBuffer midi;

    whole->processBlock (wholeBuffer, midi);

    for (int start = 0; start < length; start += blockSize)
    {
        // The AudioBuffer constructor with a start offset refers to piecesBuffer's memory, so each
        // piece is processed in place in the shared buffer.
        juce::AudioBuffer<float> piece (piecesBuffer.getArrayOfWritePointers(), 2, start, std::min (blockSize, length - start));
        pieces->processBlock (piece, midi);
    }

    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < length; ++n)
            ASSERT_EQ (wholeBuffer.getSample (channel, n), piecesBuffer.getSample (channel, n)) << n;
}

TEST_F (BlockProcessing, TheHostTempoIsReadWithSafeDefaultsAndRemapsOnlyWhenItChanges)
{
    struct Case { const char* what; bool hasPlayHead; bool hasPosition; std::optional<double> bpm; double hostBpm; float tapeBpm; };
    // Missing or invalid tempos (no play head, no position, unset, 0, negative, NaN) all fall back
    // to 120 bpm. 260 bpm is passed as it is, and 300 bpm is halved to 150 for the engine's tempo
    // only.
    const Case cases[] = {
        { "no play head",         false, false, {},            120.0, 120.0f },
        { "no position",          true,  false, {},            120.0, 120.0f },
        { "tempo left unset",     true,  true,  {},            120.0, 120.0f },
        { "260 bpm",              true,  true,  260.0,         260.0, 260.0f },
        { "300 bpm is halved",    true,  true,  300.0,         300.0, 150.0f },
        { "0 bpm",                true,  true,  0.0,           120.0, 120.0f },
        { "negative",             true,  true,  -90.0,         120.0, 120.0f },
        { "not a number",         true,  true,  std::nan (""), 120.0, 120.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        FixedPlayHead playHead;
        playHead.hasPosition = c.hasPosition;
        playHead.bpm = c.bpm;
        processor->setPlayHead (c.hasPlayHead ? &playHead : nullptr);

        run (*processor, 0.01);
        EXPECT_EQ (processor->engine.tempoBpm, c.tapeBpm);
        // hostPosition and lastBlockBpm keep the sanitised host tempo. The halving applies only to
        // engine.tempoBpm.
        EXPECT_EQ (processor->hostPosition.bpm, c.hostBpm);
        EXPECT_EQ (processor->lastBlockBpm, c.hostBpm);
        // The play head is a local variable, so it is detached before it goes out of scope.
        processor->setPlayHead (nullptr);
    }

    // A value changed behind the change flag's back shows when the engine maps again.
    auto processor = makeProcessor();
    FixedPlayHead playHead;
    playHead.bpm = 100.0;
    processor->setPlayHead (&playHead);
    run (*processor, 0.01);

    // Writing the value field directly skips setValueNotifyingHost, so no change is flagged.
    processor->getParameterAt (WavelornAudioProcessor::mixIndex)->value = 0.3f;
    run (*processor, 0.01);
    // The mix target keeps its earlier value, 1.0, because an unchanged tempo triggers no mapping.
    EXPECT_EQ (processor->mixSmooth.target, 1.0f) << "the same tempo maps nothing";

    playHead.bpm = 101.0;
    run (*processor, 0.01);
    // A tempo change maps all parameters, including the one written directly, and then clears the
    // change flag.
    EXPECT_EQ (processor->mixSmooth.target, 0.3f) << "a new tempo maps once";
    EXPECT_FALSE (processor->parametersChanged);
    processor->setPlayHead (nullptr);
}

TEST_F (BlockProcessing, PreparingAgainOnlyForANewRateOrBlockSizeAndKeepsTheValues)
{
    auto processor = makeProcessor();
    setParameter (*processor, WavelornAudioProcessor::mixIndex, 0.6f);
    run (*processor, 0.5);
    // After 0.5 s the power smoother is close to 1. That value is the reference for the state kept
    // across re-preparation.
    const auto settled = processor->powerSmooth.state;
    ASSERT_GT (settled, 0.99f);

    processor->prepareToPlay (rate, blockSize);
    // Calling prepareToPlay with the same rate and block size leaves the smoothers as they are.
    EXPECT_EQ (processor->powerSmooth.state, settled) << "same settings: not prepared again";

    processor->prepareToPlay (2.0 * rate, blockSize);
    EXPECT_EQ (processor->powerSmooth.state, 0.0f) << "a new rate prepares again";
    // The dry delay holds 10 ms at the new rate: 10 times 96000 times 0.001 gives 960 samples.
    EXPECT_EQ (processor->dryDelayL.size, (int) (10.0 * 2.0 * rate * 0.001));
    // Re-preparing resets the DSP state, but parameter values are kept.
    EXPECT_FLOAT_EQ (processor->getParameterAt (WavelornAudioProcessor::mixIndex)->getValue(), 0.6f);
}

TEST_F (BlockProcessing, BypassSilencesTheChannelsWithoutInput)
{
    // A mono input bus: only channel 0 carries input.
    auto processor = makeProcessor (true);
    auto buffer = makeInput (blockSize, 0);
    const auto input = makeInput (blockSize, 0);
    juce::MidiBuffer midi;

    processor->processBlockBypassed (buffer, midi);

    for (int n = 0; n < blockSize; ++n)
    {
        ASSERT_EQ (buffer.getSample (0, n), input.getSample (0, n));
        // Channel 1 has no input in this layout, so bypass writes silence to it rather than
        // passing through what the buffer held.
        ASSERT_EQ (buffer.getSample (1, n), 0.0f);
    }
}

// Switching HQ prepares the engine again inside the block; the convolution paths it
// replaces are dropped elsewhere. Switched as hosts' validators do (every parameter set at
// random before each block, while another thread sets them too), nothing is lost: once HQ
// rests, both convolution stages take their responses up again and the reverb tail is
// the one of a processor that was switched once.
class HqSwitchThreads : public BlockProcessing
{
protected:
    // A smaller block than the fixture's, so HQ switches fall between more blocks in the same
    // time.
    static constexpr int block = 64;

    /** Every parameter at its default except: reverb alone, at full volume. */
    static void reverbAlone (WavelornAudioProcessor& processor)
    {
        // Resets every parameter first, so whatever the random switching left behind does not
        // affect the tail.
        for (int i = 0; i < WavelornAudioProcessor::numParameters; ++i)
            setParameter (processor, i, processor.getParameterAt (i)->getDefaultValue());
        setParameter (processor, WavelornAudioProcessor::directPowerIndex, 0.0f);
        setParameter (processor, WavelornAudioProcessor::echoPowerIndex, 0.0f);
        setParameter (processor, WavelornAudioProcessor::noiseIndex, 0.0f);
        setParameter (processor, WavelornAudioProcessor::reverbAmountIndex, 1.0f);
    }

    /** Switches HQ off and on again (fresh convolution paths, empty histories), then runs
        silence until both stages run their responses at full gain and a little longer. */
    static bool settleInHq (WavelornAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // One block at each value: HQ off, then on, so both processors start from newly built
        // convolution paths.
        for (const float hq : { 0.0f, 1.0f })
        {
            setParameter (processor, WavelornAudioProcessor::hqIndex, hq);
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        const auto settled = [&] {
            for (auto* stage : { &processor.engine.inputConvolution, &processor.engine.reverbConvolution })
            {
                const auto agents = stage->getAgents();
                // A stage counts as settled when its responses are in place and agents 0 and 3 are
                // at gain 0.9999 or above.
                if (! stage->hasResponsesInPlace() || agents[0]->getGain() < 0.9999f || agents[3]->getGain() < 0.9999f)
                    return false;
            }
            return true;
        };
        // Polls with 1 ms sleeps for up to 120 s. The result is checked once more at the end, so a
        // timeout shows as false.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (! settled() && std::chrono::steady_clock::now() < deadline)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // A further 100 blocks of silence after settling, so both processors start the tail
        // measurement from the same state.
        for (int i = 0; i < 100; ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
        return settled();
    }

    /** A short burst, then silence: the mean square of the output from 50 to 250 ms. */
    static double tailPower (WavelornAudioProcessor& processor)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // The fixed seed gives both processors the same noise burst.
        juce::Random random (3);
        double sum = 0.0;
        int count = 0;
        for (int first = 0; first < (int) (0.25 * rate); first += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < block; ++n)
                    buffer.setSample (ch, n, first + n < 480 ? random.nextFloat() - 0.5f : 0.0f);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < block; ++n)
                {
                    const auto x = (double) buffer.getSample (ch, n);
                    EXPECT_TRUE (std::isfinite (x));
                    // Only samples from 2400 (50 ms) onward are counted, through to the end of the
                    // last block, about 250 ms. For example, 188 blocks of 64 end at 12032.
                    if (first + n >= (int) (0.05 * rate))
                    {
                        sum += x * x;
                        ++count;
                    }
                }
        }
        return sum / count;
    }
};

TEST_F (HqSwitchThreads, SwitchingAsValidatorsDoLosesNoConvolutionStage)
{
    // Both processors are given the same base directory.
    WavelornAudioProcessor reference (base), switched (base);
    for (auto* processor : { &reference, &switched })
        processor->prepareToPlay (rate, block);

    std::atomic<bool> running { true };
    // A second thread sets random parameters every 200 microseconds while the audio loop runs, as
    // host validators do.
    std::thread messageThread ([&] {
        juce::Random random (2);
        while (running.load())
        {
            setParameter (switched, random.nextInt (WavelornAudioProcessor::numParameters), random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (int i = 0; i < 60; ++i)
    {
        // Every parameter is randomised before each of the 60 blocks, so HQ may switch at any
        // block.
        for (int parameter = 0; parameter < WavelornAudioProcessor::numParameters; ++parameter)
            setParameter (switched, parameter, random.nextFloat());
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, 0.5f * (random.nextFloat() - 0.5f));
        switched.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, n)));
    }
    // The thread is stopped and joined before the processors are set up again, so nothing changes
    // parameters during the tail measurement.
    running = false;
    messageThread.join();

    for (auto* processor : { &reference, &switched })
    {
        reverbAlone (*processor);
        ASSERT_TRUE (settleInHq (*processor));
    }

    const auto expected = tailPower (reference);
    const auto heard = tailPower (switched);
    ASSERT_GT (expected, 1.0e-8);
    // The switched processor's tail power must be within 0.1 dB of the reference's.
    EXPECT_NEAR (10.0 * std::log10 (heard / expected), 0.0, 0.1);
}

