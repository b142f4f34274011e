#pragma once

#include <cmath>

namespace verindal
{

/** Bass and treble control of the output: an inverting third-order active tone-control
    circuit, described by its analog transfer function in terms of its parts and two
    pots, and brought to the digital domain by the plain bilinear transform. The rate
    doubles in HQ, which moves the warped top octave further out of the audible band.

    The pot positions are set as resistances of the two halves of each pot; coefficients
    are recomputed explicitly with computeCoefficients, and never clear the histories,
    so the knobs can move while audio runs.
*/
class QX_ToneNetwork
{
public:
    double sampleRate = 44100.0;
    double T = 1.0 / 44100.0;
    double T2 = T * T;
    double T3 = T2 * T;

    float bassUpper = 1.0f, bassLower = 1.0f;     // Rb1, Rb2
    float trebleUpper = 1.0f, trebleLower = 1.0f; // Rt1, Rt2

    float Rs = 1.0f;
    float R1 = 10000.0f, R2 = 10000.0f, R3 = 47000.0f, R4 = 10000.0f, R5 = 10000.0f, R6 = 2200.0f;
    float C1 = 2.2e-8f, C2 = 2.7e-8f, C3 = 1.5e-9f;

    float bassPot = 100000.0f, treblePot = 100000.0f;

    float b[4] {}, a[4] { 1.0f, 0.0f, 0.0f, 0.0f };
    float xHistory[4] {}, yHistory[4] {};

    /** Stores the rate and its powers of T, restores the circuit's parts and 100 kOhm
        pots, clears both histories and recomputes the coefficients with the current pot
        halves. A rate that is not positive keeps the previous one.
    */
    void prepare (double newSampleRate) noexcept;

    /** Splits the bass pot for a normalised position (0..1) and recomputes. */
    void setBassPosition (double position) noexcept;

    /** Splits the treble pot for a normalised position (0..1) and recomputes. */
    void setTreblePosition (double position) noexcept;

    /** b and a from the pot halves, the parts and T. The histories are not touched. */
    void computeCoefficients() noexcept;

    /** Clears the input and output histories. */
    void reset() noexcept;

    /** Direct form I, single precision. a[0] is not normalised to 1: the step divides. */
    float processSample (float x) noexcept
    {
        xHistory[3] = xHistory[2];
        xHistory[2] = xHistory[1];
        xHistory[1] = xHistory[0];
        yHistory[3] = yHistory[2];
        yHistory[2] = yHistory[1];
        yHistory[1] = yHistory[0];
        xHistory[0] = x;
        const float y = (b[0] * xHistory[0] + b[1] * xHistory[1] + b[2] * xHistory[2] + b[3] * xHistory[3]
                         - a[1] * yHistory[1] - a[2] * yHistory[2] - a[3] * yHistory[3])
                        / a[0];
        yHistory[0] = y;

        // A non-finite sample would circulate in the output history for good.
        if (! std::isfinite (y))
        {
            reset();
            return 0.0f;
        }
        return y;
    }

    /** The analog transfer function: index k holds the coefficient of s^k. */
    struct Prototype
    {
        float B[4], A[4];
    };
    Prototype computePrototype() const noexcept;
};

} // namespace verindal
