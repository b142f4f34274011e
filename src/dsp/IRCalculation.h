#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <semaphore>
#include <vector>

#include <juce_core/juce_core.h>

namespace verindal
{
class IRAgent;
class QX_Convolution;

/** The worker thread ("IRCalculation") of one convolution engine.

    Each request (QX_Convolution::startCalculation) runs one pass: read the response of
    every loaded path from its copy of the file, pad them to a common length, trim, compute
    the energy normalisation gain, shape them with a fade-in and a decay envelope, resample
    them to the engine rate (keeping the level), then build a two-stage convolver per path
    and swap it in once the path's old output has faded out. All the heavy work happens
    here, never on the audio thread.

    One thread serves the engine for its whole life. A newer request stops the pass in
    progress at its next step (it publishes nothing more, leaving the paths faded out) and
    starts another. A thread started for each request would be created inside the audio
    callback when HQ switches, and creating a thread there can stall the callback for tens
    of milliseconds (it waits on locks of the C library and the kernel that the process's
    other threads hold). Every pass first drops the paths that preparations released, so
    that they are destroyed here and not on the thread that prepared. */
class IRCalculation : public juce::Thread
{
public:
    explicit IRCalculation (QX_Convolution* owner);

    /** Stops the thread, waiting as long as its pass takes to notice. */
    ~IRCalculation() override;

    /** Wakes the thread for a pass for the owner's latest request. Never blocks. */
    void requestPass() noexcept;

    /** One pass for the owner's latest request, on the calling thread (the thread runs
        them; tests run them by hand). A pass for a request the thread already served
        does nothing. */
    void runPass();

    void run() override;

private:
    bool shouldStop (std::uint64_t request) const;

    QX_Convolution* const owner;
    std::counting_semaphore<> wakeUps { 0 };           // lock-free to release, unlike a juce::WaitableEvent
    std::vector<std::shared_ptr<IRAgent>> releasedPaths; // swapped with the owner's, so neither allocates
    std::optional<std::uint64_t> lastRequest;

    JUCE_DECLARE_NON_COPYABLE (IRCalculation)
};
} // namespace verindal
