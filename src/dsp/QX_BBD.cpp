#include "dsp/QX_BBD.h"

#include "dsp/RandomDraws.h"

#include "dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace verindal
{

QX_BBD::QX_BBD()
{
    shapeSections();
}

void QX_BBD::prepare (double newSampleRate)
{
    const auto* chip = findBBDChip (chipName);
    jassert (chip != nullptr);
    prepare (newSampleRate, chip != nullptr ? *chip : bbdChipModels[2]);
}

void QX_BBD::prepare (double newSampleRate, const QX_BBDChip& chip)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;

    shapeSections();
    for (auto& filter : filters)
        filter.prepare (sampleRate);

    // A 10 Hz corner at every rate; cleared too, so a re-preparation starts clean.
    dcBlocker.setCorner (std::min (cutoffLimit(), 10.0), sampleRate);
    dcBlocker.reset();

    // Retuned even when the cutoff is unchanged: the sections' prepare has just tuned
    // them with a tangent of its own.
    bandwidthHz = chip.bandwidthHz;
    setFilterCutoff (bandwidthHz, true);

    bufferLength = std::max (1, (int) (chip.maxDelayMs * 2 * sampleRate * 0.001));
    buffer.assign ((size_t) bufferLength, 0.0f);
    writeIndex = 0;

    dynamicRangeDb = chip.dynamicRangeDb;
    const int bits = std::clamp ((int) std::nearbyint (dynamicRangeDb / 6.02), 1, 30);
    quantiserLevels = 1 << bits;

    stages = chip.stages;
    distortion = (float) (chip.distortionPercent * 0.01);
    isRD5106A = chip.name.contains ("RD5106A");
    isRD5108A = chip.name.contains ("RD5108A");

    delaySmoother.setPeriod (0.01f, sampleRate);
    delaySmoother.reset();
}

void QX_BBD::updateClock() noexcept
{
    setFilterCutoff (cutoffForClock (clockForDelay (restingDelayMs)));
    delaySmoother.target = (float) (sampleRate * restingDelayMs * 0.001);
}

void QX_BBD::setDelay (float delayMs) noexcept
{
    const float d = std::max (minDelayMs, delayMs); // NaN lands on the bound too
    setFilterCutoff (cutoffForClock (clockForDelay (d)));

    const auto delaySamples = (float) (d * sampleRate * 0.001);
    if (delaySamples != delaySmoother.target)
        delaySmoother.target = delaySamples;
}

void QX_BBD::setDelayInStepWith (const QX_BBD& other, float delayMs) noexcept
{
    const float d = std::max (minDelayMs, delayMs);

    if (getSweep().sectionCutoffForDelay (d) != other.filters[0].cutoff || other.filters[0].mode != QX_SVF::lowPass
        || other.sampleRate != sampleRate)
        return setDelay (delayMs);

    // Each section checks that the other's has the same shape and rate before taking it.
    shapeSections();
    for (size_t k = 0; k < filters.size(); ++k)
        filters[k].copyTuningFrom (other.filters[k]);
    sectionTangent = other.sectionTangent;

    const auto delaySamples = getSweep().delaySamplesForDelay (d);
    if (delaySamples != delaySmoother.target)
        delaySmoother.target = delaySamples;
}

float QX_BBD::clockForDelay (float delayMs) const noexcept
{
    return getSweep().clockForDelay (delayMs);
}

float QX_BBD::cutoffForClock (float clockHz) const noexcept
{
    return getSweep().cutoffForClock (clockHz);
}

double QX_BBD::cutoffLimit() const noexcept
{
    return sampleRate < QX_SVF::fixedLimitRate ? 0.43 * sampleRate : QX_SVF::fixedLimitHz;
}

QX_BBD::Sweep QX_BBD::getSweep() const noexcept
{
    return { sampleRate, cutoffLimit(), clockScale, bandwidthHz, (float) stages, isRD5106A, isRD5108A };
}

void QX_BBD::setFilterCutoff (double hz, bool evenIfUnchanged) noexcept
{
    // As the sections store it, so that the comparison below is exact.
    const auto cutoff = getSweep().sectionCutoff (hz);

    // The coefficients depend on nothing else, so an unchanged cutoff (the sweep resting
    // on the limit) needs no new tangent.
    if (! evenIfUnchanged && cutoff == filters[0].cutoff && filters[0].mode == QX_SVF::lowPass)
        return;

    // The vector tangent, one lane of it, so that a line tuned here and one tuned a block
    // at a time (the chorus) get the same coefficients for the same cutoff.
    const double argument = tangentArgument (cutoff);
    double tangent = 0.0;
    vmath::tan (&argument, &tangent, 1);
    tuneSections (cutoff, tangent);
}

void QX_BBD::tuneSections (double cutoffHz, double tangent) noexcept
{
    // The four sections share the cutoff and the rate, so they share the tangent.
    shapeSections();
    for (auto& filter : filters)
    {
        filter.cutoff = cutoffHz;
        filter.computeCoefficientsWithTangent (tangent);
    }
    sectionTangent = tangent;
}

void QX_BBD::nextDither (const Quantiser& quantiser, float* out, int n) noexcept
{
    drawPairs (random, n, [&] (int i, float first, float second) { out[i] = quantiser.dither (first, second); });
}

QX_BBD::Quantiser QX_BBD::getQuantiser() const noexcept
{
    const auto levels = (float) quantiserLevels;
    const float h = levels * 0.5f - 1.0f;
    return { levels, h, roundHalfUp (h), quantiseMix };
}

void QX_BBD::shapeSections() noexcept
{
    for (size_t k = 0; k < filters.size(); ++k)
    {
        filters[k].mode = QX_SVF::lowPass;
        filters[k].q = sectionQs[k];
        filters[k].gainDb = 0.0;
    }
}

float QX_BBD::processSample (float x) noexcept
{
    const float delaySamples = delaySmoother.process();

    for (auto& filter : filters)
        x = filter.processSample (x);

    x = dcBlocker.process (x);

    // The read lies one sample behind the write position minus the delay; then a blend
    // of the dithered, quantised memory.
    const auto quantiser = getQuantiser();
    const float y = readDelayed (buffer.data(), bufferLength, writeIndex, delaySamples);
    const float out = quantiser.apply (y, nextDither (quantiser));

    buffer[(size_t) writeIndex] = storable (x);
    if (++writeIndex >= bufferLength)
        writeIndex = 0;

    return out;
}

} // namespace verindal
