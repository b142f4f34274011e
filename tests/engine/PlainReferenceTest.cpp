#include <gtest/gtest.h>
#include <cmath>
#include <map>

#include "engine/WavelornAudioProcessor.h"
#include "support/PlainTapeEcho.h"

// The processor, driven as a host drives it, against the plain reference of
// support/PlainTapeEcho: the same parameter values, host blocks, tempo and random seeds,
// the same output expected.
//
// How close: the reference takes the engine's documented maths (see PlainTapeEcho.h),
// so nearly every computation is the same arithmetic and agrees to the bit. Three are
// written differently in the engine, for speed: the compander's encoder (one square root
// for both roots, the envelope stepped as (1 - 2G) s + 2G |e|), the feedback low-pass
// (times 1 / (1 + g) rather than divided by 1 + g) and the drift filter's tanh (y) / y
// (a short series near 0). Each gives the same float unless its exact double result lies
// within a unit in the double's last place of a float's rounding boundary, and then one
// last bit, which the tape and the filters carry on at that size. Over this table every
// output sample agrees exactly today; the bound of 1e-6 only admits such a last bit. A
// wrong constant, mapping or routing moves the output by 1e-4 or (far) more. The values
// that do not depend on the audio (head times, speed step, motor speed) must be exact.
namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

struct Change
{
    int block; // counted from the phase's start
    const char* id;
    float value;
};

/** A stretch of the run: its settings (over the base), the host tempo, and the test
    signal from the start again. */
struct Phase
{
    const char* name;
    Settings settings;
    double bpm = 120.0;
    double seconds = 0.35;
    std::vector<Change> changes {};
};

/** One processor and one reference, prepared once, running the phases in a row. */
struct Run
{
    const char* name;
    int channels;
    bool hq;
    std::vector<Phase> phases;
};

// Every parameter, normalised: the echo with repeats at a moderate level; no noise (the
// reference leaves the noise loop out).
const Settings base {
    { "HQ", 0.0f }, { "POWER", 1.0f }, { "DPOWER", 1.0f }, { "DLEVEL", 0.5f }, { "EPOWER", 1.0f },
    { "EMODE", 0.4f }, { "EREPMODE", 1.0f }, { "EINT", 0.6f }, { "ERATE", 1.0f }, { "EVOL", 0.7f },
    { "SOSPOW", 0.0f }, { "CHPOWER", 0.0f }, { "CHRATE", 0.5f }, { "CHLVL", 0.5f }, { "REVAMT", 0.0f },
    { "REVLVL", 0.5f }, { "BASS", 0.5f }, { "TREBLE", 0.5f }, { "TSPEED", 1.0f }, { "STMODE", 1.0f },
    { "NOISE", 0.0f }, { "DUCK", 0.0f }, { "TGC", 0.5f }, { "AGE", 0.5f }, { "SYNC", 0.0f },
    { "IGAIN", 0.5f }, { "OGAIN", 0.5f }, { "MIX", 1.0f },
};

float mode (int m) { return (float) m / 5.0f; }

// The S-on-S tap sits 541 ms behind at 15 IPS: phases that play it run long enough to hear it.
constexpr double longTap = 0.62;

