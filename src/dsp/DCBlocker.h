#pragma once

#include <cmath>

namespace verindal
{

/** First-order trapezoidal high-pass that keeps DC out of a delay memory or a saturator.
    g and 1/(1 + g) are float, as the state is. A state that turned non-finite (one
    NaN or overflowing input) is cleared, so the block recovers on the next sample.
*/
struct DCBlocker
{
    double sampleRate = 44100.0;
    float state = 0.0f;
    float g = 0.0f;
    float invOnePlusG = 1.0f;

    /** g = tan(pi x cornerHz / rate), computed in double and stored as float. */
    void setCorner (double cornerHz, double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        const double gDouble = std::tan (3.141592653589793 * cornerHz / newSampleRate);
        g = (float) gDouble;
        invOnePlusG = (float) (1.0 / (1.0 + gDouble));
    }

    void reset() noexcept { state = 0.0f; }

    float process (float x) noexcept
    {
        const auto y = step (x, g, invOnePlusG, state);

        if (! std::isfinite (state))
            state = 0.0f;

        return y;
    }

    /** The filter's step on a state held elsewhere (in a register over a run), for a
        float or for FloatLanes (several blockers at once, lane for lane): returns the
        output and moves the state on, with no reset of a non-finite state. Twice the
        low-pass comes from the input's product with twice the scale (exact: only the
        exponent differs), so the state's chain is an addition, a product and a
        difference. */
    template <typename Value>
    static Value step (Value x, Value g, Value invOnePlusG, Value& state) noexcept
    {
        const auto input = g * x + state;
        state = input * (invOnePlusG + invOnePlusG) - state;
        return x - input * invOnePlusG;
    }
};

} // namespace verindal
