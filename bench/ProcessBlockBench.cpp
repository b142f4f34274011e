#include "PacedRun.h"

#include "engine/WavelornAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <ctime>
#include <vector>

// The whole plug-in per block, as a host runs it: echo, chorus and reverb on, stereo.
// Reported as the share of one core the plug-in takes in real time, and its inverse.
namespace
{
using namespace wavelorn_bench;

/** Stereo noise at a moderate level, the same every run. */
juce::AudioBuffer<float> makeNoise (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));
    return buffer;
}

void setParameter (WavelornAudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.parameterPointers)
        if (parameter->paramID == id)
            parameter->setValueNotifyingHost (value);
}

void prepare (WavelornAudioProcessor& processor, double rate, int block, bool hq)
{
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);

    // After the first preparation, which sends the defaults to the host again.
    setParameter (processor, "HQ", hq ? 1.0f : 0.0f);
    setParameter (processor, "CHPOWER", 1.0f);
    setParameter (processor, "REVAMT", 0.4f);
    setParameter (processor, "EMODE", 1.0f);
    setParameter (processor, "SOSPOW", 1.0f);

    // The first block switches HQ; then let the convolution stages swap their responses
    // in (on their own threads) and fade them in.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8 || ! (processor.engine.inputConvolution.hasResponsesInPlace() && processor.engine.reverbConvolution.hasResponsesInPlace()); ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        if (i >= 8)
            juce::Thread::sleep (5);
        if (i > 4000)
            break;
    }

    for (int i = 0; i < 2048 / block + 1; ++i)
        processor.processBlock (buffer, midi);
}

void BM_ProcessBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto block = (int) state.range (1);
    const auto hq = state.range (2) != 0;

    WavelornAudioProcessor processor;
    prepare (processor, rate, block, hq);

    // A second of noise, copied in slice by slice (a copy costs next to nothing here).
    const auto noise = makeNoise ((int) rate);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    double busySeconds = 0.0;
    const auto processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (auto _ : state)
    {
        if (position + block > noise.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, position, block);
        position += block;

        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        busySeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Share of one core while running in real time, and how many times faster than real time.
    const auto audioSeconds = (double) state.iterations() * block / rate;
    state.counters["core_percent"] = 100.0 * busySeconds / audioSeconds;
    state.counters["x_realtime"] = audioSeconds / busySeconds;

    // The same with the work of every thread of the process: the convolution tails and the
    // noise players run on their own threads.
    state.counters["all_threads_core_percent"] = 100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / audioSeconds;
}

/** The same in real time, as a host runs it: each block is due at its audio time, and the
    caller sleeps in between, so caches and cores go cold between calls. */
void BM_ProcessBlockRealTime (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto block = (int) state.range (1);
    WavelornAudioProcessor processor;
    prepare (processor, rate, block, state.range (2) != 0);

    const auto noise = makeNoise (64 * block);

    RealtimeCaller realtime;
    state.counters["realtimeCaller"] = realtime.active ? 1 : 0;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        runPaced (rate, (size_t) block, Pace::sleeping, [&] (size_t b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise, ch, (int) (b % 64) * block, block);
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }).report (state);
    }
}

