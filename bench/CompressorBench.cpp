#include "dsp/QX_EasyComp.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// One echo ducker as the engine runs it: a key that moves in and out of ducking, the
// echo as the processed signal. ns_per_sample is the time per sample.
namespace
{
constexpr int blockSize = 512;

struct Signals
{
    std::vector<float> key, echo;

    Signals() : key (blockSize), echo (blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // Bursts every 128 samples, so attack and release both run.
            key[(size_t) i] = (i / 128) % 2 == 0 ? 0.5f * (float) std::sin (0.07 * i) : 0.001f;
            echo[(size_t) i] = 0.3f * (float) std::sin (0.02 * i);
        }
    }
};

void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Ducker (benchmark::State& state)
{
    verindal::QX_EasyComp ducker;
    ducker.prepareAsDucker ((double) state.range (0));
    ducker.threshold = -30.0f;
    ducker.setReleaseMs (208.0f);
    const Signals in;
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            output[(size_t) i] = ducker.processSidechainSample (in.key[(size_t) i], in.echo[(size_t) i]);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
BENCHMARK (BM_Ducker)->ArgNames ({ "rate" })->Arg (48000)->Arg (96000);

// The compressor with every automatic option on: the most it can cost per sample.
void BM_CompressorAllAutomatic (benchmark::State& state)
{
    verindal::QX_EasyComp comp;
    comp.prepareAsDucker ((double) state.range (0));
    comp.threshold = -30.0f;
    comp.autoAttackRelease = comp.autoRelease = comp.autoKnee = comp.autoMakeup = true;
    comp.makeupMode = 0;
    const Signals in;
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            output[(size_t) i] = comp.processSample (in.key[(size_t) i]);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
BENCHMARK (BM_CompressorAllAutomatic)->ArgNames ({ "rate" })->Arg (48000)->Arg (96000);

// Reference: JUCE's compressor (level detector on the signal, gain in linear terms).
void BM_JuceCompressorReference (benchmark::State& state)
{
    juce::dsp::Compressor<float> comp;
    comp.prepare ({ (double) state.range (0), (juce::uint32) blockSize, 1 });
    comp.setThreshold (-30.0f);
    comp.setRatio (4.0f);
    comp.setAttack (6.0f);
    comp.setRelease (208.0f);
    const Signals in;
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            output[(size_t) i] = comp.processSample (0, in.key[(size_t) i]);
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
BENCHMARK (BM_JuceCompressorReference)->ArgNames ({ "rate" })->Arg (48000)->Arg (96000);

} // namespace
