#pragma once

// The fast paths are written once, with SSE2 intrinsics. Every x86-64 processor has SSE2,
// so there is no second, scalar form of them that no build would compile or test.
#if ! (defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64))
 #error "The DSP fast paths are written for SSE2 (x86-64)"
#endif

#include <cfloat>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace verindal
{

/** Four floats worked on together in one SSE2 register. Every operation is the same IEEE
    operation per lane as float code, so a lane gives bit for bit what float code gives:
    one formula, written once as a template, serves a float and several at once. */
struct FloatLanes
{
    __m128 v;

    static FloatLanes of (float lane0, float lane1) noexcept { return { _mm_setr_ps (lane0, lane1, 0.0f, 0.0f) }; }
    static FloatLanes all (float x) noexcept { return { _mm_set1_ps (x) }; }
    float lane0() const noexcept { return _mm_cvtss_f32 (v); }
    float lane1() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend FloatLanes operator/ (FloatLanes a, FloatLanes b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    /** A mask of the lanes that are finite (not NaN, not infinite). */
    __m128 finite() const noexcept
    {
        return _mm_cmple_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), v), _mm_set1_ps (FLT_MAX)); // false for NaN too
    }

    bool allFinite() const noexcept { return _mm_movemask_ps (finite()) == 0xf; }
    FloatLanes zeroWhereNotFinite() const noexcept { return { _mm_and_ps (v, finite()) }; }
    FloatLanes zeroWhereNaN() const noexcept { return { _mm_and_ps (v, _mm_cmpord_ps (v, v)) }; }
};

} // namespace verindal
