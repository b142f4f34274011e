#include "dsp/QX_SaturationStage.h"

#include "dsp/RandomDraws.h"
#include "dsp/StereoSVF.h"
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // Four samples at a time with quantise's arithmetic lane for lane. The level count is a
    // power of two, so the dither's division by it is the exact product with its inverse.
    const auto one = _mm_set1_ps (1.0f), halfOne = _mm_set1_ps (0.5f);
    const auto floorOf = [one] (__m128 v)
    {
        // Truncation adjusted downwards; beyond 2^23 every float is whole (and NaN stays).
        const auto whole = _mm_cmpnlt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), v), _mm_set1_ps (8388608.0f));
        const auto t = _mm_cvtepi32_ps (_mm_cvttps_epi32 (v));
        const auto down = _mm_sub_ps (t, _mm_and_ps (_mm_cmpgt_ps (t, v), one));
        return _mm_or_ps (_mm_and_ps (whole, v), _mm_andnot_ps (whole, down));
    };
    const auto roundHalfUpOf = [&] (__m128 v)
    {
        const auto down = floorOf (v);
        return _mm_add_ps (down, _mm_and_ps (_mm_cmpge_ps (_mm_sub_ps (v, down), halfOne), one));
    };
    const auto select = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto count = _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (levels + i)));
        const auto ditherValue = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), _mm_loadu_ps (ditherSum + i)), _mm_div_ps (one, count));
        const auto half = _mm_sub_ps (_mm_div_ps (count, _mm_set1_ps (2.0f)), one);
        const auto limit = roundHalfUpOf (half);
        const auto lowest = _mm_sub_ps (_mm_setzero_ps(), limit);

        auto q = roundHalfUpOf (_mm_mul_ps (_mm_add_ps (_mm_loadu_ps (x + i), ditherValue), half));
        q = select (_mm_cmplt_ps (q, lowest), lowest, q);
        q = select (_mm_cmplt_ps (limit, q), limit, q);
        _mm_storeu_ps (x + i, _mm_div_ps (q, half));
    }
