#pragma once

#include <juce_core/juce_core.h>

namespace verindal
{

class QX_Convolver;

/** Computes the tail blocks of one QX_Convolver: woken through the thread's own
    notification for each block, it signals the convolver's done event afterwards.

    JUCE's thread priorities have no effect on Linux, so run() itself asks for a
    real-time (SCHED_FIFO) class where the system allows it, and goes on quietly at
    normal priority where it does not.
*/
class ConvolverBackgroundThread : public juce::Thread
{
public:
    explicit ConvolverBackgroundThread (QX_Convolver* convolver);
    ~ConvolverBackgroundThread() override;

    void run() override;

    /** Real-time priority asked for: real-time class, so ordinary threads cannot
        starve the tail, but low within it, below the hosts' audio threads. */
    static constexpr int realtimePriority = 10;

private:
    QX_Convolver* convolver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolverBackgroundThread)
};

} // namespace verindal
