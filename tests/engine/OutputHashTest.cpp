/*
 * Computes deterministic 64-bit hashes of audio output and prints one line per case. Each scenario
 * gets a fresh processor with its bus layout, optional play head, rate, block size and parameters.
 * The processor waits for its convolution responses and has its random sources seeded, then
 * processes a fixed 1.5 s input block by block. The bits of every output sample, and the head-time
 * displays at the end, are folded into the hash. The saturation stage and the chorus are also
 * hashed on their own, without the processor.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <fftw3.h>

#include "dsp/QX_BBDChorus.h"
#include "dsp/QX_SaturationStage.h"
#include "engine/WavelornAudioProcessor.h"

// Hashes of the engine's output over a fixed table of scenarios, for restructuring work:
// record them before a change, run them after it, and the two lists must be identical.
// The figures depend on the machine's vector maths (libmvec picks its path by CPU), so
// they are compared between builds on one machine, never stored. FFT sizes planned by
// measurement can pick another algorithm in each process (the last bits differ), so the
// plans come from a wisdom file, written by the first run. Disabled by default:
//   WAVELORN_FFT_WISDOM=/tmp/wisdom wavelorn_engine_tests --gtest_also_run_disabled_tests
//       --gtest_filter='*OutputHash*'
namespace
{
struct Hash
{
    // The bytes of each float's bit pattern are folded in from lowest to highest by shifting, so
    // the order does not depend on the machine's byte order. Because the hash works on bits, it
    // tells -0 from +0 and one NaN pattern from another.
    std::uint64_t value = 14695981039346656037ull; // FNV-1a

    void add (const float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                value ^= (bits >> (8 * b)) & 0xffu;
                value *= 1099511628211ull;
            }
        }
    }
};

class FixedTempo : public juce::AudioPlayHead
{
public:
    // A play head that reports a fixed tempo, playing, at quarter-note position 1.
    explicit FixedTempo (double bpmToUse) : bpm (bpmToUse) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setPpqPosition (1.0);
        return info;
    }

    double bpm;
};

struct Scenario
{
    const char* name;
    double rate;
    int block;
    int inputs;
    double bpm; // 0: no play head
    std::vector<std::pair<const char*, float>> parameters;
    // With varyBlocks, each host block is cut to the next size in pattern; level scales the noise
    // in the input.
    bool varyBlocks = false;
    float level = 0.3f;
};

// Sets every parameter whose ID matches, using a normalised value. An unknown ID is ignored
// without a failure, so a mistyped ID leaves that scenario's setting at its default.
void set (WavelornAudioProcessor& processor, const char* id, float value)
{
    for (auto* parameter : processor.parameterPointers)
        if (parameter->paramID == id)
            parameter->setValueNotifyingHost (value);
}

std::uint64_t hashScenario (const Scenario& scenario)
{
    WavelornAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    // Any inputs count other than 1 gives a stereo input bus.
    layout.inputBuses.add (scenario.inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);

    // tempo is declared after processor, so it is destroyed first; this is why the play head is
    // cleared before returning.
    FixedTempo tempo (scenario.bpm);
    if (scenario.bpm > 0.0)
        processor.setPlayHead (&tempo);

    processor.setRateAndBufferSizeDetails (scenario.rate, scenario.block);
    processor.prepareToPlay (scenario.rate, scenario.block);
    for (auto& [id, value] : scenario.parameters)
        set (processor, id, value);

    // HQ re-prepares the engine: do it before any audio, then let the responses swap in
    // while nothing runs, so their fade-ins start with the first block.
    processor.updateParameters();
    // Waits up to 30 s, in 5 ms sleeps, for both convolutions; if they are still not ready, the
    // run goes on regardless.
    for (int waited = 0; waited < 30000; waited += 5)
    {
        if (processor.engine.inputConvolution.hasResponsesInPlace() && processor.engine.reverbConvolution.hasResponsesInPlace())
            break;
        juce::Thread::sleep (5);
    }

    // The random sources are seeded after preparation and the wait, just before the first block,
    // so every run draws the same sequences.
    processor.engine.driftRandom.setSeed (11);
    processor.engine.saturationL.setDitherSeed (12);
    processor.engine.saturationR.setDitherSeed (13);
    processor.engine.chorus.setRandomSeed (14);

    // Noise with a few clicks and a loud burst, the same every run.
    const int length = (int) (1.5 * scenario.rate);
    // The input lasts 1.5 s, which is 72000 samples at 48 kHz. In the first third the noise spans
    // plus or minus level / 2, and after that 5% of it. A click of 0.9 lands wherever i % 7919
    // equals the channel, so channel 1's clicks trail channel 0's by one sample. Samples length /
    // 2 + 1 to length / 2 + 299 are scaled by 40.
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
        {
            auto x = scenario.level * (random.nextFloat() - 0.5f) * (i < length / 3 ? 1.0f : 0.05f);
            if (i % 7919 == ch)
                x = 0.9f;
            if (i > length / 2 && i < length / 2 + 300)
                x *= 40.0f;
            input.setSample (ch, i, x);
        }

    Hash hash;
    juce::AudioBuffer<float> block (2, scenario.block);
    juce::MidiBuffer midi;
    // With varyBlocks, the block lengths cycle through these values, clipped to the scenario's
    // block size and to the input that remains.
    const int pattern[] = { 1, 17, 64, 100, 255, 3, 128 };
    int step = 0;
    for (int position = 0; position < length;)
    {
        auto n = juce::jmin (scenario.block, length - position);
        if (scenario.varyBlocks)
            n = juce::jmin (n, pattern[step++ % 7]);
        // The final true keeps the allocated storage while the size changes; clear then leaves the
        // second channel at zero when only one input channel is copied in.
        block.setSize (2, n, false, false, true);
        block.clear();
        for (int ch = 0; ch < scenario.inputs; ++ch)
            block.copyFrom (ch, 0, input, ch, position, n);
        processor.processBlock (block, midi);
        // Both output channels are hashed after every block, in order.
        for (int ch = 0; ch < 2; ++ch)
            hash.add (block.getReadPointer (ch), n);
        position += n;
    }

    // The display values follow the tape as well.
    for (auto& t : processor.engine.headTimeMs)
    {
        // Each head time is read atomically and hashed as one float.
        const auto v = t.load();
        hash.add (&v, 1);
    }

    // Cleared before tempo goes out of scope.
    processor.setPlayHead (nullptr);
    return hash.value;
}

// Drives two saturation stages directly, at 48 kHz with drive 0.6 and fixed dither seeds.
std::uint64_t hashSaturation()
{
    // Both paths of the stage: one sample at a time and a block of two tracks, with
    // inputs that overflow its filters so the careful runs are taken too.
    Hash hash;
    verindal::QX_SaturationStage left, right;
    for (auto* stage : { &left, &right })
    {
        stage->prepare (48000.0);
        stage->drive = 0.6f;
    }
    left.setDitherSeed (1);
    right.setDitherSeed (2);

    juce::Random random (3);
    std::vector<float> single (4000);
    for (size_t i = 0; i < single.size(); ++i)
    {
        // The quantiser levels cycle through powers of two from 16 to 32768, repeating every 12
        // samples.
        left.quantiserLevels = 1 << (4 + (int) (i % 12));
        single[i] = left.processSample (random.nextFloat() - 0.5f);
    }
    hash.add (single.data(), (int) single.size());

    constexpr int n = 300;
    std::vector<float> xL (n), xR (n), dL (n), dR (n);
    std::vector<int> levels (n);
    std::vector<double> coefficients (6 * n);
    for (int block = 0; block < 12; ++block)
    {
        for (int i = 0; i < n; ++i)
        {
            xL[(size_t) i] = random.nextFloat() - 0.5f;
            xR[(size_t) i] = 0.3f * (random.nextFloat() - 0.5f);
            // The per-sample levels run from 8 to 65536, shifted by one step each block.
            levels[(size_t) i] = 1 << (3 + (i + block) % 14);
            // Coefficient arrays 0 and 3 hold values from 0.5 to 0.6, and the other four hold
            // values from 0 to 0.2.
            for (int k = 0; k < 6; ++k)
                coefficients[(size_t) (k * n + i)] = k % 3 == 0 ? 0.5 + 0.1 * random.nextDouble() : 0.2 * random.nextDouble();
        }
        // Block 5 puts values near the float maximum into both tracks, and block 7 puts a NaN into
        // the left track.
        if (block == 5)
            xL[100] = 3.0e38f, xR[101] = -3.0e38f;
        if (block == 7)
            xL[10] = std::numeric_limits<float>::quiet_NaN();
        // Dither sums are drawn for all 300 samples in every block, even when count is smaller.
        left.drawDitherSums (dL.data(), n);
        right.drawDitherSums (dR.data(), n);
        const double* c = coefficients.data();
        // PassTuning receives the six arrays as two groups of three pointers into coefficients.
        const verindal::QX_SaturationStage::PassTuning tuning { { c, c + n, c + 2 * n }, { c + 3 * n, c + 4 * n, c + 5 * n } };
        // count shrinks by 7 per block, from 300 down to 223.
        const int count = n - block * 7;
        verindal::QX_SaturationStage::processPairBlock (left, right, xL.data(), xR.data(), count, dL.data(), dR.data(),
                                                        levels.data(), tuning);
        // Only the first count samples, read after the call, enter the hash.
        hash.add (xL.data(), count);
        hash.add (xR.data(), count);
    }
    return hash.value;
}

// Runs one second of noise at 48 kHz through a chorus with a fixed seed, rate and smoothing
// targets, in sub-blocks of changing size, and hashes the result.
std::uint64_t hashChorus (int channels, float lfoRate)
{
    Hash hash;
    verindal::QX_BBDChorus chorus;
    chorus.setRandomSeed (11);
    chorus.prepare (48000.0);
    chorus.setRate (lfoRate);
    for (int c = 0; c < 2; ++c)
    {
        // The targets of both smoothers are set even when only one channel is processed.
        chorus.chorusPowerSmooth[c].target = 1.0f;
        chorus.chorusLevelSmooth[c].target = 0.8f;
    }

    juce::Random random (4);
    juce::AudioBuffer<float> buffer (channels, 48000);
    // Samples 20001 to 20099 are scaled to as much as about 5e36 instead of 0.25, and sample 30000
    // of channel 0 is then set to infinity.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (random.nextFloat() - 0.5f) * (i > 20000 && i < 20100 ? 1.0e37f : 0.5f));
    buffer.setSample (0, 30000, std::numeric_limits<float>::infinity());

    // whole is a view of the buffer's storage, so each processed sub-block writes straight into
    // buffer.
    juce::dsp::AudioBlock<float> whole (buffer);
    // The sizes add up to 1005 per cycle, with lengths just below, at and just above 64.
    const int sizes[] = { 512, 1, 63, 64, 65, 300 };
    for (int start = 0, k = 0; start < buffer.getNumSamples(); ++k)
    {
        const auto n = juce::jmin (sizes[k % 6], buffer.getNumSamples() - start);
        chorus.process (whole.getSubBlock ((size_t) start, (size_t) n));
        start += n;
    }
    for (int c = 0; c < channels; ++c)
        hash.add (buffer.getReadPointer (c), buffer.getNumSamples());
    return hash.value;
}

const std::vector<Scenario>& scenarios()
{
    // Built once, on the first call. The parameter values are normalised, and the trailing fields
    // keep their defaults of fixed blocks and level 0.3 unless a row gives them, as the
    // varying-block and loud rows do.
    static const std::vector<Scenario> table {
        { "default", 48000.0, 256, 2, 0.0, {} },
        { "mode0 long tap", 48000.0, 256, 2, 0.0, { { "EMODE", 0.0f }, { "SOSPOW", 1.0f } } },
        { "mode1 repeat", 44100.0, 512, 2, 0.0, { { "EMODE", 0.2f }, { "EREPMODE", 1.0f }, { "EINT", 1.0f } } },
        { "mode3 motor 0", 48000.0, 256, 2, 0.0, { { "EMODE", 0.6f }, { "TSPEED", 0.0f }, { "TGC", 1.0f } } },
        { "mode4 sync 120", 48000.0, 256, 2, 0.0, { { "EMODE", 0.8f }, { "SYNC", 1.0f }, { "TSPEED", 0.5f } } },
        { "mode5 sync 97 long", 48000.0, 128, 2, 97.0, { { "EMODE", 1.0f }, { "SYNC", 1.0f }, { "SOSPOW", 1.0f }, { "EREPMODE", 1.0f } } },
        { "intensity trimmer extremes", 48000.0, 256, 2, 0.0, { { "EINT", 1.0f }, { "TGC", 1.0f }, { "AGE", 1.0f } } },
        { "intensity trimmer low", 48000.0, 256, 2, 0.0, { { "EINT", 0.0f }, { "TGC", 0.0f }, { "AGE", 0.0f } } },
        { "ducking", 48000.0, 256, 2, 0.0, { { "DUCK", 0.8f }, { "EMODE", 0.4f } } },
        { "mono original", 48000.0, 256, 1, 0.0, { { "STMODE", 0.0f }, { "CHPOWER", 1.0f } } },
        { "chorus reverb full", 48000.0, 256, 2, 0.0, { { "CHPOWER", 1.0f }, { "REVAMT", 0.6f }, { "CHRATE", 0.9f }, { "BASS", 0.1f }, { "TREBLE", 0.9f } } },
        { "hq chorus reverb", 48000.0, 256, 2, 0.0, { { "HQ", 1.0f }, { "CHPOWER", 1.0f }, { "REVAMT", 0.4f }, { "SOSPOW", 1.0f } } },
        { "hq mono", 44100.0, 64, 1, 0.0, { { "HQ", 1.0f }, { "STMODE", 0.0f }, { "DUCK", 0.3f } } },
        { "varying blocks", 48000.0, 256, 2, 0.0, { { "CHPOWER", 1.0f }, { "REVAMT", 0.3f }, { "MIX", 0.6f } }, true },
        { "hq varying blocks", 96000.0, 256, 2, 0.0, { { "HQ", 1.0f }, { "CHPOWER", 1.0f }, { "EMODE", 0.0f } }, true },
        { "loud", 48000.0, 256, 2, 0.0, { { "IGAIN", 1.0f }, { "OGAIN", 0.8f }, { "CHPOWER", 1.0f }, { "EINT", 1.0f } }, false, 4.0f },
        { "echo off direct", 48000.0, 32, 2, 0.0, { { "EPOWER", 0.0f }, { "DLEVEL", 0.8f }, { "MIX", 0.5f } } },
    };
    return table;
}
} // namespace

TEST (OutputHash, DISABLED_PrintsTheEngineOutputHashes)
{
    // Without this variable the test stops here, since the FFT plans must come from the same file
    // on every run.
    const auto* wisdom = std::getenv ("WAVELORN_FFT_WISDOM");
    ASSERT_NE (wisdom, nullptr) << "set WAVELORN_FFT_WISDOM to a file for the FFT plans";
    // fftwf_import_wisdom_from_filename returns nonzero on success, so a missing or unreadable
    // file leaves haveWisdom false.
    const bool haveWisdom = fftwf_import_wisdom_from_filename (wisdom) != 0;

    // Each line holds the name, left-aligned in 28 columns, and the hash as 16 zero-padded hex
    // digits.
    for (const auto& scenario : scenarios())
        std::printf ("hash %-28s %016llx\n", scenario.name, (unsigned long long) hashScenario (scenario));

    std::printf ("hash %-28s %016llx\n", "saturation stage", (unsigned long long) hashSaturation());
    std::printf ("hash %-28s %016llx\n", "chorus stereo", (unsigned long long) hashChorus (2, 1.3f));
    std::printf ("hash %-28s %016llx\n", "chorus mono", (unsigned long long) hashChorus (1, 3.0f));

    // Wisdom is exported only when none was imported, so the first run writes the file and later
    // runs plan from it.
    if (! haveWisdom)
        fftwf_export_wisdom_to_filename (wisdom);
}
