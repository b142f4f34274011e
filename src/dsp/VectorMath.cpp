#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GLIBC__)
 #define WAVELORN_LIBMVEC 1
 #include <immintrin.h>

// glibc's vector maths (libmvec), by their vector-ABI names: 'b' two doubles or four
// floats in SSE registers (runs on any x86-64), 'd' four doubles or eight floats in AVX2
// registers.
extern "C"
{
    __m128 _ZGVbN4v_tanhf (__m128);
    __m128 _ZGVbN4v_erff (__m128);
    __m128d _ZGVbN2v_tan (__m128d);
    __m128d _ZGVbN2v_exp (__m128d);
    __m128d _ZGVbN2v_tanh (__m128d);
    __m128d _ZGVbN2v_erf (__m128d);
    __m128d _ZGVbN2vv_pow (__m128d, __m128d);

    __attribute__ ((target ("avx2,fma"))) __m256 _ZGVdN8v_tanhf (__m256);
    __attribute__ ((target ("avx2,fma"))) __m256 _ZGVdN8v_erff (__m256);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_tan (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_exp (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_tanh (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4v_erf (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d _ZGVdN4vv_pow (__m256d, __m256d);
}
#endif

namespace verindal::vmath
{

namespace
{
#if WAVELORN_LIBMVEC
    using Wide = __m256d (*) (__m256d);
    using Narrow = __m128d (*) (__m128d);

    bool hasAvx2() noexcept
    {
        static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        return has;
    }

    __attribute__ ((target ("avx2,fma"))) void runWide (Wide f, const double* x, double* y, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd (y + i, f (_mm256_loadu_pd (x + i)));

        if (i < n)
        {
            // The tail goes through the same vector routine, padded, so its lanes round
            // exactly like the others.
            alignas (32) double in[4] {}, out[4];
            std::copy (x + i, x + n, in);
            _mm256_store_pd (out, f (_mm256_load_pd (in)));
            std::copy (out, out + (n - i), y + i);
        }
    }

    void runNarrow (Narrow f, const double* x, double* y, int n) noexcept
    {
        int i = 0;
        for (; i + 2 <= n; i += 2)
            _mm_storeu_pd (y + i, f (_mm_loadu_pd (x + i)));

        if (i < n)
            y[i] = _mm_cvtsd_f64 (f (_mm_set_sd (x[i])));
    }

    void run (Wide wide, Narrow narrow, const double* x, double* y, int n) noexcept
    {
        if (hasAvx2())
            runWide (wide, x, y, n);
        else
            runNarrow (narrow, x, y, n);
    }

    using WideFloat = __m256 (*) (__m256);
    using NarrowFloat = __m128 (*) (__m128);

    __attribute__ ((target ("avx2,fma"))) void runWideFloat (WideFloat f, const float* x, float* y, int n) noexcept
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
            _mm256_storeu_ps (y + i, f (_mm256_loadu_ps (x + i)));

        if (i < n)
        {
            alignas (32) float in[8] {}, out[8];
            std::copy (x + i, x + n, in);
            _mm256_store_ps (out, f (_mm256_load_ps (in)));
            std::copy (out, out + (n - i), y + i);
        }
    }

    void runNarrowFloat (NarrowFloat f, const float* x, float* y, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (y + i, f (_mm_loadu_ps (x + i)));

        if (i < n)
        {
            alignas (16) float in[4] {}, out[4];
            std::copy (x + i, x + n, in);
            _mm_store_ps (out, f (_mm_load_ps (in)));
            std::copy (out, out + (n - i), y + i);
        }
    }

    void run (WideFloat wide, NarrowFloat narrow, const float* x, float* y, int n) noexcept
    {
        if (hasAvx2())
            runWideFloat (wide, x, y, n);
        else
            runNarrowFloat (narrow, x, y, n);
    }
#endif

    template <typename Scalar>
    void runScalar (Scalar f, const double* x, double* y, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            y[i] = f (x[i]);
    }
} // namespace

#if WAVELORN_LIBMVEC
void tan (const double* x, double* y, int n) noexcept { run (_ZGVdN4v_tan, _ZGVbN2v_tan, x, y, n); }
void exp (const double* x, double* y, int n) noexcept { run (_ZGVdN4v_exp, _ZGVbN2v_exp, x, y, n); }
void tanh (const double* x, double* y, int n) noexcept { run (_ZGVdN4v_tanh, _ZGVbN2v_tanh, x, y, n); }
void erf (const double* x, double* y, int n) noexcept { run (_ZGVdN4v_erf, _ZGVbN2v_erf, x, y, n); }
void tanh (const float* x, float* y, int n) noexcept { run (_ZGVdN8v_tanhf, _ZGVbN4v_tanhf, x, y, n); }
void erf (const float* x, float* y, int n) noexcept { run (_ZGVdN8v_erff, _ZGVbN4v_erff, x, y, n); }

namespace
{
    __attribute__ ((target ("avx2,fma"))) void powWide (const double* x, double exponent, double* y, int n) noexcept
    {
        const auto e = _mm256_set1_pd (exponent);
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd (y + i, _ZGVdN4vv_pow (_mm256_loadu_pd (x + i), e));

        if (i < n)
        {
            alignas (32) double in[4] { 1.0, 1.0, 1.0, 1.0 }, out[4];
            std::copy (x + i, x + n, in);
            _mm256_store_pd (out, _ZGVdN4vv_pow (_mm256_load_pd (in), e));
            std::copy (out, out + (n - i), y + i);
        }
    }
} // namespace

void pow (const double* x, double exponent, double* y, int n) noexcept
{
    if (hasAvx2())
        return powWide (x, exponent, y, n);

    const auto e = _mm_set1_pd (exponent);
    int i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd (y + i, _ZGVbN2vv_pow (_mm_loadu_pd (x + i), e));
    if (i < n)
        y[i] = _mm_cvtsd_f64 (_ZGVbN2vv_pow (_mm_set_sd (x[i]), e));
}

void tanh2 (double& a, double& b) noexcept
{
    const auto r = _ZGVbN2v_tanh (_mm_set_pd (b, a));
    a = _mm_cvtsd_f64 (r);
    b = _mm_cvtsd_f64 (_mm_unpackhi_pd (r, r));
}

void erf2 (double& a, double& b) noexcept
{
    const auto r = _ZGVbN2v_erf (_mm_set_pd (b, a));
    a = _mm_cvtsd_f64 (r);
    b = _mm_cvtsd_f64 (_mm_unpackhi_pd (r, r));
}
#else
void tan (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::tan (v); }, x, y, n); }
void exp (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::exp (v); }, x, y, n); }
void tanh (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::tanh (v); }, x, y, n); }
void erf (const double* x, double* y, int n) noexcept { runScalar ([] (double v) { return std::erf (v); }, x, y, n); }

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

void pow (const double* x, double exponent, double* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::pow (x[i], exponent);
}

void tanh2 (double& a, double& b) noexcept { a = std::tanh (a); b = std::tanh (b); }
void erf2 (double& a, double& b) noexcept { a = std::erf (a); b = std::erf (b); }
#endif

} // namespace verindal::vmath
