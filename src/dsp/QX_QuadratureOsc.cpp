#include "dsp/QX_QuadratureOsc.h"

#include <cmath>
#include <numbers>

namespace verindal
{

QX_QuadratureOsc::QX_QuadratureOsc()
{
    buildTables();
    shapeNames.addTokens ("Sin|Cos|Tri|Ramp Up|Ramp Down|Square|Square Smooth|Blip Down|Blip Up|Rand|Rand Smooth",
                          "|", {});
    prepare (sampleRate);
}

void QX_QuadratureOsc::buildTables()
{
    const int n = tableSize;
    const double quarter = n / 4;
    const double half = n / 2;
    const double pi = std::numbers::pi;

    for (auto& table : tables)
        table.resize (n);

    float smoothed = 0.0f; // "Square Smooth" runs in single precision from 0, not wrapped

    for (int i = 0; i < n; ++i)
    {
        const double x = (double) i;
        tables[sine].set (i, std::sin (2.0 * pi * x / n));
        tables[cosine].set (i, std::cos (2.0 * pi * x / n));

        double tri;
        if (i < n / 4)
            tri = x / quarter;
        else if (i < 3 * n / 4)
            tri = 1.0 - 2.0 * (x - quarter) / half;
        else
            tri = (x - 3.0 * quarter) / quarter - 1.0;
        tables[triangle].set (i, tri);

        const double ramp = i < n / 2 ? x / half : (x - (half - 1.0)) / half - 1.0;
        tables[rampUp].set (i, ramp);
        tables[rampDown].set (i, -ramp);

        const float squareValue = i < n / 2 ? 1.0f : -1.0f;
        tables[square].set (i, squareValue);
        smoothed = smoothed + 0.005f * (squareValue - smoothed);
        tables[squareSmooth].set (i, smoothed);

        const double blipX = pi * x / n;
        tables[blipDown].set (i, i == 0 ? 0.0 : 2.0 * std::sin (blipX) / blipX - 1.0);
    }

    for (int i = 0; i < n; ++i)
        tables[blipUp].set (i, tables[blipDown][n - 1 - i]);
}

void QX_QuadratureOsc::prepare (double newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    smoothCoef = std::exp (-6.2831855f / (float) sampleRate);
    smoothGain = 1.0f - smoothCoef;
    smoothState = 0.0f;
    setRate (rate);
}

void QX_QuadratureOsc::setRate (float newRateHz) noexcept
{
    rate = newRateHz;
    increment = (float) (((float) tableSize * rate) / sampleRate);
}

int QX_QuadratureOsc::wrapIndex (float index) const noexcept
{
    return wrapIndex (index, tableSize);
}

int QX_QuadratureOsc::wrapIndex (float index, int size) noexcept
{
    const auto n = (float) size;
    if (index >= 0.0f && index < n)
        return (int) index;

    if (! std::isfinite (index))
        return 0;

    // Same result as adding or subtracting n until in range (the index is a whole
    // number, so fmod is exact), without a loop whose length grows with the phase.
    float wrapped = std::fmod (index, n);
    if (wrapped < 0.0f)
        wrapped += n;
    return (int) wrapped;
}

float QX_QuadratureOsc::readLinear (const juce::Array<double>& table) const noexcept
{
    return readLinear (table.begin(), tableSize, phase);
}

float QX_QuadratureOsc::readLinear (const double* table, int size, float phaseNow) noexcept
{
    const float i = std::trunc (phaseNow);
    const float frac = phaseNow - i;
    const double a = table[wrapIndex (i, size)];
    const double b = table[wrapIndex (i + 1.0f, size)];
    return (float) (frac * b + (1.0f - frac) * a);
}

float QX_QuadratureOsc::readCubic (const juce::Array<double>& table) const noexcept
{
    const float i = std::trunc (phase);
    const float frac = phase - i;
    const auto y0 = (float) table.getUnchecked (wrapIndex (i - 1.0f));
    const auto y1 = (float) table.getUnchecked (wrapIndex (i));
    const auto y2 = (float) table.getUnchecked (wrapIndex (i + 1.0f));
    const auto y3 = (float) table.getUnchecked (wrapIndex (i + 2.0f));

    const float c1 = 0.5f * (y2 - y0);
    const float c3 = 1.5f * (y1 - y2) + 0.5f * (y3 - y0);
    const float c2 = y0 - y1 + c1 - c3;
    return ((c3 * frac + c2) * frac + c1) * frac + y1;
}

void QX_QuadratureOsc::readCurrentShape (bool cubic) noexcept
{
    if (shape >= 0 && shape < numTables)
    {
        const auto& table = tables[(size_t) shape];
        output = cubic ? readCubic (table) : readLinear (table);
    }
    else if (shape == randomHeld)
    {
        output = randomValue;
    }
    else if (shape == randomSmooth)
    {
        smoothState = randomTarget * smoothGain + smoothState * smoothCoef;
        output = smoothState;
    }
}

void QX_QuadratureOsc::stepPhase (float delta) noexcept
{
    phase += delta;

    if (phase >= (float) tableSize)
    {
        phase -= (float) tableSize;
        startCycle();
    }
}

void QX_QuadratureOsc::startCycle() noexcept
{
    // A new cycle: the random shapes take their next value.
    const float r = 2.0f * random.nextFloat() - 1.0f;
    randomValue = r;
    if (r != randomTarget)
        randomTarget = r;
}

void QX_QuadratureOsc::advance()
{
    readCurrentShape (false);
    stepPhase (increment);
}

void QX_QuadratureOsc::advanceWithRate (float rateFactor)
{
    readCurrentShape (true);
    stepPhase (rateFactor * increment);
}

float QX_QuadratureOsc::advanceOnTable (int tableShape) noexcept
{
    const auto& table = tables[(size_t) juce::jlimit (0, numTables - 1, tableShape)];
    output = readLinear (table);
    stepPhase (increment);
    return (float) output;
}

/** advanceOnTable's steps with the phase in a register. Each new cycle only draws the
    random shapes' next value, which the table read does not use, so the draws are
    counted and made after the loop: the loop then calls nothing and keeps everything
    in registers, and the generator ends where it would have.
*/
struct QX_QuadratureOsc::TableRun
{
    TableRun (QX_QuadratureOsc& o, int tableShape) noexcept
        : osc (o), table (o.tables[(size_t) juce::jlimit (0, numTables - 1, tableShape)].begin()),
          size (o.tableSize), step (o.increment), phaseNow (o.phase),
          // Below 2^24 every table index is exact as a float, and a phase inside the
          // table needs none of wrapIndex's corrections: truncation is the int
          // conversion and only the index after the last wraps. That is readLinear's
          // arithmetic, without its checks; a phase outside the table (or NaN) goes the
          // long way.
          direct (size > 0 && size <= (1 << 24))
    {
    }

