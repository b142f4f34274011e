#pragma once

#include "dsp/DCBlocker.h"
#include "dsp/QX_SVF.h"

#include <juce_core/juce_core.h>

namespace verindal
{

/** The playback colour of one tape track: a dithered quantiser (the tape's limited
    resolution, coarser at low speed), a high-pass, a low-pass and a bell, an
    error-function saturator and a DC blocker.

    The engine retunes the quantiser and the two pass filters every sample; the dither
    generator is seeded randomly at construction (tests seed it with setDitherSeed).
*/
class QX_SaturationStage
{
public:
    double sampleRate = 44100.0;
    float drive = 0.25f;
    double ageCutoff = 1000.0;
    juce::Random dither;
    int quantiserLevels = 65536;
    float quantiserDb = 0.0f;
    DCBlocker dcBlocker;
    QX_SVF highPass, lowPass, bell;

    /** Sets the stage up as the tape echo uses it: high-pass 15.9 Hz Q 0.67, low-pass
        15.9 kHz Q 1.05, bell 415 Hz Q 0.24 +3.33 dB, DC blocker at 15.9 Hz. Filter and
        DC-blocker states are cleared; drive, quantiser and dither are left alone.
    */
    void prepare (double newSampleRate) noexcept;

    /** Restarts the dither sequence, so renders can be repeated exactly. */
    void setDitherSeed (juce::int64 seed) noexcept { dither.setSeed (seed); }

    float processSample (float x) noexcept;

    /** The two dither values processSample draws for one sample, summed. */
    float nextDitherSum() noexcept
    {
        const float u1 = dither.nextFloat();
        const float u2 = dither.nextFloat();
        return u1 + u2;
    }

    /** nextDitherSum for n samples at once: lets a caller draw a block's dither ahead of
        the audio. */
    void drawDitherSums (float* out, int n) noexcept;

    /** Per-sample coefficients a1..a3 of the high-pass and the low-pass over a block (the
        bell keeps its tuning). */
    struct PassTuning
    {
        const double* highPass[3];
        const double* lowPass[3];
    };

    /** processSample over a block of two tracks at once, in place, with the quantiser
        resolution, the dither sums (drawn ahead by nextDitherSum) and the pass filters'
        coefficients given per sample. The right stage's filters run with the left's
        tuning, and both end the block tuned as its last sample. The shaping's erf is
        the single-precision vector one, within 2 units in the last place of erff. */
    static void processPairBlock (QX_SaturationStage& left, QX_SaturationStage& right, float* xL, float* xR,
                                  int numSamples, const float* ditherSumL, const float* ditherSumR,
                                  const int* levels, const PassTuning& tuning) noexcept;

    static constexpr double dcBlockerCutoffHz = 15.9;

private:
    static float quantise (float x, float ditherSum, int levels) noexcept;
    static void quantiseBlock (float* x, const float* ditherSum, const int* levels, int numSamples) noexcept;
    float finish (float shaped) noexcept { return finish (dcBlocker, drive, shaped); }
    static float finish (DCBlocker& blocker, float drive, float shaped) noexcept;
};

} // namespace verindal
