/*
 * Runs one convolver's background work on a thread that sleeps until notified. It then does one
 * pass of doBackgroundProcessing, signals the convolver's done event and counts the answered
 * wake-up.
 */
#include "dsp/ConvolverBackgroundThread.h"

#include "dsp/QX_Convolver.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace verindal
{

ConvolverBackgroundThread::ConvolverBackgroundThread (QX_Convolver* owner)
    : juce::Thread ("ConvoBgThread"), convolver (owner)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    // The exit flag is set before notify, so the woken wait leads straight to the break, and
    // stopThread waits up to one second.
    signalThreadShouldExit();
    notify();
    stopThread (1000);
}

void ConvolverBackgroundThread::run()
{
    // Refused without the right to it (EPERM): the thread then keeps its normal class.
    sched_param param {};
    param.sched_priority = std::clamp (realtimePriority, sched_get_priority_min (SCHED_FIFO), sched_get_priority_max (SCHED_FIFO));
    pthread_setschedparam (pthread_self(), SCHED_FIFO, &param);

    while (! threadShouldExit())
    {
        wait (-1);
        if (threadShouldExit())
            break;

        convolver->doBackgroundProcessing();
        convolver->doneEvent.signal();
        convolver->answeredWakeUps.fetch_add (1, std::memory_order_release);
    }
}

} // namespace verindal
