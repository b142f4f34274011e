#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace verindal
{

/** One-pole low-pass in trapezoidal form, one integrator per channel, double precision.
    The cutoff is given as a period T in seconds (cutoff 1/T Hz), which suits the slow
    envelope followers it serves.
*/
class QX_OnePole
{
public:
    double sampleRate = 44100.0;
    double period = 1.0;
    double gain = 0.0;
    std::vector<double> state;

    /** Keeps exactly one integrator, stores the rate, recomputes the gain from the
        current period and clears the state. Allocates only when the state was empty.
    */
    void prepare (double newSampleRate)
    {
        state.resize (1);
        sampleRate = newSampleRate;
        computeGain();
        state[0] = 0.0;
    }

    /** G = tan(pi / (rate T)) / (1 + tan(pi / (rate T))). A cutoff that is not below
        Nyquist (which includes a rate or period that is zero or negative) leaves G as it
        was rather than producing a negative or infinite gain.
    */
    void computeGain() noexcept
    {
        const double cyclesPerPeriod = sampleRate * period;
        if (! (cyclesPerPeriod > 2.0))
            return;
        const double t = std::tan (std::numbers::pi / cyclesPerPeriod);
        gain = t / (1.0 + t);
    }

    /** One step of the filter on channel 0. A state that became non-finite starts again
        from 0, so one bad sample does not stop the follower for good.
    */
    double processSample (double u) noexcept
    {
        double& s = state[0];
        const double v = (u - s) * gain;
        const double y = v + s;
        s = y + v;
        if (! std::isfinite (s))
            s = 0.0;
        return y;
    }
};

} // namespace verindal
