/*
 * Compresses (or expands) one channel sample by sample. The key's level in dB goes through the
 * static curve in computeOutputLevel, the resulting reduction is smoothed by detectLevel, capped
 * at rangeDb, and applied to x as linear gain together with the make-up. The automatic options
 * change attack, release and knee on every sample from the crest factor that advanceCrest tracks.
 * The detector's coefficients come from detector.sampleRate, so the rate must be set before the
 * times, as prepareAsDucker does.
 */
#include "dsp/QX_EasyComp.h"

#include <algorithm>
#include <cmath>

namespace verindal
{

float QX_EasyComp::timeCoefficient (double rate, double ms) noexcept
{
    const double samples = rate * ms * 0.001;
    // For example, 48000 Hz and 6 ms give 288 samples and a coefficient of exp(-1/288), about
    // 0.99653.
    return samples > 0.0 ? (float) std::exp (-1.0 / samples) : 0.0f;
}

void QX_EasyComp::setAttackMs (float ms) noexcept
{
    attackMs = ms;
    detector.attackCoef = timeCoefficient (detector.sampleRate, ms);
}

void QX_EasyComp::setReleaseMs (float ms) noexcept
{
    releaseMs = ms;
    detector.releaseCoef = timeCoefficient (detector.sampleRate, ms);
}

void QX_EasyComp::prepareAsDucker (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        detector.sampleRate = newSampleRate;
    detector.state = 0.0f;
    // At 48000 Hz, 200 ms is 9600 samples.
    averageCoef = timeCoefficient (detector.sampleRate, 200.0);
    autoMakeup = false;
    makeupMode = 1;
    rmsDetector = false;
    // Set after the rate so that both coefficients use the new rate.
    setAttackMs (6.0f);
    setReleaseMs (1500.0f);
    ratio = 4.0f;
    knee = 3.0f;
    halfKnee = 1.5f;
}

float QX_EasyComp::processSample (float x) noexcept
{
    return processSidechainSample (x, x);
}

float QX_EasyComp::advanceCrest (float key) noexcept
{
    const float s = key * key;
    // The peak square decays with the average coefficient but never falls below the current
    // square.
    peakSquare = std::max (peakSquare * averageCoef + std::abs (s) * (1.0f - averageCoef), s);
    // The small constant keeps the mean square above zero, so the crest-factor division stays
    // finite on silence.
    meanSquare = (float) ((double) (meanSquare * averageCoef) + (double) (s * (1.0f - averageCoef)) + 1e-13);
    return (float) ((double) (peakSquare / meanSquare) + 1e-13);
}

float QX_EasyComp::computeOutputLevel (float levelDb) const noexcept
{
    const float over = levelDb - threshold;
    const float h = halfKnee;

    if (expanderMode)
    {
        // The expander's knee mirrors the compressor's: a quadratic from unity at +h to
        // the full slope at -h, so its curve has no step where the slope begins.
        const float slope = ratio - 1.0f;
        if (over <= -h)
            return levelDb + slope * over;
        if (over < h)
            return levelDb - slope * (over - h) * (over - h) / (2.0f * knee);
        return levelDb;
    }

    // Ratio 4 gives a slope of -0.75 normally and -3 in feedback mode; 8 dB over the threshold
    // with the normal slope then comes out 6 dB lower.
    const float slope = feedbackMode ? 1.0f - ratio : 1.0f / ratio - 1.0f;
    if (over <= -h)
        return levelDb;
    if (over < h)
        return levelDb + slope * (over + h) * (over + h) / (2.0f * knee);
    return levelDb + slope * over;
}

float QX_EasyComp::processSidechainSample (float key, float x) noexcept
{
    // q1 and q2 are opposites; a threshold of -20 and a ratio of 4 give q1 = 7.5 and q2 = -7.5.
    const float q1 = threshold * (1.0f / ratio - 1.0f) / 2.0f;
    const float q2 = threshold * (1.0f - 1.0f / ratio) / 2.0f;
    averages[0] = averageCoef * averages[0] + (1.0f - averageCoef) * (gainReduction + q1);
    averages[1] = averageCoef * averages[1] + (1.0f - averageCoef) * (gainReduction + q2);

    if (autoAttackRelease)
    {
        const float crest = advanceCrest (key);
        setAttackMs (std::max (0.001f, 2.0f * autoAttackBase / crest));
        setReleaseMs (std::max (0.001f, 2.0f * (autoReleaseBase - autoAttackBase) / crest));
    }
    if (autoRelease)
    {
        const float crest = advanceCrest (key);
        setReleaseMs (std::max (0.001f, 2.0f * autoReleaseBase / crest - attackMs));
    }
    if (autoKnee)
    {
        const float crest = advanceCrest (key);
        knee = std::clamp (2.5f * (averages[0] + q1) - 2.5f * crest, 0.0f, 60.0f);
        halfKnee = knee / 2.0f;
    }

    // Feedback mode reads the previous output, one sample late; the expander always reads the key.
    const float level = feedbackMode && ! expanderMode ? lastOutput : key;
    // Written so that a NaN level falls to the floor, like silence.
    const float levelDb = std::max (-100.0f, 20.0f * std::log10 (std::abs (level)));

    const float reduction = levelDb - computeOutputLevel (levelDb);
    const float gr = std::min (rangeDb, detectLevel (rmsDetector, reduction));

    float makeup = makeupDb;
    if (autoMakeup)
    {
        switch (makeupMode)
        {
            case 0: makeup = -(averages[1] + q2); break;
            case 2: makeup = std::abs (threshold / ratio) / 2.0f; break;
            case 3: makeup = std::abs (threshold / ratio); break;
            case 1:
            // Mode 1 and any unlisted mode use q1 as the make-up.
            default: makeup = q1; break;
        }
    }

    // For example, a make-up of 7.5 dB and a reduction of 4.5 dB give 10^(3/20), about 1.41 times
    // x.
    const float out = std::pow (10.0f, (makeup - gr) / 20.0f) * x;
    lastOutput = out;
    gainReduction = gr;
    return out;
}

float QX_EasyComp::detectLevel (bool rms, float input) noexcept
{
    float& state = detector.state;
    // NaN is cleared both before and after the step, so one bad value never stays in the state.
    if (std::isnan (state))
        state = 0.0f;

    const float g = rms ? input * input : input;
    if (! std::isnan (g))
    {
        // A rising reduction follows the attack coefficient and a falling one follows the release
        // coefficient.
        const float a = g > state ? detector.attackCoef : detector.releaseCoef;
        state = (float) ((double) g * (1.0 - (double) a) + (double) state * (double) a);
    }

    if (std::isnan (state))
        state = 0.0f;

    return rms ? std::sqrt (state) : state;
}

} // namespace verindal
