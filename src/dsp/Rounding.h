#pragma once

#include "dsp/SSE2.h"

#include <cmath>

namespace verindal
{

/** std::floor (v), except that -0 gives +0, without branches so that loops over it
    vectorise: the truncation, one lower for a negative non-integer; v itself from 2^23
    up, where every float is whole, and for NaN. */
inline float floorExact (float v) noexcept
{
    constexpr float whole = 8388608.0f; // 2^23
    const bool small = std::abs (v) < whole;
    const float inRange = small ? v : 0.0f;
    const float truncated = (float) (int) inRange;
    const float floored = truncated > inRange ? truncated - 1.0f : truncated;
    return small ? floored : v;
}

/** Half-up rounding as the quantisers define it: a fraction of 0.5 or more rounds up,
    for negative values too. Worked out from the fraction: floor (v + 0.5) would round
    0.49999997 up, as that sum rounds to 1. */
inline float roundHalfUp (float v) noexcept
{
    const float down = floorExact (v);
    return v - down >= 0.5f ? down + 1.0f : down;
}

/** floorExact on four lanes, with its arithmetic lane for lane. */
inline __m128 floorExact (__m128 v) noexcept
{
    const auto small = _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), v), _mm_set1_ps (8388608.0f));
    const auto inRange = _mm_and_ps (small, v);
    const auto truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (inRange));
    const auto floored = _mm_sub_ps (truncated, _mm_and_ps (_mm_cmplt_ps (inRange, truncated), _mm_set1_ps (1.0f)));
    return _mm_or_ps (_mm_and_ps (small, floored), _mm_andnot_ps (small, v));
}

/** roundHalfUp on four lanes, with its arithmetic lane for lane. */
inline __m128 roundHalfUp (__m128 v) noexcept
{
    const auto down = floorExact (v);
    const auto up = _mm_cmpge_ps (_mm_sub_ps (v, down), _mm_set1_ps (0.5f));
    return _mm_add_ps (down, _mm_and_ps (up, _mm_set1_ps (1.0f)));
}

} // namespace verindal
