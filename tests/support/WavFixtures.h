#pragma once

#include <vector>

#include <juce_core/juce_core.h>

// Small audio files written by the tests themselves, for the code that reads responses.
namespace wavelorn::test
{

/** Writes the channels (equal lengths) as a WAV file into a temporary folder and returns
    the file's bytes. 32 bits gives floating-point samples, so any value survives exactly. */
juce::MemoryBlock makeWavFile (const std::vector<std::vector<float>>& channels, double sampleRate,
                               int bitsPerSample = 32);

/** A response of numSamples samples, value at sample 0 and zeros after it. */
std::vector<float> impulse (size_t numSamples, float value = 1.0f);

} // namespace wavelorn::test
