#include "dsp/QX_Convolver.h"
#include "dsp/TwoStageFFTConvolver.h"

#include "PacedRun.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// One convolution path with a 219,160-frame response at 48 kHz, block sizes as the
// engine gets them (head = block size rounded up to a power of two, tail = max (8192,
// 2 x head)). Counters:
//   audioCorePercent  time inside process, as % of one core (the audio thread's cost)
//   totalCorePercent  that plus the CPU time of every other thread (the tail thread)
//   medianCallUs, p99CallUs, maxCallUs, maxOverMedian: single process calls
//   maxHandOverCallUs  longest call that completed a tail block (and so woke the tail thread)
//   maxOtherOverMedian longest of all other calls / median call
// The threaded runs are paced in real time (each block is due at its audio time) on a
// real-time calling thread where the system allows it, as a host drives them. Their
// second argument says how the caller waits for the next block: 1 sleeps (caches and
// core go cold between calls, as in a lightly loaded host), 0 spins (caches stay warm).
// The synchronous-tail run goes flat out on one thread and shows the tail's spike.
// Reference: JUCE's zero-latency non-uniform convolution (head = block size rounded up
// to a power of two), flat out, which computes everything on the calling thread.
namespace
{
using namespace wavelorn_bench;

constexpr double sampleRate = 48000.0;
constexpr size_t responseLength = 219160;

std::vector<float> decayingNoise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> h (length);
    // About 60 dB of decay over the response.
    for (size_t i = 0; i < length; ++i)
        h[i] = noise (rng) * std::exp (-6.9f * static_cast<float> (i) / static_cast<float> (length));
    return h;
}

size_t headSizeFor (size_t blockSize)
{
    size_t head = 1;
    while (head < blockSize)
        head *= 2;
    return head;
}


