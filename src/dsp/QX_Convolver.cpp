#include "dsp/QX_Convolver.h"

#include "dsp/ConvolverBackgroundThread.h"

namespace verindal
{

QX_Convolver::QX_Convolver()
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread> (this);
    threadStarted = backgroundThread->startThread (juce::Thread::Priority::highest);
    doneEvent.signal();
}

QX_Convolver::~QX_Convolver()
{
    stopBackgroundThread();
}

void QX_Convolver::stopBackgroundThread()
{
    // A tail block in progress stops at its next step instead of running to its end.
    cancelBackgroundProcessing();
    backgroundThread.reset();
    threadStarted = false;
}

void QX_Convolver::startBackgroundProcessing()
{
    if (! threadStarted)
    {
        doBackgroundProcessing();
        return;
    }

    doneEvent.reset();
    backgroundThread->notify();
}

void QX_Convolver::waitForBackgroundProcessing()
{
    // Bounded: a block still unfinished afterwards is computed by the kit itself.
    if (! doneEvent.wait (maxWaitMs))
        timedOutWaits.fetch_add (1, std::memory_order_relaxed);
}

} // namespace verindal