const std::vector<Phase> stereoPhases {
    { "head1", { { "EMODE", mode (0) } } },
    { "head2", { { "EMODE", mode (1) } } },
    { "head3", { { "EMODE", mode (2) } } },
    { "heads12", { { "EMODE", mode (3) } } },
    { "heads23", { { "EMODE", mode (4) } } },
    { "all", { { "EMODE", mode (5) } } },
    { "head1Long", { { "EMODE", mode (0) }, { "SOSPOW", 1.0f } }, 120.0, longTap },
    { "heads23LongOriginal", { { "EMODE", mode (4) }, { "SOSPOW", 1.0f }, { "STMODE", 0.0f } }, 120.0, longTap },
    { "allLongChorusReverbOriginal", { { "EMODE", mode (5) }, { "SOSPOW", 1.0f }, { "STMODE", 0.0f }, { "CHPOWER", 1.0f }, { "REVAMT", 0.8f } }, 120.0, longTap },
    { "heads12LongFull", { { "EMODE", mode (3) }, { "SOSPOW", 1.0f }, { "CHPOWER", 1.0f }, { "REVAMT", 0.5f }, { "CHRATE", 0.9f } }, 120.0, longTap },
    { "syncSlow", { { "SYNC", 1.0f }, { "ERATE", 0.75f } }, 90.0 },
    // 300 bpm runs the tape at 150; the long tap glides through the write position here.
    { "syncFastLong", { { "SYNC", 1.0f }, { "SOSPOW", 1.0f } }, 300.0, 0.5 },
    { "motorHalf", { { "TSPEED", 0.5f }, { "EMODE", mode (3) } } },
    { "motorStopped", { { "TSPEED", 0.0f }, { "ERATE", 0.3f } } },
    { "extremesHigh", { { "EINT", 1.0f }, { "TGC", 1.0f }, { "AGE", 1.0f }, { "EMODE", mode (0) }, { "IGAIN", 1.0f } } },
    { "extremesLow", { { "EINT", 0.0f }, { "TGC", 0.0f }, { "AGE", 0.0f }, { "ERATE", 0.0f }, { "OGAIN", 0.0f } } },
    { "repeatsOffEchoOff", { { "EREPMODE", 0.0f }, { "SOSPOW", 1.0f }, { "EPOWER", 0.0f } } },
    { "ducked", { { "DUCK", 0.7f }, { "EMODE", mode (3) } }, 120.0, 0.35, { { 10, "EVOL", 0.9f } } },
    { "moving", { { "EMODE", mode (3) }, { "BASS", 0.2f }, { "TREBLE", 0.9f }, { "MIX", 0.6f }, { "DLEVEL", 0.8f } }, 120.0, 0.5,
      { { 10, "ERATE", 0.4f }, { 20, "TSPEED", 0.7f }, { 30, "STMODE", 0.0f }, { 40, "EINT", 0.9f }, { 50, "EMODE", mode (4) },
        { 60, "POWER", 0.0f }, { 70, "POWER", 1.0f }, { 80, "DPOWER", 0.0f }, { 90, "AGE", 0.9f } } },
};

const std::vector<Phase> monoPhases {
    { "allLongOriginal", { { "EMODE", mode (5) }, { "SOSPOW", 1.0f }, { "STMODE", 0.0f }, { "CHPOWER", 1.0f }, { "REVAMT", 0.5f } }, 120.0, longTap },
    { "head2Full", { { "EMODE", mode (1) }, { "MIX", 0.5f }, { "DUCK", 0.3f } } },
    { "syncLongOriginal", { { "SYNC", 1.0f }, { "ERATE", 0.6f }, { "SOSPOW", 1.0f }, { "STMODE", 0.0f } }, 140.0, 0.5 },
};

const std::vector<Phase> hqPhases {
    { "allLongChorusReverbOriginal", { { "EMODE", mode (5) }, { "SOSPOW", 1.0f }, { "STMODE", 0.0f }, { "CHPOWER", 1.0f }, { "REVAMT", 0.6f } }, 120.0, longTap },
    { "syncMixedDucked", { { "SYNC", 1.0f }, { "MIX", 0.7f }, { "DUCK", 0.4f }, { "TSPEED", 0.5f } }, 100.0 },
};

/** A host's play head that knows only the tempo. */
struct TempoPlayHead final : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

/** Short bursts, different on the two sides, so that every tap's echo and every
    cross-feed stands apart. */
juce::AudioBuffer<float> testSignal (double rate, double seconds)
{
    juce::AudioBuffer<float> signal (2, (int) (rate * seconds));
    signal.clear();
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int burst = 0; burst < 3; ++burst)
        {
            const auto start = (int) (rate * (0.005 + 0.11 * burst + 0.04 * ch));
            for (int i = 0; i < (int) (rate * 0.004); ++i)
                signal.setSample (ch, start + i, (ch == 0 ? 0.8f : -0.6f) * (random.nextFloat() - 0.3f)
                                                     * std::exp (-(float) i / (float) (rate * 0.001)));
        }
    return signal;
}

void setParameter (WavelornAudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.parameterPointers)
        if (parameter->paramID == id)
            return parameter->setValueNotifyingHost (value);
    FAIL() << "no parameter " << id;
}

class PlainReference : public ::testing::TestWithParam<Run> {};

