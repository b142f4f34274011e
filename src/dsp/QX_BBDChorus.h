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

        Runs a chunk of samples at a time: first everything that does not depend on the
        audio (LFO, delays, filter tunings with vector tangents, dither, smoothers), then
        the audio of both channels together, the filter sections as two-lane pairs. The
        result is sample for sample what the lines' setDelay / setDelayInStepWith and
        processSample would give.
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

private:
    /** Samples planned at once: small enough that the plan stays in the L1 cache. */
    static constexpr int chunkSize = 64;

    /** One line's tuning: the four sections' cutoff, its tangent and a1..a3 of each. */
    struct Tuning
    {
        double cutoff = 0.0, tangent = 0.0;
        double a[4][3] {};
    };

    /** The tunings of both lines side by side, as the two-lane sections load them:
        a[section][coefficient] holds the left and the right value.
    */
    struct alignas (16) TuningPair
    {
        double a[4][3][2];
    };

    /** Everything of a chunk that does not depend on the audio, per channel and sample. */
    struct Plan
    {
        float lfo[2][chunkSize];
        float delayTarget[2][chunkSize];
        float delaySamples[2][chunkSize];
        float dither[2][chunkSize];
        float gain[2][chunkSize];
        float filtered[2][chunkSize]; // the audio after the filter sections
        float blocked[2][chunkSize];  // and after the DC blocker
        float read[chunkSize];        // a line's memory read, before the quantiser
        double cutoff[2][chunkSize];
        const TuningPair* tuning[chunkSize];
        // When both lines run with one tuning at every sample (the LFOs in step, or a mono
        // chunk), the sections take it for both lanes from here and no pairs are made.
        bool tuningShared = false;
        const Tuning* sharedTuning[chunkSize];
        double tangentArguments[2 * chunkSize];
        double tangents[2 * chunkSize];
        Tuning tunings[2 + 2 * chunkSize]; // the lines' tunings at the start, then new ones
        const Tuning* pairedTunings[chunkSize][2];
        TuningPair pairs[chunkSize]; // one for each sample where a line's tuning changes
    };

    Plan plan;

    void planChunk (int numChannels, int numSamples) noexcept;
    void planTunings (int numChannels, int numSamples, const double* const cutoffs[2]) noexcept;

    template <int numChannels>
    void runChunk (float* left, float* right, int numSamples) noexcept;

    /** The filter sections and DC blockers of both lines over a chunk (defined with the
        code). */
    template <int numChannels>
    class SkewedSections;

    void runMemory (QX_BBD& line, const float* in, float* audio, int channel, int numSamples) noexcept;
};

} // namespace verindal
