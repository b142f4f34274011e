#pragma once

#include "dsp/TwoStageFFTConvolver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace verindal
{

class ConvolverBackgroundThread;

/** The convolver of one convolution path: a two-stage convolver whose tail blocks are
    computed on a thread of its own, so the audio thread only runs the short head.

    The thread gets a whole tail block of time for each block. The audio thread waits
    for a late result only for a short, bounded time (maxWaitMs); after that the kit
    computes the block itself, so the output stays exact and the audio thread never
    hangs on a stalled thread. If the thread could not be started at all, every tail
    block is computed synchronously.
*/
class QX_Convolver : public TwoStageFFTConvolver
{
public:
    QX_Convolver();
    ~QX_Convolver() override;

    /** Longest wait of the audio thread for a late tail block. */
    static constexpr int maxWaitMs = 2;

    /** Waits that reached maxWaitMs. Counted because the output stays exact either way, so
        only this shows a tail thread that finished but was not heard (a dropout each). */
    uint32_t waitsThatTimedOut() const noexcept { return timedOutWaits.load (std::memory_order_relaxed); }

    /** Wake-ups the tail thread has answered, counted after it signalled the block done: a
        caller can know the thread is idle without relying on that signal. */
    uint32_t tailWakeUpsAnswered() const noexcept { return answeredWakeUps.load (std::memory_order_acquire); }

protected:
    void startBackgroundProcessing() override;
    void waitForBackgroundProcessing() override;

    /** Ends the tail thread (a block in progress stops early); later tail blocks are
        computed synchronously. The destructor does it; a subclass calls it in its own
        destructor, as the thread makes virtual calls into the object. */
    void stopBackgroundThread();

private:
    friend class ConvolverBackgroundThread;

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    juce::WaitableEvent doneEvent { true };
    bool threadStarted = false;
    std::atomic<uint32_t> timedOutWaits { 0 }, answeredWakeUps { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_Convolver)
};

} // namespace verindal
