#include "dsp/QX_SaturationStage.h"

#include <algorithm>
#include <cmath>

namespace verindal
{

namespace
{
    // Half-up rounding as the quantiser defines it: a fraction of 0.5 or more rounds up,
    // for negative values too. Computed from the fraction, so 0.49999997 stays down.
    float roundHalfUp (float value) noexcept
    {
        const float down = std::floor (value);
        return value - down >= 0.5f ? down + 1.0f : down;
    }

    const float erfOfOne = (float) std::erf (1.0);

    void setFilter (QX_SVF& filter, int mode, double cutoffHz, double q, double gainDb, double rate) noexcept
    {
        filter.mode = mode;
        filter.cutoff = cutoffHz;
        filter.q = q;
        filter.gainDb = gainDb;
        filter.prepare (rate);
    }
} // namespace

void QX_SaturationStage::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    dcBlocker.setCorner (dcBlockerCutoffHz, sampleRate);
    dcBlocker.reset();

    setFilter (highPass, QX_SVF::highPass, 15.9, 0.67, 0.0, sampleRate);
    setFilter (lowPass, QX_SVF::lowPass, 15900.0, 1.05, 0.0, sampleRate);
    setFilter (bell, QX_SVF::bell, 415.0, 0.24, 3.33, sampleRate);
}

float QX_SaturationStage::processSample (float x) noexcept
{
    // Dither: two uniform values, so a triangular density, but with a mean of 2/N.
    const float u1 = dither.nextFloat();
    const float u2 = dither.nextFloat();
    const auto levels = (float) quantiserLevels;
    const float ditherValue = 2.0f * (u1 + u2) / levels;

    const float half = levels / 2.0f - 1.0f;
    const float limit = roundHalfUp (half);
    const float quantised = std::clamp (roundHalfUp ((x + ditherValue) * half), -limit, limit);
    x = quantised / half;

    for (auto* filter : { &highPass, &lowPass, &bell })
        if (filter->mode != QX_SVF::bypassed)
            x = filter->processSample ((double) x);

    x = std::erf (x / drive) * drive / erfOfOne;

    x = dcBlocker.process (x);

    return std::isnan (x) ? 0.0f : x;
}

} // namespace verindal