/** The tape echo half of the engine alone (all four heads, feedback on), per stereo sample. */
void BM_TapeEcho (benchmark::State& state)
{
    const auto sync = state.range (0) != 0;
    WavelornAudioProcessor processor;
    prepare (processor, 48000.0, 256, false);
    setParameter (processor, "SYNC", sync ? 1.0f : 0.0f);
    setParameter (processor, "EREPMODE", 1.0f);
    processor.updateParameters();

    // The input is copied from ready noise, so that drawing it is not timed as well.
    const auto noise = makeNoise (64 * 256);
    juce::AudioBuffer<float> buffer (2, 256);
    int slice = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, 256 * (slice % 64), 256);
        ++slice;

        juce::dsp::AudioBlock<float> block (buffer);
        processor.processTapeEcho (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 256,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The callback that sees an HQ switch re-prepares the engine inside it. Called at a
    real-time priority, as a host calls it, where the system allows that. The first toggle
    finds both convolution stages settled (first_toggle_ms; run this benchmark alone and it
    is the first of the process); the later ones follow each other block by block. */
void BM_LongestCallbackDuringHqToggle (benchmark::State& state)
{
    WavelornAudioProcessor processor;
    prepare (processor, 48000.0, 256, false);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double longestMs = 0.0, firstMs = -1.0;
    bool hq = false;
    RealtimeCaller realtime;
    state.counters["realtimeCaller"] = realtime.active ? 1 : 0;

    for (auto _ : state)
    {
        hq = ! hq;
        setParameter (processor, "HQ", hq ? 1.0f : 0.0f);
        buffer.clear();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.processBlock (buffer, midi);
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        longestMs = juce::jmax (longestMs, ms);
        if (firstMs < 0.0)
            firstMs = ms;
    }

    state.counters["longest_ms"] = longestMs;
    state.counters["first_toggle_ms"] = firstMs;
}

/** The switches a user flips during playback, each alone: the callback that sees one
    against the steady callbacks of the same process. As a host plays: HQ as asked, chorus,
    reverb, all heads, S on S and repeat on; blocks paced at their audio time by a
    real-time caller where the system allows that. First 3 s without a switch (the steady
    run), then 3 s with the control flipped every 0.1 s, applied inside the callback before
    processBlock, as a host applies its queued parameter changes. Run each alone (a fresh
    process), e.g. --benchmark_filter='Switch/POWER/block:256/hq:1/'.
      steady_median_us, steady_max_us   the run without switches
      steady_spaced_max_us              the longest of its callbacks spaced as the
                                        switches are (as many): what switch_max_us
                                        would be if a switch cost nothing, on a
                                        machine whose other load delays some calls
      switch_median_us, switch_max_us   the callbacks that carried a switch
      first_switch_us                   the first switch of the process
      after_switch_max_us               the longest of the 4 callbacks after each switch
      median_over_steady                switch_median_us / steady_median_us
      max_over_steady                   switch_max_us / steady_median_us */
void BM_LongestCallbackDuringSwitch (benchmark::State& state, const char* parameterId)
{
    constexpr double rate = 48000.0;
    const auto block = (int) state.range (0);
    WavelornAudioProcessor processor;
    prepare (processor, rate, block, state.range (1) != 0);
    setParameter (processor, "EREPMODE", 1.0f);

    QX_NewFloatParameter* control = nullptr;
    for (auto* parameter : processor.parameterPointers)
        if (parameter->paramID == parameterId)
            control = parameter;

    const auto noise = makeNoise (64 * block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto processNext = [&] (size_t b)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, (int) (b % 64) * block, block);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    // Two seconds of the steady state before anything is timed.
    for (size_t b = 0; b < (size_t) (2.0 * rate) / (size_t) block; ++b)
        processNext (b);

    RealtimeCaller realtime;
    state.counters["realtimeCaller"] = realtime.active ? 1 : 0;

    const auto blocksPerSwitch = juce::jmax<size_t> (1, (size_t) std::lround (0.1 * rate / block));
    constexpr size_t blocksAfter = 4;

    for (auto _ : state)
    {
        const auto steady = runPaced (rate, (size_t) block, Pace::sleeping, 3.0, processNext);

        const auto switching = runPaced (rate, (size_t) block, Pace::sleeping, 3.0, [&] (size_t b)
        {
            if (b % blocksPerSwitch == blocksPerSwitch / 2)
                control->setValue (control->getValue() >= 0.5f ? 0.0f : 1.0f);
            processNext (b);
        });

        const auto sinceSwitch = [&] (size_t b) { return (b + blocksPerSwitch - blocksPerSwitch / 2) % blocksPerSwitch; };
        std::vector<double> switches;
        double afterMax = 0.0, steadySpacedMax = 0.0;
        for (size_t b = 0; b < switching.callSeconds.size(); ++b)
        {
            if (sinceSwitch (b) == 0)
                switches.push_back (switching.callSeconds[b]);
            else if (sinceSwitch (b) <= blocksAfter)
                afterMax = std::max (afterMax, switching.callSeconds[b]);
        }

        for (size_t b = 0, taken = 0; b < steady.callSeconds.size() && taken < switches.size(); ++b)
            if (sinceSwitch (b) == 0)
            {
                steadySpacedMax = std::max (steadySpacedMax, steady.callSeconds[b]);
                ++taken;
            }

        const auto steadyOrder = steady.sorted();
        const auto steadyMedian = steadyOrder[steadyOrder.size() / 2];
        const auto firstSwitch = switches.front();
        std::sort (switches.begin(), switches.end());

        state.SetIterationTime (switches.back());
        state.counters["steady_median_us"] = 1e6 * steadyMedian;
        state.counters["steady_max_us"] = 1e6 * steadyOrder.back();
        state.counters["steady_spaced_max_us"] = 1e6 * steadySpacedMax;
        state.counters["switch_median_us"] = 1e6 * switches[switches.size() / 2];
        state.counters["switch_max_us"] = 1e6 * switches.back();
        state.counters["first_switch_us"] = 1e6 * firstSwitch;
        state.counters["after_switch_max_us"] = 1e6 * afterMax;
        state.counters["median_over_steady"] = switches[switches.size() / 2] / steadyMedian;
        state.counters["max_over_steady"] = switches.back() / steadyMedian;
    }
}

/** A run as hosts' validators drive a plug-in: 500 blocks of 32 samples at 44.1 kHz, every
    parameter (HQ included) set to a random value before each block from the audio thread,
    while another thread, standing for the message thread, sets random values too. HQ
    then flips about every other block, and each flip prepares the engine again. The
    blocks are called at a real-time priority where the system allows that. */
void BM_ValidatorLikeRun (benchmark::State& state)
{
    for (auto _ : state)
    {
        WavelornAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (44100.0, 32);
        processor.prepareToPlay (44100.0, 32);

        std::atomic<bool> running { true };
        std::thread messageThread ([&processor, &running]
        {
            juce::Random random (2);
            while (running.load())
            {
                auto* parameter = processor.parameterPointers[(size_t) random.nextInt ((int) processor.parameterPointers.size())];
                parameter->setValueNotifyingHost (random.nextFloat());
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        juce::Random random (1);
        double longestMs = 0.0;
        RealtimeCaller realtime;
        state.counters["realtimeCaller"] = realtime.active ? 1 : 0;
        const auto start = std::chrono::steady_clock::now();
        for (int block = 0; block < 500; ++block)
        {
            for (auto* parameter : processor.parameterPointers)
                parameter->setValueNotifyingHost (random.nextFloat());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 32; ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

            const auto blockStart = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            longestMs = std::max (longestMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - blockStart).count());
        }
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        running = false;
        messageThread.join();
        state.SetIterationTime (seconds);
        state.counters["run_seconds"] = seconds;
        state.counters["longest_block_ms"] = longestMs;
    }
}
} // namespace

BENCHMARK (BM_ProcessBlock)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 32, 256, 1024 }, { 0, 1 } })
    ->ArgNames ({ "rate", "block", "hq" })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.5);

