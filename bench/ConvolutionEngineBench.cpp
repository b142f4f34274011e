/*
 * Measures the wall time from handing each engine its embedded impulse response until the engine
 * reports responses ready on agents 0 and 3. Engines are built and prepared before the clock
 * starts, so only the loading and the work it sets off are timed. The calling thread polls until
 * every engine is ready, and that wall time is reported as the iteration time.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <juce_cryptography/juce_cryptography.h>

#include "dsp/QX_Convolution.h"
#include "embedded/inputImpulseResponse.h"
#include "embedded/reverbImpulseResponse.h"

namespace
{
struct EmbeddedResponse
{
    const char* data;
    size_t size;
    juce::String name;
};

/** Time from loading the embedded responses until every engine has both straight paths'
    convolvers swapped in: the preparation threads' whole job (read, shape, resample to
    48 kHz, build the two-stage convolvers, swap). Arg: 0 input, 1 reverb, 2 both at once,
    as the engine preparation starts them. */
void BM_PrepareAndSwapAt48k (benchmark::State& state)
{
    using namespace wavelorn::resources;
    std::vector<EmbeddedResponse> responses;
    // Arg 1 skips the input response and arg 0 skips the reverb, so arg 2 keeps both; each
    // response is named by the hex MD5 of its bytes.
    if (state.range (0) != 1)
        responses.push_back ({ inputImpulseResponse, inputImpulseResponseSize(),
                               juce::MD5 (inputImpulseResponse, inputImpulseResponseSize()).toHexString() });
    if (state.range (0) != 0)
        responses.push_back ({ reverbImpulseResponse, reverbImpulseResponseSize(),
                               juce::MD5 (reverbImpulseResponse, reverbImpulseResponseSize()).toHexString() });

    for (auto _ : state)
    {
        // Fresh engines each iteration, so no engine already holds a response when loading starts.
        std::vector<std::unique_ptr<verindal::QX_Convolution>> engines;
        for (size_t i = 0; i < responses.size(); ++i)
        {
            auto engine = std::make_unique<verindal::QX_Convolution>();
            engine->prepareToPlay (48000.0, 512);
            engine->normalise = true;
            engine->setDecay (1.0);
            engines.push_back (std::move (engine));
        }

        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < responses.size(); ++i)
            engines[i]->loadImpulseResponse (responses[i].data, responses[i].size, responses[i].name);

        const auto swapped = [&] {
            for (auto& engine : engines)
            {
                const auto agents = engine->getAgents();
                // Any engine with either agent still empty keeps the wait going.
                if (! agents[0]->hasResponse() || ! agents[3]->hasResponse())
                    return false;
            }
            return true;
        };
        // Polling every 50 µs means the measured time can run up to about that much past the last
        // swap.
        while (! swapped())
            std::this_thread::sleep_for (std::chrono::microseconds (50));

        // With UseManualTime this wall interval, and not the setup above, is what the benchmark
        // reports.
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}
} // namespace

BENCHMARK (BM_PrepareAndSwapAt48k)->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Unit (benchmark::kMillisecond);
