#include "dsp/QX_BBD.h"

#include <algorithm>
#include <cmath>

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

    bandwidthHz = chip.bandwidthHz;
    setFilterCutoff (bandwidthHz);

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
    const double limited = std::max (1.0, std::min ((double) cutoffForClock (clockForDelay (d)), cutoffLimit()));

    if ((double) (float) limited != other.filters[0].cutoff || other.filters[0].mode != QX_SVF::lowPass)
        return setDelay (delayMs);

    // Each section checks that the other's has the same shape and rate before taking it.
    shapeSections();
    for (size_t k = 0; k < filters.size(); ++k)
        filters[k].copyTuningFrom (other.filters[k]);

    const auto delaySamples = (float) (d * sampleRate * 0.001);
    if (delaySamples != delaySmoother.target)
        delaySmoother.target = delaySamples;
}

float QX_BBD::clockForDelay (float delayMs) const noexcept
{
    // Two clock phases move a sample one stage: delay = stages / (2 x clock). The
    // RD5106A is modelled with four times that clock.
    const float d = std::max (minDelayMs, delayMs);
    const float k = isRD5106A ? 0.5f : 2.0f;
    return (float) stages / (k * d) * 1000.0f;
}

float QX_BBD::cutoffForClock (float clockHz) const noexcept
{
    float cutoff;
    if (isRD5106A)
        cutoff = clockHz / 6.0f;
    else if (isRD5108A)
        cutoff = clockHz * 0.333333f;
    else
        cutoff = clockHz * clockScale * bandwidthHz * 0.5f;

    cutoff = (float) std::min ((double) cutoff, cutoffLimit());
    return cutoff < 1.0f ? 1.0f : cutoff;
}

double QX_BBD::cutoffLimit() const noexcept
{
    return sampleRate < QX_SVF::fixedLimitRate ? 0.43 * sampleRate : QX_SVF::fixedLimitHz;
}

void QX_BBD::setFilterCutoff (double hz) noexcept
{
    const double limited = std::max (1.0, std::min (hz, cutoffLimit()));

    // The coefficients depend on nothing else, so an unchanged cutoff (the sweep resting
    // on the limit) needs no new tangents.
    if ((double) (float) limited == filters[0].cutoff && filters[0].mode == QX_SVF::lowPass)
        return;

    shapeSections();

    // The four sections share the cutoff and the rate, so they share the tangent: one tan
    // instead of four, with the same coefficients.
    filters[0].setCutoff (limited);
    const auto tangent = filters[0].computeTangent();
    for (size_t k = 1; k < filters.size(); ++k)
    {
        filters[k].cutoff = filters[0].cutoff;
        filters[k].computeCoefficientsWithTangent (tangent);
    }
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

int QX_BBD::wrap (int index) const noexcept
{
    while (index >= bufferLength)
        index -= bufferLength;
    while (index < 0)
        index += bufferLength;
    return index;
}

float QX_BBD::processSample (float x) noexcept
{
    const float delaySamples = delaySmoother.process();

    for (auto& filter : filters)
        x = filter.processSample (x);

    x = dcBlocker.process (x);

    // The read lies one sample behind the write position minus the delay.
    float pos = (float) writeIndex - delaySamples;
    if ((int) pos < 0)
        pos += (float) bufferLength;

    const int i = (int) pos;
    const float frac = pos - (float) i;
    float y = buffer[(size_t) wrap (i - 1)] * (1.0f - frac) + buffer[(size_t) wrap (i)] * frac;

    // Dither of 0..2 steps (mean one step), then a blend of the quantised memory.
    const float u1 = random.nextFloat();
    const float u2 = random.nextFloat();
    const auto levels = (float) quantiserLevels;
    const float h = levels * 0.5f - 1.0f;
    const float maxStep = std::floor (h + 0.5f);
    float q = std::floor (((2.0f * (u1 + u2) / levels) + y) * h + 0.5f);
    q = std::clamp (q, -maxStep, maxStep);
    y = (1.0f - quantiseMix) * y + quantiseMix * q / h;

    // Nothing non-finite enters the memory, where it would stay for a whole sweep.
    buffer[(size_t) writeIndex] = std::isfinite (x) ? x : 0.0f;
    if (++writeIndex >= bufferLength)
        writeIndex = 0;

    return y;
}

} // namespace verindal
