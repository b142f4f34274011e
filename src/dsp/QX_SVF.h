#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace verindal
{

/** Trapezoidal (topology-preserving) state-variable filter with twelve responses.

    One loop, three coefficients a1..a3, and an output mix m0..m2 of the input, the
    band-pass and the low-pass: every response is a different mix of the same two
    integrators, so the cutoff can move every sample without clicks. Double precision
    throughout; the integrators are flushed by adding and subtracting 0.1 so they never
    go denormal, even without the processor's flush-to-zero mode.

    Modes: 0 low-pass, 1 high-pass, 2 band-pass, 3 notch, 4 peak, 5 all-pass, 6 bell,
    7 low shelf, 8 high shelf, 9 low-pass with fixed damping (Q 0.5), 10 high-pass with
    fixed damping, 11 high-pass with its cutoff scaled by sqrt(A). A stage skips a
    filter whose mode is -1.
*/
class QX_SVF
{
public:
    enum Mode
    {
        lowPass = 0,
        highPass,
        bandPass,
        notch,
        peak,
        allPass,
        bell,
        lowShelf,
        highShelf,
        lowPassFixedDamping,
        highPassFixedDamping,
        highPassScaledCutoff,
        bypassed = -1
    };

    int mode = lowPass;
    double sampleRate = 44100.0;
    double ic1eq = 0.0, ic2eq = 0.0;
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double m0 = 0.0, m1 = 0.0, m2 = 1.0;
    double lastBand = 0.0, lastLow = 0.0;
    double cutoff = 1000.0;
    double q = 0.7071067811865476;
    double gainDb = 0.0;
    double maxCutoff = 0.43 * 44100.0;

    /** Above this rate the cutoff limit is a fixed 19 kHz; below it, maxCutoff. */
    static constexpr double fixedLimitRate = 44100.0;
    static constexpr double fixedLimitHz = 19000.0;
    static constexpr double minCutoffHz = 1.0;

    /** Stores the rate, sets maxCutoff to 0.43 x rate, clears the integrators and
        recomputes the coefficients. Below 44.1 kHz the current cutoff is first limited
        to maxCutoff. A rate that is not positive keeps the previous one.
    */
    void prepare (double newSampleRate) noexcept;

    /** Clears the integrators and the last band/low values. */
    void reset() noexcept;

    /** The highest cutoff this filter accepts at its rate. */
    double getCutoffLimit() const noexcept
    {
        return sampleRate >= fixedLimitRate ? fixedLimitHz : maxCutoff;
    }

    /** Limits hz to 1 .. getCutoffLimit(), stores it rounded to single precision and
        recomputes the coefficients.
    */
    void setCutoff (double hz) noexcept;

    /** Recomputes a1..a3 and m0..m2 from mode, cutoff, q, gainDb and sampleRate. A mode
        outside 0..11 or a rate that is not positive changes nothing.
    */
    void computeCoefficients() noexcept;

    /** The prewarped gain tan (pi x hz / rate) for the cutoff that computeCoefficients would
        use: filters sharing a cutoff and rate can share it. */
    double computeTangent() const noexcept;

    /** computeCoefficients with the tangent already known (from computeTangent of this
        filter, or of one with the same cutoff and rate): the same result, one tan less. */
    void computeCoefficientsWithTangent (double tangent) noexcept;

    /** Takes another filter's tuning (cutoff and coefficients) when it has the same mode,
        q, gain and rate; otherwise sets the cutoff the usual way. Either way the result is
        what setCutoff (other.cutoff) would give. */
    void copyTuningFrom (const QX_SVF& other) noexcept;

    /** The cutoff setCutoff (hz) would store: limited to 1 .. getCutoffLimit() and rounded
        to single precision. */
    double limitedCutoff (double hz) const noexcept
    {
        // Written so that a NaN request lands on the limit rather than in the filter.
        const double limited = std::max (minCutoffHz, std::min (getCutoffLimit(), hz));
        return (double) (float) limited;
    }

    /** The argument whose tan computeTangent would take for a cutoff: lets a caller
        compute the tangents of many cutoffs at once. */
    double tangentArgument (double hz) const noexcept
    {
        // A cutoff assigned directly may lie outside what the tangent survives; hold it to
        // the same bounds setCutoff applies.
        if (! (hz >= minCutoffHz))
            hz = minCutoffHz;
        else if (hz >= 0.5 * sampleRate)
            hz = sampleRate >= fixedLimitRate ? fixedLimitHz : 0.43 * sampleRate;

        return std::numbers::pi * hz / sampleRate;
    }

    /** setCutoff for a cutoff from limitedCutoff, with tan (tangentArgument (cutoff))
        already computed: the same tuning, and nothing recomputed when it is unchanged. */
    void setLimitedCutoffWithTangent (double newCutoff, double tangent) noexcept
    {
        if (isTunedFor (newCutoff))
            return;

        cutoff = newCutoff;
        computeCoefficientsWithTangent (tangent);
    }

    /** The loop coefficients for a tangent g and a damping k (1/Q for the plain modes). */
    static void loopCoefficients (double g, double k, double& a1, double& a2, double& a3) noexcept
    {
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    /** One sample through the filter. */
    float processSample (double x) noexcept
    {
        const double d = x - ic2eq;
        double band = a1 * ic1eq + a2 * d;
        double low = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0 * band - ic1eq;
        ic2eq = 2.0 * low - ic2eq;

        band = flush (band);
        low = flush (low);
        ic1eq = flush (ic1eq);
        ic2eq = flush (ic2eq);

        // One non-finite input would otherwise stay in the loop for good.
        if (! std::isfinite (ic1eq + ic2eq))
            ic1eq = ic2eq = 0.0;

        lastBand = band;
        lastLow = low;
        return (float) (m0 * x + m1 * band + m2 * low);
    }

private:
    /** Whether the coefficients already belong to these inputs (a retune can be skipped). */
    bool isTunedFor (double newCutoff) const noexcept
    {
        return tuned && newCutoff == tunedCutoff && mode == tunedMode && q == tunedQ
            && gainDb == tunedGainDb && sampleRate == tunedSampleRate;
    }

    void rememberTuning() noexcept
    {
        tuned = true;
        tunedCutoff = cutoff;
        tunedMode = mode;
        tunedQ = q;
        tunedGainDb = gainDb;
        tunedSampleRate = sampleRate;
    }

    bool tuned = false;
    double tunedCutoff = 0.0, tunedQ = 0.0, tunedGainDb = 0.0, tunedSampleRate = 0.0;
    int tunedMode = -2;
    double gainFactorFor = 0.0, gainFactor = 1.0; // 10^(gainDb / 40), kept for gainFactorFor

    static double flush (double value) noexcept
    {
        constexpr double offset = 0.10000000149011612; // 0.1f widened
        return (value + offset) - offset;
    }
};

} // namespace verindal
