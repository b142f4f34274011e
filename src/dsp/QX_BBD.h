#pragma once

#include "dsp/DCBlocker.h"
#include "dsp/Rounding.h"
#include "dsp/QX_BBDChip.h"
#include "dsp/QX_SVF.h"
#include "dsp/QX_Smoother.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace verindal
{

/** One bucket-brigade delay line, modelled on a chip row.

    The clock follows the delay (clock = stages / (2 x delay)), and the 8th-order
    Butterworth anti-alias filter (four SVF low-pass sections) follows the clock, so
    a short delay sounds brighter than a long one, as on the chip. The memory output
    is partly quantised, with dither, to the chip's dynamic range, and a weak
    polynomial adds the chip's distortion. `clockScale` stays 1/44100 at every engine
    rate, so the cutoff for a given delay does not move with HQ.
*/
class QX_BBD
{
public:
    static constexpr const char* chipName = "MN3002_HDR";
    static constexpr std::array<double, 4> sectionQs { 0.50979558, 0.60134489, 0.89997622, 2.5629154 };
    static constexpr float minDelayMs = 0.1f;
    static constexpr float restingDelayMs = 5.0f;

    QX_BBD();

    /** Sizes and clears the delay memory for the rate and sets the line up from the
        "MN3002_HDR" row. Allocates. A rate that is not positive counts as 44.1 kHz.
    */
    void prepare (double newSampleRate);

    /** The same from any chip row. */
    void prepare (double newSampleRate, const QX_BBDChip& chip);

    /** Moves the line to its resting delay of 5 ms: clock, filters and delay target. */
    void updateClock() noexcept;

    /** Retunes the anti-alias filters to the clock of a delay of delayMs (below 0.1 ms,
        or NaN, counts as 0.1 ms) and aims the delay smoother at that delay.
    */
    void setDelay (float delayMs) noexcept;

    /** setDelay for a line running in step with another (same chip and rate, the same
        delay this sample): takes the other line's filter tuning instead of computing it.
        The result is exactly what setDelay would give. */
    void setDelayInStepWith (const QX_BBD& other, float delayMs) noexcept;

    /** Clock in Hz of the chip running a delay of delayMs (at least 0.1 ms). */
    float clockForDelay (float delayMs) const noexcept;

    /** Anti-alias cutoff in Hz for a clock, limited to 1 .. the line's cutoff limit. */
    float cutoffForClock (float clockHz) const noexcept;

    /** Filters, writes and reads one sample; returns the (partly quantised) delayed
        sample, before the distortion.
    */
    float processSample (float x) noexcept;

    //==============================================================================
    // The pieces of setDelay and processSample, for owners that run a block at a time
    // (the chorus): used in the same order they give exactly what those give.

    /** The way from a delay to the clock, the sections' cutoff and the delay smoother's
        target, with the line's constants copied out (a loop over a block keeps them in
        registers). clockForDelay, cutoffForClock and setDelay work through it.
    */
    struct Sweep
    {
        double sampleRate, cutoffLimit;
        float clockScale, bandwidthHz, stages;
        bool isRD5106A, isRD5108A;

        bool operator== (const Sweep&) const = default;

        float clockForDelay (float delayMs) const noexcept
        {
            // Two clock phases move a sample one stage: delay = stages / (2 x clock). The
            // RD5106A is modelled with four times that clock.
            const float d = std::max (minDelayMs, delayMs);
            const float k = isRD5106A ? 0.5f : 2.0f;
            return stages / (k * d) * 1000.0f;
        }

        float cutoffForClock (float clockHz) const noexcept
        {
            float cutoff;
            if (isRD5106A)
                cutoff = clockHz / 6.0f;
            else if (isRD5108A)
                cutoff = clockHz * 0.333333f;
            else
                cutoff = clockHz * clockScale * bandwidthHz * 0.5f;

            cutoff = (float) std::min ((double) cutoff, cutoffLimit);
            return cutoff < 1.0f ? 1.0f : cutoff;
        }

        /** A cutoff in Hz limited as the sections limit it and rounded to single
            precision as they keep it. NaN lands on 1 Hz.
        */
        double sectionCutoff (double hz) const noexcept
        {
            return (double) (float) std::max (1.0, std::min (hz, cutoffLimit));
        }

        /** The sections' cutoff for a delay of delayMs (at least 0.1 ms). */
        double sectionCutoffForDelay (float delayMs) const noexcept
        {
            return sectionCutoff (cutoffForClock (clockForDelay (std::max (minDelayMs, delayMs))));
        }

        /** The delay smoother's target for a delay of delayMs (at least 0.1 ms). */
        float delaySamplesForDelay (float delayMs) const noexcept
        {
            return (float) (std::max (minDelayMs, delayMs) * sampleRate * 0.001);
        }
    };

    Sweep getSweep() const noexcept;

    /** x for which tan (x) prewarps a section cutoff. */
    double tangentArgument (double cutoffHz) const noexcept { return std::numbers::pi * cutoffHz / sampleRate; }

    /** Tunes the four sections to a cutoff (from sectionCutoffForDelay) whose prewarping
        tangent is already known; the coefficients are computeCoefficientsWithTangent's.
    */
    void tuneSections (double cutoffHz, double tangent) noexcept;

    /** The tangent the sections are tuned with now. */
    double getSectionTangent() const noexcept { return sectionTangent; }

    /** The blend of the quantised memory into the read, with its constants worked out. */
    struct Quantiser
    {
        float levels, h, maxStep, mix;

        /** Dither of 0..2 steps (mean one step) from two uniform values in 0..1. */
        float dither (float u1, float u2) const noexcept { return 2.0f * (u1 + u2) / levels; }

        float apply (float y, float ditherValue) const noexcept
        {
            float q = roundHalfUp ((ditherValue + y) * h);
            q = std::clamp (q, -maxStep, maxStep);
            return (1.0f - mix) * y + mix * q / h;
        }
    };

    Quantiser getQuantiser() const noexcept;

    /** The next dither value, drawn from the line's random generator. */
    float nextDither (const Quantiser& quantiser) noexcept
    {
        const float u1 = random.nextFloat();
        const float u2 = random.nextFloat();
        return quantiser.dither (u1, u2);
    }

    /** nextDither n times, into out. */
    void nextDither (const Quantiser& quantiser, float* out, int n) noexcept;

    /** The memory read delaySamples behind the write position (one sample further,
        linearly interpolated), before this sample's write.
    */
    static float readDelayed (const float* memory, int length, int writePosition, float delaySamples) noexcept
    {
        float pos = (float) writePosition - delaySamples;
        if ((int) pos < 0)
            pos += (float) length;

        const int i = (int) pos;
        const float frac = pos - (float) i;
        return memory[wrap (i - 1, length)] * (1.0f - frac) + memory[wrap (i, length)] * frac;
    }

    /** What the memory keeps of a filtered sample: nothing non-finite, which would stay
        for a whole sweep.
    */
    static float storable (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    /** The chip's weak polynomial distortion. */
    float distort (float y) const noexcept { return distort (y, distortion); }

    /** The same with the amount given (0.004 for 0.4 %). */
    static float distort (float y, float amount) noexcept
    {
        return y - (amount / 8.0f) * y * y - (amount / 16.0f) * y * y * y;
    }

    /** Makes the dither repeatable (tests); the product seeds randomly. */
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    double sampleRate = 44100.0;
    float clockScale = 1.0f / 44100.0f;
    int bufferLength = 0;
    int writeIndex = 0;
    std::vector<float> buffer;
    juce::Random random;
    int quantiserLevels = 65536;
    float dynamicRangeDb = 0.0f;
    QX_Smoother delaySmoother;
    float quantiseMix = 0.25f;
    std::array<QX_SVF, 4> filters;
    DCBlocker dcBlocker;
    float bandwidthHz = 0.0f;
    int stages = 0;
    float distortion = 0.0f;
    bool isRD5106A = false;
    bool isRD5108A = false;

private:
    double sectionTangent = 1.0;

    double cutoffLimit() const noexcept;
    void setFilterCutoff (double hz, bool evenIfUnchanged = false) noexcept;
    void shapeSections() noexcept;

    static int wrap (int index, int length) noexcept
    {
        while (index >= length)
            index -= length;
        while (index < 0)
            index += length;
        return index;
    }
};

} // namespace verindal
