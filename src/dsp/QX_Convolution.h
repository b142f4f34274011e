#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/ChangeNotifier.h"
#include "dsp/IRAgent.h"

namespace verindal
{
class IRCalculation;

/** Zero-latency convolution of a one- or two-channel block with an impulse response given
    as the bytes of an audio file.

    Four paths, one per input/output channel pair in the order (0,0), (0,1), (1,0), (1,1);
    only the straight pairs run. A worker thread (IRCalculation) reads, shapes and resamples
    the responses and swaps a two-stage convolver into each path, fading the old output out
    and the new one in over 200 samples. Until a path has a convolver built from its
    response, its channel passes unchanged; everything is scaled by the normalisation gain
    when `normalise` is set. */
class QX_Convolution : public ChangeNotifier
{
public:
    /** What the worker reads under settingsLock. */
    struct PreparationSettings
    {
        double size = 1.0;
        double trimStart = 0.0;
        double trimEnd = 1.0;
        double fadeIn = 0.0;
        double fadeCurve = 0.0;
        double decay = 0.0;
        size_t headBlockSize = 1;
        size_t tailBlockSize = 8192;
    };

    QX_Convolution();
    ~QX_Convolution() override;

    /** Starts again from four new, empty paths for this rate and maximum block size. The
        old paths are not destroyed here (this runs inside the audio callback when HQ
        switches, and dropping a path stops its convolver's thread): the worker's next
        pass drops them. */
    void prepareToPlay (double sampleRate, int blockSize);

    /** Makes the FFT plans that the paths' convolvers need for this maximum block size
        (any rate), so that preparations for it never wait for planning. May take a
        fraction of a second the first time in a process: call it where waiting is fine. */
    static void planTransforms (int blockSize);

    /** data holds a complete audio file; name identifies it (the processor passes the MD5
        of the bytes). A one-channel file feeds both paths; a file that no basic format
        reads, that has no frames or more than two channels changes nothing. */
    void loadImpulseResponse (const void* data, size_t size, const juce::String& name);

    void setDecay (double decay);

    /** Makes a new request of the worker: the pass in progress stops at its next step and
        publishes nothing more (see publishFrom), and a new pass starts, which first drops
        the paths that preparations released. Neither waits for the other, nor creates a
        thread, except for the worker's own thread on the first request (made by
        prepareToPlay, before any block). Virtual so that tests can hold the worker back
        and run passes by hand. */
    virtual void startCalculation();

    /** For the worker: the latest request's number, and the paths released since the last
        call (swapped with the given vector, empty, so that neither side allocates). */
    std::uint64_t takeCalculationRequest (std::vector<std::shared_ptr<IRAgent>>& released);

    std::uint64_t getCalculationRequest() const noexcept { return calculationRequest.load (std::memory_order_relaxed); }

    /** For a worker: calls publish () under the calculation lock, unless its pass is for a
        request that a newer one replaced or the worker is stopping, so that a replaced
        pass never overwrites what its successor publishes. False when it was not called. */
    template <typename Publish>
    bool publishFrom (const juce::Thread& worker, std::uint64_t request, Publish&& publish)
    {
        const juce::ScopedLock sl (calculationLock);
        if (worker.threadShouldExit() || request != getCalculationRequest())
            return false;
        publish();
        return true;
    }

    /** Audio thread: convolves the block in place. 1 or 2 channels, any length. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The paths (shared, so a worker can keep them alive). */
    std::vector<std::shared_ptr<IRAgent>> getAgents() const;

    /** Whether both straight paths have a convolver built from their response (not for the
        audio thread: it copies the path list under its lock). */
    bool hasResponsesInPlace() const;

    PreparationSettings getPreparationSettings() const;
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    std::atomic<bool> normalise { false };
    std::atomic<float> normaliseGain { 1.0f }; // written by the worker

private:
    /** Puts four new paths in place and returns the old ones. */
    std::vector<std::shared_ptr<IRAgent>> createAgents();

    /** Head and tail block sizes of the convolvers for a maximum block size. */
    static std::pair<size_t, size_t> convolverBlockSizes (size_t blockSize);

    std::atomic<double> sampleRate { 44100.0 };
    size_t blockSize = 0;
    juce::AudioBuffer<float> scratch;

    mutable juce::CriticalSection settingsLock; // guards settings and the path list's replacement
    std::vector<std::shared_ptr<IRAgent>> agents;
    PreparationSettings settings;

    juce::CriticalSection calculationLock;                // guards the two below and the request's changes
    std::unique_ptr<IRCalculation> calculation;           // made by the first request
    std::vector<std::shared_ptr<IRAgent>> releasedAgents; // for the worker's next pass to drop
    std::atomic<std::uint64_t> calculationRequest { 0 };

    JUCE_DECLARE_NON_COPYABLE (QX_Convolution)
};
} // namespace verindal
