/*
 * Turns the tone circuit's part values and pot halves into a third-order digital filter. prepare
 * stores the rate and powers of T, restores the parts, clears the histories and recomputes. The
 * pot setters split a pot into two halves and recompute. computeCoefficients takes the analog
 * s-polynomials from computePrototype and maps them by the bilinear transform into b and a,
 * leaving a[0] unnormalised for the step's division.
 */
#include "dsp/QX_ToneNetwork.h"

namespace verindal
{

void QX_ToneNetwork::prepare (double newSampleRate) noexcept
{
    // With a rate that is not positive, T and its powers are still rebuilt, from the previous
    // sampleRate.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    T = 1.0 / sampleRate;
    T2 = T * T;
    T3 = T2 * T;

    // Any part values changed since are overwritten here, but the four pot halves are not, so the
    // recompute below uses whatever the setters last stored.
    R1 = 10000.0f;
    R2 = 10000.0f;
    R3 = 47000.0f;
    R4 = 10000.0f;
    R5 = 10000.0f;
    R6 = 2200.0f;
    C1 = 2.2e-8f;
    C2 = 2.7e-8f;
    C3 = 1.5e-9f;
    bassPot = 100000.0f;
    treblePot = 100000.0f;

    // The histories hold samples filtered with the old rate's coefficients, so they are cleared
    // before the new coefficients take over.
    reset();
    computeCoefficients();
}

void QX_ToneNetwork::setBassPosition (double position) noexcept
{
    // The halves always sum to the pot. With a 100 kOhm pot, position 0.25 gives upper 75000 and
    // lower 25000, and position 0 puts the whole pot in the upper half. The position is not
    // clamped.
    bassUpper = (float) ((double) bassPot * (1.0 - position));
    bassLower = (float) ((double) bassPot * position);
    computeCoefficients();
}

void QX_ToneNetwork::setTreblePosition (double position) noexcept
{
    // Split the same way as the bass pot, e.g. 0.5 gives 50000 in each half.
    trebleUpper = (float) ((double) treblePot * (1.0 - position));
    trebleLower = (float) ((double) treblePot * position);
    computeCoefficients();
}

void QX_ToneNetwork::reset() noexcept
{
    // Four taps each, matching the third-order step's x0..x3 and y0..y3.
    for (int i = 0; i < 4; ++i)
        xHistory[i] = yHistory[i] = 0.0f;
}

QX_ToneNetwork::Prototype QX_ToneNetwork::computePrototype() const noexcept
{
    // Single precision, in the circuit's own names. The numerator carries the minus sign
    // of the inverting stage; numerator and denominator mirror each other (R6 where Rs
    // is, Rb2/R2/Rt2/R5 where Rb1/R1/Rt1/R4 are). One line per coefficient, so each can
    // be read against the circuit analysis as a whole.
    const float Rb1 = bassUpper, Rb2 = bassLower, Rt1 = trebleUpper, Rt2 = trebleLower;
    // Zero-initialised, then every entry of B and A is written below.
    Prototype p {};
    p.B[0] = -(R6 * (Rb1 + Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rb2 * (Rt1 + Rt2 + R4 + R5) + R2 * (Rt1 + Rt2 + R4 + R5));
    p.A[0] = Rs * (Rb1 + Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rb1 * (Rt1 + Rt2 + R4 + R5) + R1 * (Rt1 + Rt2 + R4 + R5);
    p.B[1] = -(C3 * (R6 * (R3 * (Rb1 + Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rb1 * (Rb2 + Rt2 + R2 + R5) + Rt1 * (Rb2 + Rt2 + R2 + R5) + R1 * (Rb2 + Rt2 + R2 + R5) + R4 * (Rb2 + Rt2 + R2 + R5)) + Rt2 * (Rb2 * (Rb1 + Rt1 + R1 + R3 + R4) + R2 * (Rb1 + Rt1 + R1 + R3 + R4) + R3 * (Rb1 + R1)) + R5 * (Rb2 * (Rb1 + Rt1 + R1 + R3 + R4) + R2 * (Rb1 + Rt1 + R1 + R3 + R4) + R3 * (Rb1 + R1))) + Rb1 * (C1 * (R6 * (Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rb2 * (Rt1 + Rt2 + R4 + R5) + R2 * (Rt1 + Rt2 + R4 + R5)) + Rb2 * R6 * C2) + Rb2 * C2 * (R6 * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + R2 * (Rt1 + Rt2 + R4 + R5)));
    p.A[1] = C3 * (Rs * (R3 * (Rb1 + Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rb1 * (Rb2 + Rt2 + R2 + R5) + Rt1 * (Rb2 + Rt2 + R2 + R5) + R1 * (Rb2 + Rt2 + R2 + R5) + R4 * (Rb2 + Rt2 + R2 + R5)) + Rt1 * (Rb1 * (Rb2 + Rt2 + R2 + R3 + R5) + R1 * (Rb2 + Rt2 + R2 + R3 + R5) + R3 * (Rb2 + R2)) + R4 * (Rb1 * (Rb2 + Rt2 + R2 + R3 + R5) + R1 * (Rb2 + Rt2 + R2 + R3 + R5) + R3 * (Rb2 + R2))) + Rb1 * (C1 * (Rs * (Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + R1 * (Rt1 + Rt2 + R4 + R5)) + Rb2 * C2 * (Rt1 + Rt2 + Rs + R4 + R5)) + Rb2 * C2 * (Rs * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + R1 * (Rt1 + Rt2 + R4 + R5));
    p.B[2] = -(C3 * (Rb1 * (C1 * (R6 * (R3 * (Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rt1 * (Rb2 + Rt2 + R2 + R5) + R1 * (Rb2 + Rt2 + R2 + R5) + R4 * (Rb2 + Rt2 + R2 + R5)) + Rt2 * (Rb2 * (Rt1 + R1 + R3 + R4) + R2 * (Rt1 + R1 + R3 + R4) + R1 * R3) + R5 * (Rb2 * (Rt1 + R1 + R3 + R4) + R2 * (Rt1 + R1 + R3 + R4) + R1 * R3)) + Rb2 * C2 * (R6 * (Rt2 + R2 + R3 + R5) + Rt2 * (R2 + R3) + R5 * (R2 + R3))) + Rb2 * C2 * (R6 * (R3 * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rt1 * (Rt2 + R2 + R5) + R1 * (Rt2 + R2 + R5) + R4 * (Rt2 + R2 + R5)) + R2 * (Rt2 * (Rt1 + R1 + R3 + R4) + R5 * (Rt1 + R1 + R3 + R4)) + R1 * R3 * (Rt2 + R5))) + Rb1 * Rb2 * C1 * C2 * (R6 * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + R2 * (Rt1 + Rt2 + R4 + R5)));
    p.A[2] = C3 * (Rb1 * (C1 * (Rs * (R3 * (Rb2 + Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rt1 * (Rb2 + Rt2 + R2 + R5) + R1 * (Rb2 + Rt2 + R2 + R5) + R4 * (Rb2 + Rt2 + R2 + R5)) + R1 * (Rt1 * (Rb2 + Rt2 + R2 + R3 + R5) + R4 * (Rb2 + Rt2 + R2 + R3 + R5)) + R3 * (Rb2 * (Rt1 + R4) + R2 * (Rt1 + R4))) + Rb2 * C2 * (Rt1 * (Rt2 + R2 + R3 + R5) + Rs * (Rt2 + R2 + R3 + R5) + R4 * (Rt2 + R2 + R3 + R5))) + Rb2 * C2 * (Rs * (R3 * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rt1 * (Rt2 + R2 + R5) + R1 * (Rt2 + R2 + R5) + R4 * (Rt2 + R2 + R5)) + R1 * (Rt1 * (Rt2 + R2 + R3 + R5) + R4 * (Rt2 + R2 + R3 + R5)) + R2 * R3 * (Rt1 + R4))) + Rb1 * Rb2 * C1 * C2 * (Rs * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + R1 * (Rt1 + Rt2 + R4 + R5));
    p.B[3] = -(Rb1 * Rb2 * C1 * C2 * C3 * (R6 * (R3 * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rt1 * (Rt2 + R2 + R5) + R1 * (Rt2 + R2 + R5) + R4 * (Rt2 + R2 + R5)) + R2 * (Rt2 * (Rt1 + R1 + R3 + R4) + R5 * (Rt1 + R1 + R3 + R4)) + R1 * R3 * (Rt2 + R5)));
    p.A[3] = Rb1 * Rb2 * C1 * C2 * C3 * (Rs * (R3 * (Rt1 + Rt2 + R1 + R2 + R4 + R5) + Rt1 * (Rt2 + R2 + R5) + R1 * (Rt2 + R2 + R5) + R4 * (Rt2 + R2 + R5)) + R1 * (Rt1 * (Rt2 + R2 + R3 + R5) + R4 * (Rt2 + R2 + R3 + R5)) + R2 * R3 * (Rt1 + R4));
    return p;
}

void QX_ToneNetwork::computeCoefficients() noexcept
{
    // The prototype is in single precision; only the scaling by powers of T below is done in
    // double.
    const auto p = computePrototype();

    // Bilinear transform multiplied through by T^3 (1 + 1/z)^3: power k scales by 2^k T^(3-k).
    const auto c0 = (float) ((double) p.B[0] * T3), d0 = (float) ((double) p.A[0] * T3);
    // s^k becomes (2/T)^k times a polynomial ratio in z; multiplying through by T^3 leaves 2^k
    // T^(3-k). For k = 1 that is 2 T^2, for k = 2 it is 4 T, and the product is rounded to float
    // afterwards.
    const auto c1 = (float) ((double) p.B[1] * 2.0 * T2), d1 = (float) ((double) p.A[1] * 2.0 * T2);
    const auto c2 = (float) ((double) p.B[2] * 4.0 * T), d2 = (float) ((double) p.A[2] * 4.0 * T);
    // For k = 3 no power of T remains (2^3 T^0 = 8), so this term stays in float.
    const float c3 = p.B[3] * 8.0f, d3 = p.A[3] * 8.0f;

    // Each ck multiplies (1 + 1/z)^(3-k) (1 - 1/z)^k. Expanded, c0 gives 1, 3, 3, 1; c1 gives 1,
    // 1, -1, -1; c2 gives 1, -1, -1, 1; c3 gives 1, -3, 3, -1. Each b[n] collects the nth column.
    b[0] = c0 + c1 + c2 + c3;
    b[1] = 3.0f * c0 + c1 - c2 - 3.0f * c3;
    b[2] = 3.0f * c0 - c1 - c2 + 3.0f * c3;
    b[3] = c0 - c1 + c2 - c3;

    // The same expansion for the denominator. a[0] is left as it comes out, since the step divides
    // by it.
    a[0] = d0 + d1 + d2 + d3;
    a[1] = 3.0f * d0 + d1 - d2 - 3.0f * d3;
    a[2] = 3.0f * d0 - d1 - d2 + 3.0f * d3;
    a[3] = d0 - d1 + d2 - d3;
}

} // namespace verindal
