#pragma once

#include <cmath>
#include <limits>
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
    /** That of the rate and period above until a prepare with a usable pair: a filter first
        prepared with a rate that is no number still follows its input. */
    double gain = gainFor (sampleRate * period);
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
        was rather than producing a negative or infinite gain, and so does a rate or period
        that is NaN or infinite (a gain of NaN, or of 0, which never follows the input).
    */
    void computeGain() noexcept
    {
        const double cyclesPerPeriod = sampleRate * period;
        if (! (cyclesPerPeriod > 2.0 && cyclesPerPeriod < std::numeric_limits<double>::infinity()))
            return;
        gain = gainFor (cyclesPerPeriod);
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

private:
    static double gainFor (double cyclesPerPeriod) noexcept
    {
        const double t = std::tan (std::numbers::pi / cyclesPerPeriod);
        return t / (1.0 + t);
    }
};

} // namespace verindal
