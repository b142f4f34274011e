#pragma once

#include "dsp/DCBlocker.h"
#include "dsp/QX_BBDChip.h"
#include "dsp/QX_SVF.h"
#include "dsp/QX_Smoother.h"

#include <array>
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

    /** The chip's weak polynomial distortion. */
    float distort (float y) const noexcept
    {
        return y - (distortion / 8.0f) * y * y - (distortion / 16.0f) * y * y * y;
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
    double cutoffLimit() const noexcept;
    void setFilterCutoff (double hz) noexcept;
    void shapeSections() noexcept;
    int wrap (int index) const noexcept;
};

} // namespace verindal
