/*
 * Runs one engine's preparation passes on a worker thread. run sleeps on a semaphore, folds every
 * wake-up that piled up into one, and calls runPass. A pass snapshots the owner's request number
 * and gives up as soon as that number moves or the thread must exit. It copies each loaded path's
 * bytes under that path's state lock, then reads, pads, trims, normalises, shapes and resamples
 * all responses together. Results reach the engine through owner->publishFrom with the snapshot:
 * first the normalisation gain, then each path's convolver once that path has faded below
 * silentGain.
 */
#include "dsp/IRCalculation.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/FloatBuffer.h"
#include "dsp/IRAgent.h"
#include "dsp/QX_Convolution.h"
#include "dsp/QX_Convolver.h"

namespace verindal
{
namespace
{
// Frames per read call; the scratch block holds every channel of the file at this size, whatever
// the response length.
constexpr int readBlockSize = 8192;

/** Reads one channel of a response file; null when the pass is asked to stop. */
template <typename ShouldStop>
FloatBuffer::Ptr readChannel (ShouldStop&& shouldStop, juce::AudioFormatReader& reader, size_t channel)
{
    const auto length = static_cast<size_t> (reader.lengthInSamples);
    FloatBuffer::Ptr response (new FloatBuffer (length));
    juce::AudioBuffer<float> block (static_cast<int> (reader.numChannels), readBlockSize);

    // Stop is checked before each block, so a newer request abandons a long file within 8192
    // frames.
    for (size_t position = 0; position < length; position += readBlockSize)
    {
        if (shouldStop())
            return {};

        // The last block is shorter: 20000 frames read as 8192, 8192 and 3616.
        const auto count = static_cast<int> (juce::jmin<size_t> (readBlockSize, length - position));
        reader.read (&block, 0, count, static_cast<juce::int64> (position), true, true);
        juce::FloatVectorOperations::copy (response->samples.data() + position,
                                           block.getReadPointer (static_cast<int> (channel)), count);
    }
    return response;
}

/** The decay envelope's factor at t (0 at the first shaped sample, 1 past the end). */
double decayFactor (double t, double decay)
{
    // 1 at t = 0 and 0 at t = 1 for a positive decay; with decay 2 and t = 0.5 it gives 0.5 / 3 +
    // 0.5 * 0.25 ≈ 0.292. A decay of 0 gives 1 everywhere, leaving the tail unshaped.
    return (1.0 - t) / (1.0 + decay * decay * t) + t * std::pow (1.0 - t, decay);
}
} // namespace

IRCalculation::IRCalculation (QX_Convolution* ownerToUse)
    : juce::Thread ("IRCalculation"), owner (ownerToUse)
{
}

IRCalculation::~IRCalculation()
{
    // Set before the release below, so the woken thread sees it and skips the pass.
    signalThreadShouldExit();
    wakeUps.release();
    // A timeout of -1 waits for however long the current step takes to reach a stop check.
    stopThread (-1);
}

void IRCalculation::requestPass() noexcept
{
    wakeUps.release();
}

void IRCalculation::run()
{
    while (! threadShouldExit())
    {
        wakeUps.acquire();
        // Several requests leave a count above one; draining it means one pass serves them all,
        // since the pass reads only the latest request.
        while (wakeUps.try_acquire()) // requests made meanwhile: the pass serves the latest
        {
        }
        if (! threadShouldExit())
            runPass();
    }
}

bool IRCalculation::shouldStop (std::uint64_t request) const
{
    // Any newer startCalculation changes the owner's number, so every later check in this pass
    // returns true.
    return threadShouldExit() || owner->getCalculationRequest() != request;
}

void IRCalculation::runPass()
{
    const auto request = owner->takeCalculationRequest (releasedPaths);
    // The paths swapped out of the owner are destroyed here, on this thread.
    releasedPaths.clear(); // the last references, unless a test still holds them

    // A wake-up for a request already served, such as one left over from the drain, changes
    // nothing.
    if (request == lastRequest || shouldStop (request))
        return;
    // Set before any reading, so a pass that ends early is not retried for the same request.
    lastRequest = request;
    const auto stop = [this, request] { return shouldStop (request); };

    // 1. Every running path starts fading out now.
    const auto agents = owner->getAgents();
    const auto numPaths = agents.size();
    // The fades run on the audio thread while this pass reads and computes.
    for (auto& agent : agents)
        agent->requestFade (-1);

    std::vector<FloatBuffer::Ptr> buffers (numPaths);
    std::vector<double> fileRates (numPaths, 0.0), rateRatios (numPaths, 1.0);
    const double engineRate = owner->getSampleRate();

    // 2. Read the response of every loaded path.
    for (size_t i = 0; i < numPaths; ++i)
    {
        if (stop())
            return;

        auto& agent = *agents[i];
        size_t channel = 0;
        IRAgent::SharedBytes bytes;
        {
            const juce::ScopedLock sl (agent.stateLock);
            // An unloaded path keeps a null buffer and later receives an uninitialised convolver.
            if (! agent.loadedFromMemory)
                continue;
            channel = agent.channel;
            bytes = agent.data;
        }
        // A loaded path with no bytes or an unusable file ends the whole pass, with every path
        // already fading out.
        if (bytes == nullptr || bytes->isEmpty())
            return;

        const auto reader = IRAgent::createReader (bytes->getData(), bytes->getSize());
        // The rate check also keeps the ratio below finite.
        if (reader == nullptr || channel >= reader->numChannels || reader->sampleRate < 0.0001)
            return;

        auto response = readChannel (stop, *reader, channel);
        if (response == nullptr)
            return;

        buffers[i] = response;
        fileRates[i] = reader->sampleRate;
        // A 48000 Hz file in a 44100 Hz engine gives about 1.088.
        rateRatios[i] = fileRates[i] / engineRate;
    }

    // 3. Pad every response to the longest.
    size_t longest = 0;
    for (auto& buffer : buffers)
        if (buffer != nullptr)
            longest = juce::jmax (longest, buffer->samples.size());
    // Equal lengths make the trim fractions below cut the same sample positions from every path.
    for (auto& buffer : buffers)
        if (buffer != nullptr && buffer->samples.size() < longest)
        {
            FloatBuffer::Ptr padded (new FloatBuffer (longest));
            std::copy (buffer->samples.begin(), buffer->samples.end(), padded->samples.begin());
            buffer = padded;
        }

    // 4. Trim.
    {
        const auto settings = owner->getPreparationSettings();
        const double trimStart = juce::jlimit (0.0, 1.0, settings.trimStart);
        const double trimEnd = juce::jlimit (0.0, 1.0, settings.trimEnd);
        if (trimStart >= 0.00001 || trimEnd <= 0.99999)
        {
            for (auto& buffer : buffers)
            {
                if (buffer == nullptr)
                    continue;
                const auto length = static_cast<double> (buffer->samples.size());
                const auto a = static_cast<size_t> (std::floor (trimStart * length));
                const auto b = static_cast<size_t> (std::floor (trimEnd * length));
                // Length 10000 with trimStart 0.1 and trimEnd 0.5 keeps samples 1000 to 4999; an
                // empty window drops the path's response.
                if (b > a)
                {
                    FloatBuffer::Ptr trimmed (new FloatBuffer());
                    trimmed->samples.assign (buffer->samples.begin() + static_cast<std::ptrdiff_t> (a),
                                             buffer->samples.begin() + static_cast<std::ptrdiff_t> (b));
                    buffer = trimmed;
                }
                else
                {
                    buffer = nullptr;
                }
            }
        }
    }

    // 5. Normalisation: attenuate responses louder than a unit impulse, never boost.
    double normaliseGain = 1.0;
    for (auto& buffer : buffers)
    {
        if (buffer == nullptr)
            continue;
        double energy = 0.0;
        for (auto s : buffer->samples)
            energy += static_cast<double> (s) * static_cast<double> (s);
        // Energy 4 gives 0.5; a silent response gives infinity, which the minimum ignores, and
        // starting from 1 means no response is ever boosted.
        const double gainForThis = energy > 0.0 ? 1.0 / std::sqrt (energy) : std::numeric_limits<double>::infinity();
        normaliseGain = juce::jmin (normaliseGain, gainForThis);
    }

    // 6. Envelope: a fade-in of shape fadeCurve over the first fadeIn of the response, then
    //    a decay that falls from 1 to nearly 0 at the end.
    {
        const auto settings = owner->getPreparationSettings();
        const double fadeIn = settings.fadeIn, curve = settings.fadeCurve, decay = settings.decay;
        for (auto& buffer : buffers)
        {
            if (buffer == nullptr || buffer->samples.empty())
                continue;
            auto& s = buffer->samples;
            const size_t length = s.size();
            // Length 1000 with fadeIn 0.1 gives c = 100; sample 50 with curve 2 is scaled by 0.25.
            // A fadeIn above 1 is bounded by the length check.
            const auto c = static_cast<size_t> (std::floor (static_cast<double> (length) * fadeIn));
            for (size_t m = 0; m < c && m < length; ++m)
                s[m] *= static_cast<float> (std::pow (static_cast<double> (m) / static_cast<double> (c), curve));

            // Sample c is left unscaled; t runs from 0 to just under 1, so the last sample keeps a
            // small nonzero factor.
            const size_t start = juce::jmin (c + 1, length);
            if (c + 1 < length)
                for (size_t n = start; n < length; ++n)
                {
                    const double t = static_cast<double> (n - start) / static_cast<double> (length - start);
                    s[n] *= static_cast<float> (decayFactor (t, decay));
                }
        }
    }

    // The gain is published before any convolver; a false result ends the pass here.
    if (! owner->publishFrom (*this, request, [&] { owner->normaliseGain.store (static_cast<float> (normaliseGain), std::memory_order_relaxed); }))
        return;

    // 7. Resample to the engine rate, scaling by the rate ratio so the level stays put.
    {
        // size scales the rate the response is resampled to: at 48000 Hz and size 1.5 the target
        // is 72000, so a 44100 Hz file gets ratio 0.6125 and grows about 1.63 times longer.
        const double target = engineRate * owner->getPreparationSettings().size;
        for (size_t i = 0; i < numPaths; ++i)
        {
            if (stop())
                return;

            auto& buffer = buffers[i];
            if (buffer == nullptr || fileRates[i] <= 0.00001)
                continue;

            if (std::abs (target - fileRates[i]) >= 0.0000001)
            {
                const double ratio = fileRates[i] / target;
                const auto length = static_cast<int> (buffer->samples.size());
                const auto newLength = static_cast<int> (std::ceil (length / ratio));

                // The interpolator reads a little past the last input sample it needs.
                std::vector<float> input (buffer->samples);
                // Padded with zeros by ceil (ratio) + 8 samples so the interpolator's reads past
                // the end stay inside the vector.
                input.resize (static_cast<size_t> (length) + static_cast<size_t> (std::ceil (ratio)) + 8, 0.0f);

                FloatBuffer::Ptr resampled (new FloatBuffer (static_cast<size_t> (juce::jmax (0, newLength))));
                juce::LagrangeInterpolator interpolator;
                interpolator.reset();
                interpolator.process (ratio, input.data(), resampled->samples.data(), newLength);
                buffer = resampled;
            }

            // Applied even when no resampling happened; the factor uses the engine rate, not the
            // target, so 44100 Hz in a 48000 Hz engine scales by 0.91875.
            juce::FloatVectorOperations::multiply (buffer->samples.data(), static_cast<float> (rateRatios[i]),
                                                   static_cast<int> (buffer->samples.size()));
        }
    }

    // 8. Build a convolver per path; swap it in once the path has faded out.
    const auto settings = owner->getPreparationSettings();
    for (size_t i = 0; i < numPaths; ++i)
    {
        if (stop())
            return;

        auto convolver = std::make_unique<QX_Convolver>();
        const auto& buffer = buffers[i];
        // An empty or missing buffer skips init; a failed init ends the pass before this path is
        // swapped.
        if (buffer != nullptr && ! buffer->samples.empty()
            && ! convolver->init (settings.headBlockSize, settings.tailBlockSize,
                                  buffer->samples.data(), buffer->samples.size()))
            return;

        // Polls every millisecond until the audio thread has run the fade requested in step 1.
        while (agents[i]->getGain() >= IRAgent::silentGain)
        {
            if (stop())
                return;
            wait (1);
        }

        // Also starts the fade-in. The old convolver goes outside the lock, which the audio
        // thread may be waiting for.
        std::unique_ptr<QX_Convolver> replaced;
        if (! owner->publishFrom (*this, request, [&] { replaced = agents[i]->exchangeConvolver (buffer, convolver.release()); }))
            return;
        // Deleted here, after publishFrom has returned.
        replaced.reset();
    }
}
} // namespace verindal
