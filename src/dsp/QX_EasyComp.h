#pragma once

#include <juce_core/juce_core.h>

namespace verindal
{

/** Single-channel compressor (or expander) with a soft knee and a side-chain entry.

    The gain computer works in dB and the detector smooths the gain reduction itself
    (not the level), so attack and release act on what is heard. Optional automatic
    timing, knee and make-up follow the key's crest factor. The owner sets the fields
    directly and recomputes the detector coefficients with setAttackMs / setReleaseMs.
*/
class QX_EasyComp
{
public:
    /** One-pole smoother of the gain reduction with separate attack and release. */
    struct Detector
    {
        double sampleRate = 44100.0;
        float attackCoef = 0.0f;
        float releaseCoef = 0.0f;
        float state = 0.0f;
    };

    float threshold = 0.0f;
    float ratio = 1.0f;
    float knee = 0.001f;
    float halfKnee = 0.0005f;
    float makeupDb = 1.0f;
    float rangeDb = 30.0f;
    float autoAttackBase = 80.0f;
    float autoReleaseBase = 1000.0f;
    float attackMs = 80.0f;
    float releaseMs = 1000.0f;
    bool rmsDetector = false;
    bool feedbackMode = false;
    bool expanderMode = false;
    bool autoAttackRelease = false;
    bool autoRelease = false;
    bool autoKnee = false;
    bool autoMakeup = false;
    float lastOutput = 0.0f;
    float gainReduction = 0.0f;
    int makeupMode = 1;
    double sampleRate = 44100.0;
    float averageCoef = 0.0f;
    float peakSquare = 0.0f, meanSquare = 0.0f;
    float averages[2] {};
    Detector detector;
    juce::String name;

    QX_EasyComp() = default;
    virtual ~QX_EasyComp() = default;

    /** Compresses x with x itself as the key. */
    virtual float processSample (float x) noexcept;

    /** Level from key, gain applied to x. */
    virtual float processSidechainSample (float key, float x) noexcept;

    /** The reduction in dB applied to the last processed sample. */
    virtual float getGainReduction() const noexcept { return gainReduction; }

    /** The detector step on a gain reduction in dB; rms smooths its square instead. */
    float detectLevel (bool rms, float input) noexcept;

    /** exp(-1 / (rate ms 0.001)) in double, as float. A time or rate that is not
        positive gives 0, an instant response, rather than a coefficient above 1.
    */
    static float timeCoefficient (double rate, double ms) noexcept;

    void setAttackMs (float ms) noexcept;
    void setReleaseMs (float ms) noexcept;

    /** Sets up the echo ducker: peak detection, no automatic options, ratio 4, knee 3 dB,
        attack 6 ms, release 1500 ms, 200 ms averages, detector at the new rate and
        cleared. Threshold and release are the owner's to change afterwards; make-up and
        range keep their values. A rate that is not positive keeps the previous one.
    */
    void prepareAsDucker (double newSampleRate) noexcept;

    /** Clears the detector state. */
    void reset() noexcept { detector.state = 0.0f; }

    /** The static curve: output level in dB for an input level in dB. */
    float computeOutputLevel (float levelDb) const noexcept;

private:
    /** Advances the crest-factor trackers with the key and returns the crest factor. */
    float advanceCrest (float key) noexcept;
};

} // namespace verindal
