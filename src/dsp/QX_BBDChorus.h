#pragma once

#include "dsp/QX_BBD.h"
#include "dsp/QX_QuadratureOsc.h"
#include "dsp/QX_Smoother.h"

#include <juce_dsp/juce_dsp.h>

namespace verindal
{

/** Stereo bucket-brigade chorus: one BBD line per channel, its delay swept between
    1.23 and 4.1 ms by a triangle LFO. Both LFOs start at phase 0 and get the same rate,
    so the channels move in step. `process` leaves only the wet chorus in the block,
    scaled by the smoothed power and level.
*/
class QX_BBDChorus
{
public:
    QX_BBDChorus();

    /** Prepares both lines, LFOs and smoothers for a rate, left side first; the LFO
        phases carry on. Allocates (the delay memories).
    */
    void prepare (double sampleRate);

    /** Sets the chorus rate in Hz on the block and on both LFOs. */
    void setRate (float rateHz) noexcept;

    /** Replaces 1 or 2 channels of the block by the wet chorus; further channels are
        left alone.
    */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Makes the dither and LFO random generators repeatable (tests). */
    void setRandomSeed (juce::int64 seed) noexcept;

    float rate = 1.0f;
    QX_Smoother chorusPowerSmooth[2];
    QX_Smoother chorusLevelSmooth[2];
    QX_BBD lines[2];
    QX_QuadratureOsc lfos[2];
    juce::NormalisableRange<float> delayRange { 1.23f, 4.1f, 0.0f, 1.0f, false };
};

} // namespace verindal
