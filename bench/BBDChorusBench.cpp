/*
 * Times the BBD chorus on a 512-sample stereo block of a fixed sine input at 48 and 96 kHz, with
 * both channels' power and level smoothing targets set so the effect is fully engaged. The work
 * buffer is refilled from the input before each call, because process overwrites its block in
 * place and would otherwise chorus its own previous output.
 */
#include "dsp/QX_BBDChorus.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The BBD chorus at the engine's block size, stereo, with the LFO sweeping. Reported
// per sample (both channels): items_per_second is samples per second.
static void BM_BBDChorusStereo (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    constexpr int blockSize = 512;

    verindal::QX_BBDChorus chorus;
    // A fixed seed gives every run the same random state, so the figures can be compared between
    // runs.
    chorus.setRandomSeed (1);
    chorus.prepare (sampleRate);
    chorus.setRate (1.7f);
    for (int c = 0; c < 2; ++c)
    {
        chorus.chorusPowerSmooth[c].target = 1.0f;
        chorus.chorusLevelSmooth[c].target = 0.8f;
    }

    juce::AudioBuffer<float> input (2, blockSize), work (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, 0.4f * (float) std::sin (0.05 * i + c));

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, input, c, 0, blockSize);
        chorus.process (juce::dsp::AudioBlock<float> (work));
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    // The counter holds samples processed; kIsRate divides that by the elapsed time, and kInvert
    // turns samples per second into time per sample.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_BBDChorusStereo)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
