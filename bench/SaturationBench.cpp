#include "dsp/QX_SaturationStage.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The playback colour stage of one track as the tape echo runs it: both pass filters
// retuned every sample, quantiser at 4096 levels. ns_per_sample is the time per sample.
namespace
{
constexpr int blockSize = 512;

std::vector<float> makeInput()
{
    std::vector<float> input (blockSize);
    for (int i = 0; i < blockSize; ++i)
        input[(size_t) i] = 0.4f * (float) std::sin (0.05 * i) + 0.1f * (float) std::sin (0.31 * i);
    return input;
}

void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SaturationStage (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const bool retune = state.range (1) != 0;
    verindal::QX_SaturationStage stage;
    stage.setDitherSeed (1);
    stage.prepare (rate);
    stage.drive = 0.996004045009613f;
    stage.quantiserLevels = 4096;
    const auto input = makeInput();
    std::vector<float> output (blockSize);

    double speed = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            if (retune)
            {
                // A slowly moving tape speed, as the engine's smoothed motor gives.
                speed = speed < 15.0 ? speed + 1e-4 : 4.5;
                stage.lowPass.setCutoff (std::clamp (1000.0 * std::exp (speed / 15.0), 1000.0, 15000.0));
                stage.highPass.setCutoff (std::clamp (600.0 / (speed + 1.0), 20.0, 600.0));
            }
            output[(size_t) i] = stage.processSample (input[(size_t) i]);
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
BENCHMARK (BM_SaturationStage)
    ->ArgNames ({ "rate", "retune" })
    ->Args ({ 48000, 0 })
    ->Args ({ 96000, 0 })
    ->Args ({ 48000, 1 })
    ->Args ({ 96000, 1 });

// Reference: JUCE's TPT state-variable filter for the same three filters (no bell mode,
// so a band-pass stands in), retuned the same way, and tanh in place of erf.
void BM_JuceReference (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 1 };
    juce::dsp::StateVariableTPTFilter<float> highPass, lowPass, band;
    highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    band.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    for (auto* f : { &highPass, &lowPass, &band })
        f->prepare (spec);
    band.setCutoffFrequency (415.0f);
    const auto input = makeInput();
    std::vector<float> output (blockSize);

    double speed = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            speed = speed < 15.0 ? speed + 1e-4 : 4.5;
            lowPass.setCutoffFrequency ((float) std::clamp (1000.0 * std::exp (speed / 15.0), 1000.0, 15000.0));
            highPass.setCutoffFrequency ((float) std::clamp (600.0 / (speed + 1.0), 20.0, 600.0));
            float x = input[(size_t) i];
            x = highPass.processSample (0, x);
            x = lowPass.processSample (0, x);
            x += band.processSample (0, x);
            output[(size_t) i] = std::tanh (x);
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    reportPerSample (state);
}
BENCHMARK (BM_JuceReference)->ArgNames ({ "rate" })->Arg (48000)->Arg (96000);

} // namespace
