#pragma once

#include "dsp/QX_ModSource.h"

#include <array>

namespace verindal
{

/** Wavetable low-frequency oscillator with eleven shapes.

    Nine periodic shapes are 4096-point double tables built once in the constructor, so
    a sample costs one table read and one addition; "Rand" and "Rand Smooth" use no
    table and take a new random value each time the phase wraps. `advance` reads with
    linear interpolation; `advanceWithRate` reads with 4-point (Catmull-Rom)
    interpolation in single precision, for rates that move every sample.

    The owner writes the public fields directly, or through `prepare` and `setRate`,
    which keep `increment` in step with the rate and the sample rate.
*/
class QX_QuadratureOsc : public QX_ModSource
{
public:
    enum Shape
    {
        sine = 0,
        cosine,
        triangle,
        rampUp,
        rampDown,
        square,
        squareSmooth,
        blipDown,
        blipUp,
        randomHeld,
        randomSmooth,
        numShapes
    };

    static constexpr int numTables = 9;

    QX_QuadratureOsc();

    /** Reads the current shape at the phase (linear interpolation), then moves on. */
    void advance() override;

    /** As advance, with 4-point interpolation and a phase step scaled by rateFactor. */
    void advanceWithRate (float rateFactor) override;

    /** The current value, -1..1, or 0..1 when unipolar is set. */
    float getValue() override;

    /** Reads table shape tableShape (0..8) the way advance does, whatever `shape` holds,
        moves on and returns the new output. For owners that always want one table.
    */
    float advanceOnTable (int tableShape) noexcept;

    /** advanceOnTable n times, the outputs into out. */
    void advanceOnTable (int tableShape, float* out, int n) noexcept;

    /** The same for two oscillators at once (they must be different ones). */
    static void advanceOnTable (QX_QuadratureOsc& first, QX_QuadratureOsc& second, int tableShape, float* firstOut,
                                float* secondOut, int n) noexcept;

    /** Sets the rate and the smoothing of "Rand Smooth" (a corner near 1 Hz) for a sample
        rate; clears the smoothing state and recomputes the increment for the current
        rate. The phase and output carry on. A rate that is not positive is ignored.
    */
    void prepare (double newSampleRate) noexcept;

    /** Stores the rate in Hz and recomputes the per-sample increment. */
    void setRate (float newRateHz) noexcept;

    /** Makes the random shapes repeatable (tests); the product seeds randomly. */
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    const juce::Array<double>& getTable (int tableShape) const noexcept { return tables[(size_t) tableShape]; }

    int tableSize = 4096;
    int shape = sine;
    bool unipolar = false;
    std::array<juce::Array<double>, numTables> tables;
    juce::Random random;
    double sampleRate = 44100.0;
    float increment = 0.0f;
    float phase = 0.0f;
    float rate = 0.0f;
    double output = 0.0;
    double randomValue = 0.0;
    float smoothCoef = 0.0f;
    float smoothGain = 1.0f;
    float smoothState = 0.0f;
    float randomTarget = 0.0f;
    juce::StringArray shapeNames;

private:
    struct TableRun;

    void buildTables();
    int wrapIndex (float index) const noexcept;
    static int wrapIndex (float index, int size) noexcept;
    float readLinear (const juce::Array<double>& table) const noexcept;
    static float readLinear (const double* table, int size, float phaseNow) noexcept;
    float readCubic (const juce::Array<double>& table) const noexcept;
    void readCurrentShape (bool cubic) noexcept;
    void stepPhase (float delta) noexcept;
    void startCycle() noexcept;
};

} // namespace verindal