TEST_P (PlainReference, ProcessorMatchesTheReference)
{
    const auto& run = GetParam();
    constexpr double rate = 44100.0;
    constexpr int blockSize = 256;
    constexpr int blockSizes[] = { 256, 100, 1, 64, 255, 17, 128, 65 };

    const auto valuesFor = [] (const Phase& phase)
    {
        std::map<std::string, float> values;
        for (const auto& [id, v] : base)
            values[id] = v;
        for (const auto& [id, v] : phase.settings)
            values[id] = v;
        return values;
    };

    // The processor as a host sets it up: a state restored before the first preparation
    // (it carries HQ), then prepareToPlay.
    WavelornAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (run.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    auto values = valuesFor (run.phases.front());
    values["HQ"] = run.hq ? 1.0f : 0.0f;
    for (const auto& [id, v] : values)
        setParameter (processor, id, v);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    TempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    wavelorn::testing::PlainTapeEcho reference (run.channels);
    for (const auto& [id, v] : values)
        reference.set (id, v);
    reference.prepare (rate, blockSize);

    auto& e = processor.engine;
    e.driftRandom.setSeed (11);
    e.saturationL.setDitherSeed (12);
    e.saturationR.setDitherSeed (13);
    e.chorus.setRandomSeed (14);
    reference.seed (11, 12, 13, 14);

    // Both convolution stages of both sides swap their responses in on their own threads.
    for (int waited = 0; waited < 60000; waited += 5)
    {
        if (e.inputConvolution.hasResponsesInPlace() && e.reverbConvolution.hasResponsesInPlace() && reference.responsesInPlace())
            break;
        juce::Thread::sleep (5);
    }

    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    int k = 0;

    for (const auto& phase : run.phases)
    {
        SCOPED_TRACE (phase.name);
        for (const auto& [id, v] : valuesFor (phase))
            if (std::string (id) != "HQ")
            {
                setParameter (processor, id, v);
                reference.set (id, v);
            }
        playHead.bpm = phase.bpm;

        const auto input = testSignal (rate, phase.seconds);
        double worst = 0.0, energy = 0.0;
        int differing = 0;

        for (int position = 0, phaseBlock = 0; position < input.getNumSamples(); position += a.getNumSamples(), ++phaseBlock, ++k)
        {
            for (const auto& change : phase.changes)
                if (change.block == phaseBlock)
                {
                    setParameter (processor, change.id, change.value);
                    reference.set (change.id, change.value);
                }

            const auto n = juce::jmin (blockSizes[(size_t) k % std::size (blockSizes)], input.getNumSamples() - position);
            a.setSize (2, n, false, false, true);
            b.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
            {
                a.copyFrom (ch, 0, input, ch, position, n);
                b.copyFrom (ch, 0, input, ch, position, n);
            }

            processor.processBlock (a, midi);
            reference.processBlock (b, phase.bpm);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto difference = std::abs ((double) a.getSample (ch, i) - b.getSample (ch, i));
                    worst = std::max (worst, difference);
                    differing += difference != 0.0 ? 1 : 0;
                    energy += (double) b.getSample (ch, i) * b.getSample (ch, i);
                }

            for (size_t tap = 0; tap < 4; ++tap)
                ASSERT_EQ (processor.headTimeMs[tap].load(), reference.headTimeMs[tap]) << "head " << tap + 1 << ", block " << phaseBlock;
            ASSERT_EQ (processor.speedStepIndex.load(), reference.speedStepIndex) << "block " << phaseBlock;
            ASSERT_EQ (processor.motorSpeedDisplay.load(), reference.motorSpeedDisplay) << "block " << phaseBlock;
            ASSERT_EQ (processor.inputLevel.load(), reference.inputLevel) << "block " << phaseBlock;
        }

        ASSERT_GT (energy, 1e-3) << "the phase must be heard";
        ASSERT_LE (worst, 1e-6) << differing << " samples differ";
    }
}

INSTANTIATE_TEST_SUITE_P (Runs, PlainReference,
                          ::testing::Values (Run { "stereo", 2, false, stereoPhases },
                                             Run { "mono", 1, false, monoPhases },
                                             Run { "stereoHQ", 2, true, hqPhases },
                                             Run { "monoHQ", 1, true, { monoPhases[1] } }),
                          [] (const ::testing::TestParamInfo<Run>& param) { return std::string (param.param.name); });
} // namespace
