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

    /** The filter on a copy of the coefficients and histories, which a loop over a block
        keeps in registers (the network's own arrays could alias the block's samples, so
        the compiler would store and reload them every sample); store writes them back. */
    struct Running
    {
        explicit Running (QX_ToneNetwork& owner) noexcept
            : network (owner),
              b0 (owner.b[0]), b1 (owner.b[1]), b2 (owner.b[2]), b3 (owner.b[3]),
              a0 (owner.a[0]), a1 (owner.a[1]), a2 (owner.a[2]), a3 (owner.a[3]),
              x0 (owner.xHistory[0]), x1 (owner.xHistory[1]), x2 (owner.xHistory[2]), x3 (owner.xHistory[3]),
              y0 (owner.yHistory[0]), y1 (owner.yHistory[1]), y2 (owner.yHistory[2]), y3 (owner.yHistory[3])
        {
        }

        /** Direct form I, single precision. a[0] is not normalised to 1: the step divides. */
        float step (float x) noexcept
        {
            x3 = x2;
            x2 = x1;
            x1 = x0;
            y3 = y2;
            y2 = y1;
            y1 = y0;
            x0 = x;
            y0 = (b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3 - a1 * y1 - a2 * y2 - a3 * y3) / a0;

            // A non-finite sample would circulate in the output history for good.
            if (! std::isfinite (y0))
            {
                x0 = x1 = x2 = x3 = y0 = y1 = y2 = y3 = 0.0f;
                return 0.0f;
            }
            return y0;
        }

        void store() const noexcept
        {
            network.xHistory[0] = x0;
            network.xHistory[1] = x1;
            network.xHistory[2] = x2;
            network.xHistory[3] = x3;
            network.yHistory[0] = y0;
            network.yHistory[1] = y1;
            network.yHistory[2] = y2;
            network.yHistory[3] = y3;
        }

        QX_ToneNetwork& network;
        const float b0, b1, b2, b3, a0, a1, a2, a3;
        float x0, x1, x2, x3, y0, y1, y2, y3;
    };

    /** One filter step on the network itself. */
    float processSample (float x) noexcept
    {
        Running running (*this);
        const auto y = running.step (x);
        running.store();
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
