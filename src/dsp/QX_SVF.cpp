/*
 * Turns a filter's mode, cutoff, q, gain and rate into loop coefficients a1..a3 and an output mix
 * m0..m2. prepare and setCutoff lead into computeCoefficients, and rememberTuning records the
 * inputs so that a later retune to the same values returns early. copyTuningFrom lets one filter
 * take another's finished coefficients and skip the tangent.
 */
#include "dsp/QX_SVF.h"

#include <algorithm>

namespace verindal
{

void QX_SVF::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
    {
        sampleRate = newSampleRate;
        // At 44.1 kHz and above, getCutoffLimit uses the fixed 19 kHz instead of this value.
        maxCutoff = 0.43 * newSampleRate;
    }
    reset();

    // For example, at 22050 Hz a 15 kHz cutoff drops to 9481.5 Hz before its tangent is taken.
    if (sampleRate < fixedLimitRate)
        cutoff = std::min (cutoff, maxCutoff);

    computeCoefficients();
}

void QX_SVF::reset() noexcept
{
    ic1eq = ic2eq = 0.0;
    lastBand = lastLow = 0.0;
}

void QX_SVF::setCutoff (double hz) noexcept
{
    const auto newCutoff = limitedCutoff (hz);

    // The engine retunes every sample; most of those retunes change nothing.
    if (isTunedFor (newCutoff))
        return;

    cutoff = newCutoff;
    computeCoefficients();
}

void QX_SVF::copyTuningFrom (const QX_SVF& other) noexcept
{
    // Copying is valid only if the other filter's coefficients were computed for exactly its
    // current fields, and those fields match this filter's; otherwise the tuning is recomputed.
    if (! (other.tuned && other.mode == mode && other.q == q && other.gainDb == gainDb
           && other.sampleRate == sampleRate && other.tunedCutoff == other.cutoff
           && other.tunedMode == other.mode && other.tunedQ == other.q
           && other.tunedGainDb == other.gainDb && other.tunedSampleRate == other.sampleRate))
    {
        setCutoff (other.cutoff);
        return;
    }

    cutoff = other.cutoff;
    a1 = other.a1; a2 = other.a2; a3 = other.a3;
    m0 = other.m0; m1 = other.m1; m2 = other.m2;
    // Marks this filter as tuned, so the next setCutoff to the same value returns early.
    rememberTuning();
}

double QX_SVF::computeTangent() const noexcept
{
    return std::tan (tangentArgument (cutoff));
}


void QX_SVF::computeCoefficients() noexcept
{
    if (mode < lowPass || mode > highPassScaledCutoff || ! (sampleRate > 0.0))
        return;

    computeCoefficientsWithTangent (computeTangent());
}

void QX_SVF::computeCoefficientsWithTangent (double tangent) noexcept
{
    if (mode < lowPass || mode > highPassScaledCutoff || ! (sampleRate > 0.0))
        return;

    // Caches the pow per gainDb; for example, 12 dB gives A = 10^0.3 ≈ 1.995.
    if (gainDb != gainFactorFor)
    {
        gainFactor = std::pow (10.0, gainDb / 40.0);
        gainFactorFor = gainDb;
    }

    const double A = gainFactor;
    double g = tangent;
    double k = 1.0 / q;

    switch (mode)
    {
        case lowPass:              m0 = 0.0; m1 = 0.0; m2 = 1.0; break;
        case highPass:             m0 = 1.0; m1 = -k; m2 = -1.0; break;
        case bandPass:             m0 = 0.0; m1 = 1.0; m2 = 0.0; break;
        case notch:                m0 = 1.0; m1 = -k; m2 = 0.0; break;
        case peak:
            k = 1.0 / (q * A);
            m0 = 1.0; m1 = -k; m2 = -2.0;
            break;
        case allPass:              m0 = 1.0; m1 = -2.0 * k; m2 = 0.0; break;
        case bell:
            k = 1.0 / (q * A);
            m0 = 1.0; m1 = k * (A * A - 1.0); m2 = 0.0;
            break;
        case lowShelf:
            g = g / std::sqrt (A);
            m0 = 1.0; m1 = k * (A - 1.0); m2 = A * A - 1.0;
            break;
        case highShelf:
            // The shelves divide or multiply the tangent by sqrt(A): with A ≈ 1.995 that factor is
            // ≈ 1.41.
            g = g * std::sqrt (A);
            m0 = A * A; m1 = k * (1.0 - A) * A; m2 = 1.0 - A * A;
            break;
        case lowPassFixedDamping:
            // k = 2 is Q 0.5, whatever q holds.
            k = 2.0;
            m0 = 0.0; m1 = 0.0; m2 = 1.0;
            break;
        case highPassFixedDamping:
            k = 2.0;
            m0 = 1.0; m1 = -2.0; m2 = -1.0;
            break;
        case highPassScaledCutoff:
            g = g * std::sqrt (A);
            m0 = 1.0; m1 = -k; m2 = -1.0;
            break;
        default: break;
    }

    // For g = 1 and k = √2, a1 = a2 = a3 ≈ 0.293.
    loopCoefficients (g, k, a1, a2, a3);
    rememberTuning();
}

} // namespace verindal