BENCHMARK (BM_ProcessBlockRealTime)
    ->ArgsProduct ({ { 48000 }, { 256 }, { 0, 1 } })
    ->ArgNames ({ "rate", "block", "hq" })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_TapeEcho)->ArgNames ({ "sync" })->Arg (0)->Arg (1);

BENCHMARK (BM_LongestCallbackDuringHqToggle)->Iterations (6)->Unit (benchmark::kMillisecond);

// Power, Echo Power, Chorus Power, S on S, Stereo Mode, Sync.
#define WAVELORN_SWITCH_BENCHMARK(id)                                              \
    BENCHMARK_CAPTURE (BM_LongestCallbackDuringSwitch, id, #id)                    \
        ->ArgsProduct ({ { 64, 256 }, { 0, 1 } })                                  \
        ->ArgNames ({ "block", "hq" })                                             \
        ->Iterations (1)                                                           \
        ->UseManualTime()                                                          \
        ->Unit (benchmark::kMicrosecond)

WAVELORN_SWITCH_BENCHMARK (POWER);
WAVELORN_SWITCH_BENCHMARK (EPOWER);
WAVELORN_SWITCH_BENCHMARK (CHPOWER);
WAVELORN_SWITCH_BENCHMARK (SOSPOW);
WAVELORN_SWITCH_BENCHMARK (STMODE);
WAVELORN_SWITCH_BENCHMARK (SYNC);

BENCHMARK (BM_ValidatorLikeRun)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
