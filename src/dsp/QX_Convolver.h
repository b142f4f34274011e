#pragma once

#include "dsp/TwoStageFFTConvolver.h"

#include <juce_core/juce_core.h>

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_Convolver)
};

} // namespace verindal
