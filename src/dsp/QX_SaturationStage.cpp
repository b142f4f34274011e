#include "dsp/QX_SaturationStage.h"

#include "dsp/RandomDraws.h"
#include "dsp/Rounding.h"
#include "dsp/SSE2.h"
#include "dsp/StereoSVF.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace verindal
{

namespace
{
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

float QX_SaturationStage::quantise (float x, float ditherSum, int quantiserLevels) noexcept
{
    // Dither: two uniform values, so a triangular density, but with a mean of 2/N.
    const auto levels = (float) quantiserLevels;
    const float ditherValue = 2.0f * ditherSum / levels;

    const float half = levels / 2.0f - 1.0f;
    const float limit = roundHalfUp (half);
    const float quantised = std::clamp (roundHalfUp ((x + ditherValue) * half), -limit, limit);
    return quantised / half;
}

void QX_SaturationStage::drawDitherSums (float* out, int n) noexcept
{
    drawPairs (dither, n, [out] (int i, float first, float second) { out[i] = first + second; });
}

void QX_SaturationStage::quantiseBlock (float* x, const float* ditherSum, const int* levels, int numSamples) noexcept
{
    int i = 0;
    // Four samples at a time with quantise's arithmetic lane for lane. The level count is a
    // power of two, so the dither's division by it is the exact product with its inverse.
    const auto one = _mm_set1_ps (1.0f);
    const auto select = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto count = _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (levels + i)));
        const auto ditherValue = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), _mm_loadu_ps (ditherSum + i)), _mm_div_ps (one, count));
        const auto half = _mm_sub_ps (_mm_div_ps (count, _mm_set1_ps (2.0f)), one);
        const auto limit = roundHalfUp (half);
        const auto lowest = _mm_sub_ps (_mm_setzero_ps(), limit);

        auto q = roundHalfUp (_mm_mul_ps (_mm_add_ps (_mm_loadu_ps (x + i), ditherValue), half));
        q = select (_mm_cmplt_ps (q, lowest), lowest, q);
        q = select (_mm_cmplt_ps (limit, q), limit, q);
        _mm_storeu_ps (x + i, _mm_div_ps (q, half));
    }

    for (; i < numSamples; ++i)
        x[i] = quantise (x[i], ditherSum[i], levels[i]);
}

float QX_SaturationStage::finish (DCBlocker& blocker, float drive, float shaped) noexcept
{
    const auto x = blocker.process (shaped * drive / erfOfOne);
    return std::isnan (x) ? 0.0f : x;
}

float QX_SaturationStage::processSample (float x) noexcept
{
    x = quantise (x, nextDitherSum(), quantiserLevels);

    for (auto* filter : { &highPass, &lowPass, &bell })
        if (filter->mode != QX_SVF::bypassed)
            x = filter->processSample ((double) x);

    return finish (std::erf (x / drive));
}

namespace
{
    /** The three filters of a pair of stages (both tracks in the two lanes of one
        register, states held there) over a block, run skewed: section k works on sample
        t - k, so the three steps of one iteration do not wait for each other and the
        core overlaps them. Every section still takes its samples in order: the results
        are those of running them one after another. The right stage's filters run with
        the left's tuning; the high-pass and low-pass take theirs per sample. */
    struct SkewedFilters
    {
        SkewedFilters (QX_SaturationStage& left, QX_SaturationStage& right, const QX_SaturationStage::PassTuning& passTuning,
                       int blockLength) noexcept
            : tuning (passTuning),
              numSamples (blockLength),
              active { left.highPass.mode != QX_SVF::bypassed, left.lowPass.mode != QX_SVF::bypassed,
                       left.bell.mode != QX_SVF::bypassed },
              bell { DoublePair::both (left.bell.a1), DoublePair::both (left.bell.a2), DoublePair::both (left.bell.a3) }
        {
            sections[0].load (left.highPass, right.highPass);
            sections[1].load (left.lowPass, right.lowPass);
            sections[2].load (left.bell, right.bell);
        }

