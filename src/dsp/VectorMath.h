#pragma once

namespace verindal::vmath
{

/** Transcendental functions over arrays, for per-block work whose inputs are known before
    the audio runs through (coefficient sweeps, waveshaping a whole block).

    On x86-64 with glibc these go to the C library's vector maths, on the widest registers
    the CPU has: eight doubles or sixteen floats per call with AVX-512 (AVX2 at most for
    the float erf), four or eight with AVX2, two or four otherwise. Their results lie
    within a few units in the last place of their precision, as the scalar functions' do. Elsewhere
    they fall back to the scalar functions. Every lane of a call gives the same result
    whatever its position, so a block's values do not depend on how it is cut up.

    The float versions are the single-precision functions (within 2 units in the last
    place of the exact value), for the shaping that the audio's own precision defines.
    In and out may be the same array. Nothing allocates; n may be 0.
*/
void tan (const double* x, double* y, int n) noexcept;
void exp (const double* x, double* y, int n) noexcept;
void tanh (const double* x, double* y, int n) noexcept;
void erf (const double* x, double* y, int n) noexcept;

/** y = x^exponent for x >= 0. */
void pow (const double* x, double exponent, double* y, int n) noexcept;

void tanh (const float* x, float* y, int n) noexcept;
void erf (const float* x, float* y, int n) noexcept;

} // namespace verindal::vmath