void runPath (benchmark::State& state, verindal::TwoStageFFTConvolver& convolver, Pace pace)
{
    const auto blockSize = static_cast<size_t> (state.range (0));
    const auto head = headSizeFor (blockSize);
    const auto tail = std::max<size_t> (8192, 2 * head);
    const auto h = decayingNoise (responseLength, 1);
    if (! convolver.init (head, tail, h.data(), h.size()))
    {
        state.SkipWithError ("init failed");
        return;
    }

    // 6 s of audio: 35 tail blocks, well past the response length.
    const auto input = decayingNoise (blockSize * 64, 2);
    std::vector<float> output (blockSize);
    for (auto _ : state)
    {
        const auto run = runPaced (sampleRate, blockSize, pace, [&] (size_t b)
        {
            convolver.process (input.data() + (b % 64) * blockSize, output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
        });
        run.report (state);

        // The call that hands a tail block over, apart from the others.
        double maxHandOver = 0.0, maxOther = 0.0;
        for (size_t b = 0; b < run.callSeconds.size(); ++b)
        {
            auto& worst = ((b + 1) * blockSize) % tail == 0 ? maxHandOver : maxOther;
            worst = std::max (worst, run.callSeconds[b]);
        }
        state.counters["maxHandOverCallUs"] = 1e6 * maxHandOver;
        state.counters["maxOtherOverMedian"] = maxOther / run.median();
    }
}

/** JUCE's convolution, mono, with the response installed and faded in. */
class JuceReference
{
public:
    JuceReference (size_t head, const std::vector<float>& h, size_t maxBlockSize)
        : convolution (juce::dsp::Convolution::NonUniform { static_cast<int> (head) })
    {
        convolution.prepare ({ sampleRate, static_cast<juce::uint32> (maxBlockSize), 1 });

        juce::AudioBuffer<float> response (1, static_cast<int> (h.size()));
        response.copyFrom (0, 0, h.data(), static_cast<int> (h.size()));
        convolution.loadImpulseResponse (std::move (response), sampleRate, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        // A loader thread prepares the response and process takes it over; then run
        // past the crossfade to it.
        std::vector<float> buffer (maxBlockSize, 0.0f);
        for (int i = 0; ! isReady (h.size()) && i < 20000; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            process (buffer.data(), maxBlockSize);
        }
        for (int i = 0; i < 200; ++i)
            process (buffer.data(), maxBlockSize);
    }

    bool isReady (size_t length) const { return convolution.getCurrentIRSize() == static_cast<int> (length); }

    void process (float* data, size_t len)
    {
        float* channels[] = { data };
        juce::dsp::AudioBlock<float> block (channels, 1, len);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

private:
    juce::dsp::Convolution convolution;
};

void BM_JuceConvolutionReference (benchmark::State& state)
{
    const auto blockSize = static_cast<size_t> (state.range (0));
    const auto h = decayingNoise (responseLength, 1);
    JuceReference reference (headSizeFor (blockSize), h, blockSize);
    if (! reference.isReady (h.size()))
    {
        state.SkipWithError ("response not installed");
        return;
    }

    const auto numBlocks = static_cast<size_t> (6.0 * sampleRate) / blockSize;
    const auto input = decayingNoise (blockSize * 64, 2);
    std::vector<float> buffer (blockSize);
    std::vector<double> callSeconds (numBlocks);
    using Clock = std::chrono::steady_clock;

    for (auto _ : state)
    {
        double busy = 0.0;
        for (size_t b = 0; b < numBlocks; ++b)
        {
            std::copy_n (input.data() + (b % 64) * blockSize, blockSize, buffer.data());
            const auto t0 = Clock::now();
            reference.process (buffer.data(), blockSize);
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize (buffer.data());
            callSeconds[b] = std::chrono::duration<double> (t1 - t0).count();
            busy += callSeconds[b];
        }
        state.SetIterationTime (busy);
        auto sorted = callSeconds;
        std::sort (sorted.begin(), sorted.end());
        state.counters["audioCorePercent"] = 100.0 * busy / (static_cast<double> (numBlocks * blockSize) / sampleRate);
        state.counters["medianCallUs"] = 1e6 * sorted[sorted.size() / 2];
        state.counters["maxCallUs"] = 1e6 * sorted.back();
        state.counters["maxOverMedian"] = sorted.back() / sorted[sorted.size() / 2];
    }
}

void BM_ConvolverPathThreadedTail (benchmark::State& state)
{
    verindal::QX_Convolver convolver;
    RealtimeCaller realtime;
    state.counters["realtimeCaller"] = realtime.active ? 1 : 0;
    runPath (state, convolver, state.range (1) != 0 ? Pace::sleeping : Pace::spinning);
}

void BM_ConvolverPathSynchronousTail (benchmark::State& state)
{
    verindal::TwoStageFFTConvolver convolver;
    runPath (state, convolver, Pace::flatOut);
}

/** The four paths the plug-in runs: the input colouring response (37,680 frames at
    44.1 kHz) and the reverb (219,160 frames at 48 kHz), each stereo, at the engine rate
    (arg 0, Hz) and host block (arg 1), paced in real time with sleeps as a lightly loaded
    host drives them. Arg 2 picks the paths: 0 all four, 1 one reverb path, 2 one input
    path. Counters as for one path, over the paths run and every thread. */
void BM_ConvolverFourPaths (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto blockSize = static_cast<size_t> (state.range (1));
    const auto head = headSizeFor (blockSize);
    const auto tail = std::max<size_t> (8192, 2 * head);
    const auto inputLength = static_cast<size_t> (std::ceil (37680.0 * rate / 44100.0));
    const auto reverbLength = static_cast<size_t> (std::ceil (static_cast<double> (responseLength) * rate / sampleRate));

    std::vector<size_t> lengths { inputLength, inputLength, reverbLength, reverbLength };
    if (state.range (2) != 0)
        lengths = { state.range (2) == 1 ? reverbLength : inputLength };

    std::vector<std::unique_ptr<verindal::QX_Convolver>> paths;
    unsigned seed = 10;
    for (const auto length : lengths)
    {
        const auto h = decayingNoise (length, seed++);
        paths.push_back (std::make_unique<verindal::QX_Convolver>());
        if (! paths.back()->init (head, tail, h.data(), h.size()))
        {
            state.SkipWithError ("init failed");
            return;
        }
    }

    RealtimeCaller realtime;
    state.counters["realtimeCaller"] = realtime.active ? 1 : 0;

    const auto input = decayingNoise (blockSize * 64, 2);
    std::vector<float> output (blockSize);
    for (auto _ : state)
    {
        runPaced (rate, blockSize, Pace::sleeping, [&] (size_t b)
        {
            const auto* in = input.data() + (b % 64) * blockSize;
            for (auto& path : paths)
            {
                path->process (in, output.data(), blockSize);
                benchmark::DoNotOptimize (output.data());
            }
        }).report (state);
    }
}
} // namespace

BENCHMARK (BM_ConvolverPathThreadedTail)->ArgsProduct ({ { 32, 64, 256, 1024 }, { 1, 0 } })->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JuceConvolutionReference)->Arg (32)->Arg (64)->Arg (256)->Arg (1024)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConvolverPathSynchronousTail)->Arg (32)->Arg (64)->Arg (256)->Arg (1024)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ConvolverFourPaths)->ArgsProduct ({ { 48000 }, { 256 }, { 0, 1, 2 } })->ArgsProduct ({ { 96000 }, { 512 }, { 0, 1, 2 } })->Iterations (1)->Repetitions (5)->UseManualTime()->Unit (benchmark::kMillisecond);
