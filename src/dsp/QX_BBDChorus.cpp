#include "dsp/QX_BBDChorus.h"

#include <algorithm>
#include <cmath>

namespace verindal
{

QX_BBDChorus::QX_BBDChorus() = default;

void QX_BBDChorus::prepare (double sampleRate)
{
    for (int c = 0; c < 2; ++c)
    {
        lines[c].prepare (sampleRate);
        lines[c].updateClock();

        lfos[c].prepare (sampleRate);

        chorusPowerSmooth[c].setPeriod (0.01f, sampleRate);
        chorusPowerSmooth[c].reset();
        chorusLevelSmooth[c].setPeriod (0.01f, sampleRate);
        chorusLevelSmooth[c].reset();
    }
}

void QX_BBDChorus::setRate (float rateHz) noexcept
{
    rate = rateHz;
    for (auto& lfo : lfos)
        lfo.setRate (rateHz);
}

void QX_BBDChorus::setRandomSeed (juce::int64 seed) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        lines[c].setRandomSeed (seed + 2 * c);
        lfos[c].setRandomSeed (seed + 2 * c + 1);
    }
}

void QX_BBDChorus::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min<size_t> (block.getNumChannels(), 2);
    const auto numSamples = block.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    // Both channels in one pass: their LFOs move in step, so the right line can take the
    // left line's filter tuning for the same delay instead of computing it again.
    for (size_t i = 0; i < numSamples; ++i)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& line = lines[c];
            const float v = lfos[c].advanceOnTable (QX_QuadratureOsc::triangle);
            const float p = std::clamp ((v + 1.0f) * 0.5f, 0.0f, 1.0f);
            const float delayMs = std::max (QX_BBD::minDelayMs, delayRange.convertFrom0to1 (p));

            if (c == 0)
                line.setDelay (delayMs);
            else
                line.setDelayInStepWith (lines[0], delayMs);

            auto& sample = block.getChannelPointer (c)[i];
            const float y = line.processSample (sample);

            const float level = chorusLevelSmooth[c].process();
            const float power = chorusPowerSmooth[c].process();
            sample = power * level * line.distort (y);
        }
    }
}

} // namespace verindal
