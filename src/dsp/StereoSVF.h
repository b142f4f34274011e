#pragma once

#include "dsp/QX_SVF.h"
#include "dsp/SSE2.h"

#include <cfloat>
#include <cmath>

namespace verindal
{

/** Two doubles (left and right lane) worked on together in one SSE2 register. Every
    operation is the same IEEE operation per lane as the scalar code, so a lane gives bit
    for bit what the scalar code gives.
*/
struct DoublePair
{
    __m128d v;

    static DoublePair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    static DoublePair both (double x) noexcept { return { _mm_set1_pd (x) }; }
    static DoublePair load (const double* pair) noexcept { return { _mm_load_pd (pair) }; }
    double left() const noexcept { return _mm_cvtsd_f64 (v); }
    double right() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend DoublePair operator/ (DoublePair a, DoublePair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    /** Each lane rounded to single precision and widened again. */
    DoublePair roundedToFloat() const noexcept { return { _mm_cvtps_pd (_mm_cvtpd_ps (v)) }; }

    /** Both pairs set to 0 in the lanes where the test value is not finite. */
    static void clearWhereNotFinite (DoublePair test, DoublePair& a, DoublePair& b) noexcept
    {
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), test.v);
        const __m128d finite = _mm_cmple_pd (magnitude, _mm_set1_pd (DBL_MAX)); // false for NaN too
        a.v = _mm_and_pd (a.v, finite);
        b.v = _mm_and_pd (b.v, finite);
    }
};

/** One QX_SVF section run on two channels at once, each lane with its own coefficients
    and state. The arithmetic is QX_SVF::processSample's, step for step, including the
    0.1 flush, the reset of a non-finite loop and the single-precision output, so both
    lanes give exactly what two QX_SVFs would. The coefficients come per sample, so the
    cutoff can move every sample; the output mix is fixed for the run.
*/
struct StereoSVFSection
{
    DoublePair ic1eq, ic2eq, lastBand, lastLow, m0, m1, m2;

    /** Takes the state and output mix of a left and a right filter. */
    void load (const QX_SVF& left, const QX_SVF& right) noexcept
    {
        ic1eq = DoublePair::of (left.ic1eq, right.ic1eq);
        ic2eq = DoublePair::of (left.ic2eq, right.ic2eq);
        lastBand = DoublePair::of (left.lastBand, right.lastBand);
        lastLow = DoublePair::of (left.lastLow, right.lastLow);
        m0 = DoublePair::of (left.m0, right.m0);
        m1 = DoublePair::of (left.m1, right.m1);
        m2 = DoublePair::of (left.m2, right.m2);
    }

    /** Hands the state back, the right lane only when there is a right filter. */
    void store (QX_SVF& left, QX_SVF* right) const noexcept
    {
        left.ic1eq = ic1eq.left();
        left.ic2eq = ic2eq.left();
        left.lastBand = lastBand.left();
        left.lastLow = lastLow.left();
        if (right != nullptr)
        {
            right->ic1eq = ic1eq.right();
            right->ic2eq = ic2eq.right();
            right->lastBand = lastBand.right();
            right->lastLow = lastLow.right();
        }
    }

    /** One sample per lane, with a1..a3 as pairs (left, right; DoublePair::both when the
        two lanes share them). Returns the outputs rounded to single precision (as
        processSample returns them), held as doubles. lastBand and lastLow are only kept
        when asked for, which saves the stores on all samples but a block's last one.
    */
    template <bool keepLastOutputs>
    DoublePair process (DoublePair x, DoublePair a1, DoublePair a2, DoublePair a3) noexcept
    {
        DoublePair stateSum;
        const auto y = processUnchecked<keepLastOutputs> (x, a1, a2, a3, stateSum);
        DoublePair::clearWhereNotFinite (stateSum, ic1eq, ic2eq);
        return y;
    }

    /** process without the reset of a non-finite loop, for a run that is checked once
        at its end: stateSum receives ic1eq + ic2eq, which is non-finite exactly where
        process would reset the loop. The caller adds these sums up over the run (a
        non-finite sum stays so); while the total stays finite, every sample is
        process's to the bit, and otherwise the caller runs the block again with
        process. The reset's test is the longest part of the loop's chain from one
        sample to the next, so a run checked at its end is much the faster.
    */
    template <bool keepLastOutputs>
    DoublePair processUnchecked (DoublePair x, DoublePair a1, DoublePair a2, DoublePair a3, DoublePair& stateSum) noexcept
    {
        const auto d = x - ic2eq;
        auto band = a1 * ic1eq + a2 * d;
        auto low = ic2eq + a2 * ic1eq + a3 * d;
        const auto two = DoublePair::both (2.0);
        ic1eq = flush (two * band - ic1eq);
        ic2eq = flush (two * low - ic2eq);
        band = flush (band);
        low = flush (low);

        stateSum = ic1eq + ic2eq;

        if constexpr (keepLastOutputs)
        {
            lastBand = band;
            lastLow = low;
        }
        return (m0 * x + m1 * band + m2 * low).roundedToFloat();
    }

    /** Whether the output mix is the low-pass one (0, 0, 1) in both lanes, as
        processWatched needs.
    */
    bool mixesLowPass() const noexcept
    {
        return m0.left() == 0.0 && m0.right() == 0.0 && m1.left() == 0.0 && m1.right() == 0.0
            && m2.left() == 1.0 && m2.right() == 1.0;
    }

    /** processUnchecked for a low-pass mix (mixesLowPass), with the mix left out: while the run's total of the sums stays finite,
        0 x input + 0 x band + low is low exactly (low is never -0 after the flush), so
        the results are process's to the bit. stateSum is also non-finite wherever a
        non-finite input or band value came by.
    */
    template <bool keepLastOutputs>
    DoublePair processWatched (DoublePair x, DoublePair a1, DoublePair a2, DoublePair a3, DoublePair& stateSum) noexcept
    {
        const auto d = x - ic2eq;
        const auto band = a1 * ic1eq + a2 * d;
        auto low = ic2eq + a2 * ic1eq + a3 * d;
        const auto two = DoublePair::both (2.0);
        ic1eq = flush (two * band - ic1eq);
        ic2eq = flush (two * low - ic2eq);
        low = flush (low);

        stateSum = ic1eq + ic2eq;

        if constexpr (keepLastOutputs)
        {
            lastBand = flush (band);
            lastLow = low;
        }
        return low.roundedToFloat();
    }

    /** Whether both lanes of a total of processWatched's sums are finite. */
    static bool isFinite (DoublePair total) noexcept
    {
        return std::isfinite (total.left()) && std::isfinite (total.right());
    }

private:
    static DoublePair flush (DoublePair value) noexcept
    {
        const auto offset = DoublePair::both (0.10000000149011612); // as QX_SVF's flush
        return (value + offset) - offset;
    }
};

} // namespace verindal
