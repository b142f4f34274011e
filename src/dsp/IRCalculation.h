#pragma once

#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

namespace verindal
{
class IRAgent;
class QX_Convolution;

/** The worker thread ("IRCalculation") of one convolution engine.

    One pass: read the response of every loaded path from its copy of the file, pad them to
    a common length, trim, compute the energy normalisation gain, shape them with a fade-in
    and a decay envelope, resample them to the engine rate (keeping the level), then build
    a two-stage convolver per path and swap it in once the path's old output has faded
    out. All the heavy work happens here, never on the audio thread. A run asked to stop
    ends at its next step and publishes nothing more, leaving the paths faded out.

    Every run, even one asked to stop before it began, first drops the paths it was handed
    (those a preparation released), so that they are destroyed here and not on the thread
    that prepared. */
class IRCalculation : public juce::Thread
{
public:
    explicit IRCalculation (QX_Convolution* owner, std::vector<std::shared_ptr<IRAgent>> releasedAgents = {});

    /** Stops the run, waiting as long as it takes. */
    ~IRCalculation() override;

    void run() override;

private:
    QX_Convolution* const owner;
    std::vector<std::shared_ptr<IRAgent>> releasedAgents;

    JUCE_DECLARE_NON_COPYABLE (IRCalculation)
};
} // namespace verindal