#endif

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

    // The three filters with both tracks in the two lanes of one register, their states
    // held there for the whole block. The right stage's filters run with the left's tuning.
    auto& highPass = left.highPass;
    auto& lowPass = left.lowPass;
    const bool active[3] { highPass.mode != QX_SVF::bypassed, lowPass.mode != QX_SVF::bypassed,
                           left.bell.mode != QX_SVF::bypassed };
    StereoSVFSection sections[3];
    sections[0].load (highPass, right.highPass);
    sections[1].load (lowPass, right.lowPass);
    sections[2].load (left.bell, right.bell);

    const auto bellA1 = DoublePair::both (left.bell.a1), bellA2 = DoublePair::both (left.bell.a2),
               bellA3 = DoublePair::both (left.bell.a3);
    const auto at = [] (const double* const (&a)[3], int k, int i) { return DoublePair::both (a[k][i]); };

    // Piece by piece, each run first without the sample-by-sample reset of a non-finite
    // loop and looked at once at its end; only a piece where one came by runs again, the
    // careful way, from its saved input and states.
    // Each section's sums add up on their own, so the totals make no chain longer.
    const auto step = [&] (auto careful, auto keepLast, int k, int i, DoublePair x, DoublePair (&totals)[3])
    {
        constexpr bool keep = decltype (keepLast)::value;
        if (! active[k])
            return x;

        const auto a1 = k == 2 ? bellA1 : at (k == 0 ? tuning.highPass : tuning.lowPass, 0, i);
        const auto a2 = k == 2 ? bellA2 : at (k == 0 ? tuning.highPass : tuning.lowPass, 1, i);
        const auto a3 = k == 2 ? bellA3 : at (k == 0 ? tuning.highPass : tuning.lowPass, 2, i);
        if constexpr (decltype (careful)::value)
            return sections[k].process<keep> (x, a1, a2, a3);

        DoublePair sum;
        const auto y = sections[k].processUnchecked<keep> (x, a1, a2, a3, sum);
        totals[k] = totals[k] + sum;
        return y;
    };

    constexpr int filterPiece = 64;
    float savedL[filterPiece], savedR[filterPiece];
    for (int start = 0; start < numSamples; start += filterPiece)
    {
        const auto end = std::min (numSamples, start + filterPiece);
        std::copy (xL + start, xL + end, savedL);
        std::copy (xR + start, xR + end, savedR);
        StereoSVFSection before[3];
        std::copy (std::begin (sections), std::end (sections), before);

        DoublePair totals[3] { DoublePair::both (0.0), DoublePair::both (0.0), DoublePair::both (0.0) };

        // The sections run skewed, section k on sample t - k, so that the three steps of
        // one iteration do not wait for each other and the core overlaps them. Every
        // section still takes its samples in order: the results are the same.
        const auto runPiece = [&] (auto careful)
        {
            DoublePair x1 {}, x2 {}; // outputs of the first two sections, waiting for the next
            const auto iteration = [&] (int t, auto checked)
            {
                const auto run = [&] (int k, int i, DoublePair x)
                {
                    if (decltype (checked)::value && i == numSamples - 1)
                        return step (careful, std::true_type {}, k, i, x, totals);
                    return step (careful, std::false_type {}, k, i, x, totals);
                };
                const auto inPiece = [&] (int i) { return ! decltype (checked)::value || (i >= start && i < end); };

                if (inPiece (t - 2))
                {
                    const auto y = run (2, t - 2, x2);
                    xL[t - 2] = (float) y.left();
                    xR[t - 2] = (float) y.right();
                }
                if (inPiece (t - 1))
                    x2 = run (1, t - 1, x1);
                if (inPiece (t))
                    x1 = run (0, t, DoublePair::of ((double) xL[t], (double) xR[t]));
            };

            // Unchecked from when all three sections have a sample until the first one
            // reaches the piece's last sample.
            int t = start;
            for (; t < start + 2; ++t)
                iteration (t, std::true_type {});
            for (; t < end - 1; ++t)
                iteration (t, std::false_type {});
            for (; t < end + 2; ++t)
                iteration (t, std::true_type {});
        };

        runPiece (std::false_type {});
        if (StereoSVFSection::isFinite ((totals[0] + totals[1]) + totals[2]))
            continue;

        std::copy (savedL, savedL + (end - start), xL + start);
        std::copy (savedR, savedR + (end - start), xR + start);
        std::copy (std::begin (before), std::end (before), sections);
        runPiece (std::true_type {});
    }

    sections[0].store (highPass, &right.highPass);
    sections[1].store (lowPass, &right.lowPass);
    sections[2].store (left.bell, &right.bell);

    const auto tune = [] (QX_SVF& filter, const double* const (&a)[3], int i)
    {
        filter.a1 = a[0][i];
        filter.a2 = a[1][i];
        filter.a3 = a[2][i];
    };
    tune (highPass, tuning.highPass, numSamples - 1);
    tune (lowPass, tuning.lowPass, numSamples - 1);
    right.highPass.copyTuningFrom (highPass);
    right.lowPass.copyTuningFrom (lowPass);

    // Copies of the DC blockers: in memory their states could alias the samples stored
    // below, and would go through it from one sample to the next.
    auto blockerL = left.dcBlocker, blockerR = right.dcBlocker;
    const auto driveL = left.drive, driveR = right.drive;
    constexpr int piece = 64;
    float shaped[2 * piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const auto count = std::min (piece, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            shaped[i] = xL[start + i] / driveL;
            shaped[count + i] = xR[start + i] / driveR;
        }

        vmath::erf (shaped, shaped, 2 * count);

        int i = 0;
#if defined(__SSE2__)
        // Both blockers in two lanes of one register, with finish's arithmetic lane for
        // lane. A piece first runs without the reset of a state that is not finite (a
        // mask on the state's chain, from one sample to the next): the sum of the states
        // turns and stays non-finite wherever a reset was due, and only then does the
        // piece run again with the mask. Twice the low-pass comes from its own product
        // (exact: only the exponent differs), so the chain is an addition, a product
        // and a difference.
        const auto lanes = [] (float l, float r) { return _mm_setr_ps (l, r, 0.0f, 0.0f); };
        const auto g = lanes (blockerL.g, blockerR.g), scale = lanes (blockerL.invOnePlusG, blockerR.invOnePlusG);
        const auto twiceScale = _mm_add_ps (scale, scale);
        const auto drives = lanes (driveL, driveR), erfOne = _mm_set1_ps (erfOfOne);
        const auto signBit = _mm_set1_ps (-0.0f), largest = _mm_set1_ps (std::numeric_limits<float>::max());
        const auto startState = lanes (blockerL.state, blockerR.state);
        auto state = startState;

        const auto runPiece = [&] (auto careful) noexcept
        {
            auto sum = _mm_setzero_ps();
            for (int k = 0; k < count; ++k)
            {
                const auto x = _mm_div_ps (_mm_mul_ps (lanes (shaped[k], shaped[count + k]), drives), erfOne);
                const auto input = _mm_add_ps (_mm_mul_ps (g, x), state);
                const auto lp = _mm_mul_ps (input, scale);
                state = _mm_sub_ps (_mm_mul_ps (input, twiceScale), state);
                if constexpr (decltype (careful)::value)
                    state = _mm_and_ps (state, _mm_cmple_ps (_mm_andnot_ps (signBit, state), largest));
                else
                    sum = _mm_add_ps (sum, state);

                auto y = _mm_sub_ps (x, lp);
                y = _mm_and_ps (y, _mm_cmpord_ps (y, y));
                _mm_store_ss (xL + start + k, y);
                _mm_store_ss (xR + start + k, _mm_shuffle_ps (y, y, 1));
            }
            return sum;
        };

        const auto sum = runPiece (std::false_type {});
        if (_mm_movemask_ps (_mm_cmple_ps (_mm_andnot_ps (signBit, sum), largest)) != 0xf)
        {
            state = startState;
            runPiece (std::true_type {});
        }
        i = count;
        blockerL.state = _mm_cvtss_f32 (state);
        blockerR.state = _mm_cvtss_f32 (_mm_shuffle_ps (state, state, 1));
#endif
        for (; i < count; ++i)
        {
            xL[start + i] = finish (blockerL, driveL, shaped[i]);
            xR[start + i] = finish (blockerR, driveR, shaped[count + i]);
        }
    }

    left.dcBlocker = blockerL;
    right.dcBlocker = blockerR;
}

} // namespace verindal