    float next() noexcept
    {
        float value;
        if (direct && phaseNow >= 0.0f && phaseNow < (float) size)
        {
            const int index = (int) phaseNow;
            const float frac = phaseNow - (float) index;
            const double a = table[index];
            const double b = table[index + 1 < size ? index + 1 : 0];
            value = (float) (frac * b + (1.0f - frac) * a);
        }
        else
        {
            value = readLinear (table, size, phaseNow);
        }

        phaseNow += step;
        const bool wraps = phaseNow >= (float) size;
        phaseNow = wraps ? phaseNow - (float) size : phaseNow;
        newCycles += wraps ? 1 : 0;
        return value;
    }

    void finish (float lastOutput) noexcept
    {
        osc.phase = phaseNow;
        osc.output = lastOutput;
        for (int k = 0; k < newCycles; ++k)
            osc.startCycle();
    }

    QX_QuadratureOsc& osc;
    const double* table;
    int size;
    float step, phaseNow;
    bool direct;
    int newCycles = 0;
};

void QX_QuadratureOsc::advanceOnTable (int tableShape, float* out, int n) noexcept
{
    if (n <= 0)
        return;

    TableRun run (*this, tableShape);
    for (int i = 0; i < n; ++i)
        out[i] = run.next();
    run.finish (out[n - 1]);
}

void QX_QuadratureOsc::advanceOnTable (QX_QuadratureOsc& first, QX_QuadratureOsc& second, int tableShape,
                                       float* firstOut, float* secondOut, int n) noexcept
{
    if (n <= 0)
        return;

    // One loop, so that the two phase chains overlap.
    TableRun a (first, tableShape), b (second, tableShape);
    for (int i = 0; i < n; ++i)
    {
        firstOut[i] = a.next();
        secondOut[i] = b.next();
    }
    a.finish (firstOut[n - 1]);
    b.finish (secondOut[n - 1]);
}

float QX_QuadratureOsc::getValue()
{
    return unipolar ? (float) ((output + 1.0) * 0.5) : (float) output;
}

} // namespace verindal