        void store (QX_SaturationStage& left, QX_SaturationStage& right) noexcept
        {
            sections[0].store (left.highPass, &right.highPass);
            sections[1].store (left.lowPass, &right.lowPass);
            sections[2].store (left.bell, &right.bell);
        }

        /** Samples start .. end - 1 through the three sections, in place. Careful: each
            section clears a loop that turned non-finite at once, as QX_SVF does; fast:
            the sections only add their states into `totals`, looked at once afterwards
            (non-finite wherever a clear was due). */
        template <bool careful>
        void runPiece (float* xL, float* xR, int start, int end) noexcept
        {
            totals[0] = totals[1] = totals[2] = DoublePair::both (0.0);
            fromFirst = fromSecond = DoublePair {};

            // The first two and the last two iterations have sections outside the piece,
            // and the block's last sample keeps its band and low outputs: only those
            // iterations check.
            int t = start;
            for (; t < start + 2; ++t)
                iteration<careful, true> (xL, xR, t, start, end);
            for (; t < end - 1; ++t)
                iteration<careful, false> (xL, xR, t, start, end);
            for (; t < end + 2; ++t)
                iteration<careful, true> (xL, xR, t, start, end);
        }

        bool piecesTotalIsFinite() const noexcept { return StereoSVFSection::isFinite ((totals[0] + totals[1]) + totals[2]); }

        StereoSVFSection sections[3];

    private:
        template <bool careful, bool checked>
        void iteration (float* xL, float* xR, int t, int start, int end) noexcept
        {
            const auto inPiece = [start, end] (int i) { return ! checked || (i >= start && i < end); };

            if (inPiece (t - 2))
            {
                const auto y = section<careful, checked> (2, t - 2, fromSecond);
                xL[t - 2] = (float) y.left();
                xR[t - 2] = (float) y.right();
            }
            if (inPiece (t - 1))
                fromSecond = section<careful, checked> (1, t - 1, fromFirst);
            if (inPiece (t))
                fromFirst = section<careful, checked> (0, t, DoublePair::of ((double) xL[t], (double) xR[t]));
        }

        /** Section k on sample i. */
        template <bool careful, bool checked>
        DoublePair section (int k, int i, DoublePair x) noexcept
        {
            if (! active[k])
                return x;

            if (checked && i == numSamples - 1)
                return step<careful, true> (k, i, x);
            return step<careful, false> (k, i, x);
        }

        template <bool careful, bool keepLast>
        DoublePair step (int k, int i, DoublePair x) noexcept
        {
            const auto coefficient = [&] (int m)
            {
                return k == 2 ? bell[m] : DoublePair::both ((k == 0 ? tuning.highPass : tuning.lowPass)[m][i]);
            };
            if constexpr (careful)
                return sections[k].process<keepLast> (x, coefficient (0), coefficient (1), coefficient (2));

            // Each section's sums add up on their own, so the totals make no chain longer.
            DoublePair sum;
            const auto y = sections[k].processUnchecked<keepLast> (x, coefficient (0), coefficient (1), coefficient (2), sum);
            totals[k] = totals[k] + sum;
            return y;
        }

        const QX_SaturationStage::PassTuning& tuning;
        const int numSamples;
        const bool active[3];
        const DoublePair bell[3];
        DoublePair totals[3] {};
        DoublePair fromFirst {}, fromSecond {}; // outputs of the first two sections, waiting for the next
    };

    struct BlockerRun
    {
        FloatLanes state, sum;
    };

