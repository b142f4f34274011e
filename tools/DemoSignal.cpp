#include "DemoSignal.h"
#include <cmath>
#include <vector>

namespace
{
/** Karplus-Strong string: a noise burst through a damped delay loop. */
void addPluck (juce::AudioBuffer<float>& out, double sampleRate, double startSeconds,
               double frequencyHz, float level, float pan, juce::Random& random)
{
    const auto period = sampleRate / frequencyHz;
    const auto length = juce::jmax (2, (int) period);
    const auto fraction = (float) (period - length);
    std::vector<float> loop ((size_t) length + 1);

    for (auto& s : loop)
        s = random.nextFloat() * 2.0f - 1.0f;

    const auto start = (int) (startSeconds * sampleRate);
    const auto numSamples = (int) (2.5 * sampleRate);
    const float gains[2] = { level * std::sqrt (1.0f - pan), level * std::sqrt (pan) };
    float previous = 0.0f;
    size_t index = 0;

    for (int i = 0; i < numSamples && start + i < out.getNumSamples(); ++i)
    {
        const auto next = (index + 1) % loop.size();
        // Two-point average with a slight fractional tune, damped: the classic plucked decay.
        const auto current = loop[index] * (1.0f - fraction * 0.5f) + loop[next] * (fraction * 0.5f);
        const auto filtered = 0.4975f * (current + previous);
        previous = current;
        loop[index] = filtered;
        index = next;

        // A short attack, and a release over the last 0.4 s so the note ends without a click.
        const auto attack = juce::jmin (1.0f, (float) i / 32.0f)
                          * juce::jmin (1.0f, (float) (numSamples - i) / (float) (0.4 * sampleRate));
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.addSample (ch, start + i, filtered * attack * gains[out.getNumChannels() == 1 ? 0 : ch]);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate, int numChannels)
{
    juce::AudioBuffer<float> out (numChannels, (int) (9.0 * sampleRate));
    out.clear();
    juce::Random random (0x5eed);

    struct Note { double time, midi; float level, pan; };
    // A minor-pentatonic phrase, then a chord, then silence for the tails.
    const Note notes[] = {
        { 0.00, 57, 0.55f, 0.35f }, { 0.45, 60, 0.45f, 0.60f }, { 0.90, 64, 0.45f, 0.40f },
        { 1.80, 67, 0.50f, 0.65f }, { 2.70, 69, 0.40f, 0.50f },
        { 4.20, 45, 0.45f, 0.50f }, { 4.21, 52, 0.30f, 0.30f }, { 4.22, 57, 0.30f, 0.70f },
        { 4.23, 60, 0.25f, 0.45f },
    };

    for (const auto& note : notes)
        addPluck (out, sampleRate, note.time, 440.0 * std::pow (2.0, (note.midi - 69.0) / 12.0),
                  note.level, note.pan, random);

    return out;
}
