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
        const float lp = (g * x + state) * invOnePlusG;
        state = 2.0f * lp - state;

        if (! std::isfinite (state))
            state = 0.0f;

        return x - lp;
    }
};

} // namespace verindal
