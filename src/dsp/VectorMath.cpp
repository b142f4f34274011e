/*
 * Evaluates tan, exp, tanh, erf and pow over arrays. On x86-64 with glibc, each public function
 * hands three wrappers (AVX-512, AVX2, SSE) to run. run checks the CPU once and picks the widest
 * wrapper it can use. runPadded then feeds the array to that wrapper one register at a time and
 * sends any leftover values through the same routine in a padded buffer. Other builds use plain
 * loops over the standard scalar functions, so callers see the same signatures either way.
 */
#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GLIBC__)
 // Every libmvec declaration, wrapper and dispatcher below exists only when this macro is defined,
 // so other platforms compile just the scalar branch.
 #define WAVELORN_LIBMVEC 1
 #include <immintrin.h>

// glibc's vector maths (libmvec), by their vector-ABI names: 'b' two doubles or four
// floats in SSE registers (runs on any x86-64), 'd' four doubles or eight floats in AVX2
// registers, 'e' eight doubles or sixteen floats in AVX-512 registers.
extern "C"
{
    __m128 _ZGVbN4v_tanhf (__m128);
    __m128 _ZGVbN4v_erff (__m128);
    __m128d _ZGVbN2v_tan (__m128d);
    __m128d _ZGVbN2v_exp (__m128d);
    __m128d _ZGVbN2v_tanh (__m128d);
    __m128d _ZGVbN2v_erf (__m128d);
    __m128d _ZGVbN2vv_pow (__m128d, __m128d);

    // The target attribute lets these declarations take AVX types in a file built for plain
    // x86-64; run reaches them only after hasAvx2 or hasAvx512 has returned true.
    __attribute__ ((target ("avx2,fma"))) __m256 _ZGVdN8v_tanhf (__m256);
    __attribute__ ((target ("avx2,fma"))) __m256 _ZGVdN8v_erff (__m256);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_tan (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_exp (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_tanh (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_erf (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4vv_pow (__m256d, __m256d);

    __attribute__ ((target ("avx512f"))) __m512 _ZGVeN16v_tanhf (__m512);
    __attribute__ ((target ("avx512f"))) __m512d _ZGVeN8v_tan (__m512d);
    __attribute__ ((target ("avx512f"))) __m512d _ZGVeN8v_exp (__m512d);
    __attribute__ ((target ("avx512f"))) __m512d _ZGVeN8v_tanh (__m512d);
    __attribute__ ((target ("avx512f"))) __m512d _ZGVeN8v_erf (__m512d);
    __attribute__ ((target ("avx512f"))) __m512d _ZGVeN8vv_pow (__m512d, __m512d);
}
#endif

namespace verindal::vmath
{

namespace
{
#if WAVELORN_LIBMVEC
    bool hasAvx2() noexcept
    {
        // The function-local static is initialised once, on first use, so later calls cost one
        // load. FMA is required alongside AVX2 because the wide routines are compiled for both.
        static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        return has;
    }

    bool hasAvx512() noexcept
    {
        // This test also requires hasAvx2, so a true result here implies a true result there.
        static const bool has = hasAvx2() && __builtin_cpu_supports ("avx512f");
        return has;
    }

    // One call of a libmvec routine on a register's worth of values from memory. The
    // AVX2 and AVX-512 ones are compiled for those and run only where the CPU has them.
    struct WidestDoubles
    {
        static constexpr int lanes = 8;
        // The function pointer lets one wrapper type serve every routine of the same width. Loads
        // and stores are unaligned, so callers' arrays need no particular alignment.
        __m512d (*f) (__m512d);
        __attribute__ ((target ("avx512f"))) void operator() (const double* in, double* out) const noexcept { _mm512_storeu_pd (out, f (_mm512_loadu_pd (in))); }
    };

    struct WideDoubles
    {
        static constexpr int lanes = 4;
        __m256d (*f) (__m256d);
        __attribute__ ((target ("avx2,fma"))) void operator() (const double* in, double* out) const noexcept { _mm256_storeu_pd (out, f (_mm256_loadu_pd (in))); }
    };

    struct NarrowDoubles
    {
        static constexpr int lanes = 2;
        __m128d (*f) (__m128d);
        void operator() (const double* in, double* out) const noexcept { _mm_storeu_pd (out, f (_mm_loadu_pd (in))); }
    };

    struct WidestFloats
    {
        static constexpr int lanes = 16;
        __m512 (*f) (__m512);
        __attribute__ ((target ("avx512f"))) void operator() (const float* in, float* out) const noexcept { _mm512_storeu_ps (out, f (_mm512_loadu_ps (in))); }
    };

    struct WideFloats
    {
        static constexpr int lanes = 8;
        __m256 (*f) (__m256);
        __attribute__ ((target ("avx2,fma"))) void operator() (const float* in, float* out) const noexcept { _mm256_storeu_ps (out, f (_mm256_loadu_ps (in))); }
    };

    struct NarrowFloats
    {
        static constexpr int lanes = 4;
        __m128 (*f) (__m128);
        void operator() (const float* in, float* out) const noexcept { _mm_storeu_ps (out, f (_mm_loadu_ps (in))); }
    };

    struct WidestPow
    {
        static constexpr int lanes = 8;
        // The same exponent is broadcast into every lane, so only x varies across a register.
        double exponent;
        __attribute__ ((target ("avx512f"))) void operator() (const double* in, double* out) const noexcept
        {
            _mm512_storeu_pd (out, _ZGVeN8vv_pow (_mm512_loadu_pd (in), _mm512_set1_pd (exponent)));
        }
    };

    struct WidePow
    {
        static constexpr int lanes = 4;
        double exponent;
        __attribute__ ((target ("avx2,fma"))) void operator() (const double* in, double* out) const noexcept
        {
            _mm256_storeu_pd (out, _ZGVdN4vv_pow (_mm256_loadu_pd (in), _mm256_set1_pd (exponent)));
        }
    };

    struct NarrowPow
    {
        static constexpr int lanes = 2;
        double exponent;
        void operator() (const double* in, double* out) const noexcept { _mm_storeu_pd (out, _ZGVbN2vv_pow (_mm_loadu_pd (in), _mm_set1_pd (exponent))); }
    };

    /** apply over the values a register at a time. The tail goes through the same routine,
        padded, so its lanes round exactly like the others. */
    template <typename Apply, typename T>
    __attribute__ ((always_inline)) inline void runPadded (const Apply& apply, const T* x, T* y, int n, T pad) noexcept
    {
        // Wrappers take their lane count from their own type, so each width sets its own step.
        constexpr int lanes = Apply::lanes;
        int i = 0;
        // Each chunk is loaded whole before it is stored, which keeps in-place calls (x == y)
        // correct. Example: lanes 4, n 10 covers i = 0 and 4 here, eight values in all.
        for (; i + lanes <= n; i += lanes)
            apply (x + i, y + i);

        // Continuing that example, i = 8 < 10. The two remaining values are copied into a buffer
        // filled with pad, the whole buffer is computed, and only those two results are written
        // back. With n = 0 nothing runs.
        if (i < n)
        {
            // 64-byte alignment fits the widest register; the loads inside apply are unaligned
            // anyway.
            alignas (64) T in[(size_t) lanes], out[(size_t) lanes];
            std::fill (in, in + lanes, pad);
            std::copy (x + i, x + n, in);
            apply (in, out);
            std::copy (out, out + (n - i), y + i);
        }
    }

    // The loop compiled for AVX2 and for AVX-512 too, so the wide calls inline into it.
    template <typename Apply, typename T>
    __attribute__ ((target ("avx2,fma"))) void runWide (const Apply& apply, const T* x, T* y, int n, T pad) noexcept
    {
        // Being compiled for AVX2, this function can inline runPadded (always_inline) and the AVX2
        // wrapper calls. A function without the target could not inline code that needs it.
        runPadded (apply, x, y, n, pad);
    }

    template <typename Apply, typename T>
    __attribute__ ((target ("avx512f"))) void runWidest (const Apply& apply, const T* x, T* y, int n, T pad) noexcept
    {
        runPadded (apply, x, y, n, pad);
    }

    template <typename Wide, typename Narrow, typename T>
    void run (const Wide& wide, const Narrow& narrow, const T* x, T* y, int n, T pad = T (0)) noexcept
    {
        // Without AVX2 the SSE wrapper runs, which any x86-64 supports.
        if (hasAvx2())
            runWide (wide, x, y, n, pad);
        else
            runPadded (narrow, x, y, n, pad);
    }

    template <typename Widest, typename Wide, typename Narrow, typename T>
    void run (const Widest& widest, const Wide& wide, const Narrow& narrow, const T* x, T* y, int n, T pad = T (0)) noexcept
    {
        // Without AVX-512 this falls back to the two-width run, which then picks AVX2 or SSE.
        if (hasAvx512())
            runWidest (widest, x, y, n, pad);
        else
            run (wide, narrow, x, y, n, pad);
    }
#endif

    // Used only in non-libmvec builds. It applies f element by element and reads each x[i] before
    // writing y[i], so in-place calls work.
    template <typename Scalar>
    void runScalar (Scalar f, const double* x, double* y, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            y[i] = f (x[i]);
    }
} // namespace

#if WAVELORN_LIBMVEC
// Arguments go widest first, matching the order of the three-width run.
void tan (const double* x, double* y, int n) noexcept { run (WidestDoubles { _ZGVeN8v_tan }, WideDoubles { _ZGVdN4v_tan }, NarrowDoubles { _ZGVbN2v_tan }, x, y, n); }
void exp (const double* x, double* y, int n) noexcept { run (WidestDoubles { _ZGVeN8v_exp }, WideDoubles { _ZGVdN4v_exp }, NarrowDoubles { _ZGVbN2v_exp }, x, y, n); }
void tanh (const double* x, double* y, int n) noexcept { run (WidestDoubles { _ZGVeN8v_tanh }, WideDoubles { _ZGVdN4v_tanh }, NarrowDoubles { _ZGVbN2v_tanh }, x, y, n); }
void erf (const double* x, double* y, int n) noexcept { run (WidestDoubles { _ZGVeN8v_erf }, WideDoubles { _ZGVdN4v_erf }, NarrowDoubles { _ZGVbN2v_erf }, x, y, n); }
// The float tanh uses sixteen, eight or four lanes per call, depending on the CPU.
void tanh (const float* x, float* y, int n) noexcept { run (WidestFloats { _ZGVeN16v_tanhf }, WideFloats { _ZGVdN8v_tanhf }, NarrowFloats { _ZGVbN4v_tanhf }, x, y, n); }
// Not the AVX-512 erff: it is 3 units in the last place off in places (near 3.7).
void erf (const float* x, float* y, int n) noexcept { run (WideFloats { _ZGVdN8v_erff }, NarrowFloats { _ZGVbN4v_erff }, x, y, n); }

// Padded with ones, where the routine takes its plain path.
void pow (const double* x, double exponent, double* y, int n) noexcept { run (WidestPow { exponent }, WidePow { exponent }, NarrowPow { exponent }, x, y, n, 1.0); }
#else
// These double versions call std:: functions one value at a time, so results depend only on each
// input, however the array is split.
void tan (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::tan (v); }, x, y, n); }
void exp (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::exp (v); }, x, y, n); }
void tanh (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::tanh (v); }, x, y, n); }
void erf (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::erf (v); }, x, y, n); }

// std::tanh on a float picks the single-precision overload, matching the float routine used on the
// vector path.
void tanh (const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::tanh (x[i]);
}

void erf (const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::erf (x[i]);
}

// The loop calls std::pow directly; exponent is the same for every element.
void pow (const double* x, double exponent, double* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::pow (x[i], exponent);
}
#endif

} // namespace verindal::vmath
