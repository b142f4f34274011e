#pragma once

#include <algorithm>
#include <cmath>

namespace verindal
{

/** One-pole parameter smoother: the state moves towards the target by a fixed fraction
    per sample. The coefficient is set from a period in seconds, so a 0.01 s smoother
    sounds the same at every engine rate. Plain fields: owners write `target` directly.
*/
struct QX_Smoother
{
    float coef = 0.0f;
    float oneMinusCoef = 1.0f;
    float state = 0.0f;
    float target = 0.0f;

    /** Sets coef = exp(-2 pi / (period * rate)) in single precision. A period or rate
        that is not positive gives coef 0: the smoother then follows its target at once
        rather than growing without bound.
    */
    void setPeriod (float periodSeconds, double sampleRate) noexcept
    {
        const float cycles = periodSeconds * (float) sampleRate;
        setCoefficient (cycles > 0.0f ? std::exp (-6.2831855f / cycles) : 0.0f);
    }

    void setCoefficient (float newCoef) noexcept
    {
        coef = newCoef;
        oneMinusCoef = 1.0f - newCoef;
    }

    /** Advances one sample and returns the new state. */
    float process() noexcept
    {
        state = state * coef + target * oneMinusCoef;
        return state;
    }

    /** process() for n samples into out. A smoother that has reached its resting value
        (one more step would not move it) fills the rest of the block with it: the same
        values, without the sample-to-sample chain. */
    void processBlock (float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const auto next = state * coef + target * oneMinusCoef;
            if (next == state)
            {
                std::fill (out + i, out + n, state);
                return;
            }

            state = next;
            out[i] = state;
        }
    }

    void reset (float value = 0.0f) noexcept { state = value; }
};

} // namespace verindal