    /** The shaping's end on both tracks (two lanes): the erf output scaled back by
        drive / erf (1), then the DC blocker, its state held in a register; a NaN output
        is 0 (finish's arithmetic, lane for lane). Careful: a state that turns non-finite
        is cleared at once, as DCBlocker::process does; fast: the sum of the states comes
        back as well, non-finite wherever a clear was due. */
    template <bool careful>
    BlockerRun finishPiece (const float* shapedL, const float* shapedR, int count, FloatLanes drives, FloatLanes g,
                            FloatLanes scale, FloatLanes state, float* outL, float* outR) noexcept
    {
        const auto erfOne = FloatLanes::all (erfOfOne);
        auto sum = FloatLanes::all (0.0f);
        for (int k = 0; k < count; ++k)
        {
            const auto x = FloatLanes::of (shapedL[k], shapedR[k]) * drives / erfOne;
            const auto y = DCBlocker::step (x, g, scale, state).zeroWhereNaN();
            if constexpr (careful)
                state = state.zeroWhereNotFinite();
            else
                sum = sum + state;

            outL[k] = y.lane0();
            outR[k] = y.lane1();
        }
        return { state, sum };
    }
} // namespace

void QX_SaturationStage::processPairBlock (QX_SaturationStage& left, QX_SaturationStage& right, float* xL, float* xR,
                                           int numSamples, const float* ditherSumL, const float* ditherSumR,
                                           const int* levels, const PassTuning& tuning) noexcept
{
    if (numSamples <= 0)
        return;

    // Pass by pass over the block: only the filters carry state from sample to sample, so
    // the quantiser and the shaping run as independent (and vector) loops.
    quantiseBlock (xL, ditherSumL, levels, numSamples);
    quantiseBlock (xR, ditherSumR, levels, numSamples);

    // The filters, piece by piece: each runs first the fast way and is looked at once at
    // its end; only a piece where a non-finite value came by runs again, the careful way,
    // from its saved input and states.
    SkewedFilters filters (left, right, tuning, numSamples);
    constexpr int filterPiece = 64;
    float savedL[filterPiece], savedR[filterPiece];
    for (int start = 0; start < numSamples; start += filterPiece)
    {
        const auto end = std::min (numSamples, start + filterPiece);
        std::copy (xL + start, xL + end, savedL);
        std::copy (xR + start, xR + end, savedR);
        StereoSVFSection before[3];
        std::copy (std::begin (filters.sections), std::end (filters.sections), before);

        filters.runPiece<false> (xL, xR, start, end);
        if (filters.piecesTotalIsFinite())
            continue;

        std::copy (savedL, savedL + (end - start), xL + start);
        std::copy (savedR, savedR + (end - start), xR + start);
        std::copy (std::begin (before), std::end (before), filters.sections);
        filters.runPiece<true> (xL, xR, start, end);
    }
    filters.store (left, right);

    // Both stages end the block tuned as its last sample.
    const auto tune = [] (QX_SVF& filter, const double* const (&a)[3], int i)
    {
        filter.a1 = a[0][i];
        filter.a2 = a[1][i];
        filter.a3 = a[2][i];
    };
    tune (left.highPass, tuning.highPass, numSamples - 1);
    tune (left.lowPass, tuning.lowPass, numSamples - 1);
    right.highPass.copyTuningFrom (left.highPass);
    right.lowPass.copyTuningFrom (left.lowPass);

    // The shaping: the error function a piece at a time as a vector, then finishPiece,
    // first the fast way, again the careful way where a state turned non-finite.
    const auto drives = FloatLanes::of (left.drive, right.drive);
    const auto g = FloatLanes::of (left.dcBlocker.g, right.dcBlocker.g);
    const auto scale = FloatLanes::of (left.dcBlocker.invOnePlusG, right.dcBlocker.invOnePlusG);
    auto state = FloatLanes::of (left.dcBlocker.state, right.dcBlocker.state);
    constexpr int piece = 64;
    float shaped[2 * piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const auto count = std::min (piece, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            shaped[i] = xL[start + i] / left.drive;
            shaped[count + i] = xR[start + i] / right.drive;
        }

        vmath::erf (shaped, shaped, 2 * count);

        auto run = finishPiece<false> (shaped, shaped + count, count, drives, g, scale, state, xL + start, xR + start);
        if (! run.sum.allFinite())
            run = finishPiece<true> (shaped, shaped + count, count, drives, g, scale, state, xL + start, xR + start);
        state = run.state;
    }

    left.dcBlocker.state = state.lane0();
    right.dcBlocker.state = state.lane1();
}

} // namespace verindal
