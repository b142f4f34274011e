/*
 * Writes small audio fixtures: WAV bytes from float channels and single-impulse responses.
 * makeWavFile writes through a temporary file and reads the bytes back only after the writer has
 * gone.
 */
#include "support/WavFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace wavelorn::test
{

juce::MemoryBlock makeWavFile (const std::vector<std::vector<float>>& channels, double sampleRate, int bitsPerSample)
{
    // The temporary file lives until the function returns, after its bytes are read.
    const juce::TemporaryFile file (".wav");
    {
        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back (channel.data());

        auto stream = file.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned int> (channels.size()), bitsPerSample, {}, 0));
        // On failure the stream is still owned by its unique_ptr and freed, and the caller gets an
        // empty block.
        if (writer == nullptr)
            return {};
        stream.release(); // the writer owns it now

        // The length comes from the first channel alone; no channels means a WAV with a header
        // only.
        const auto numSamples = channels.empty() ? 0 : static_cast<int> (channels[0].size());
        if (numSamples > 0)
            writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()), numSamples);
    }

    // Reached after the inner block has destroyed the writer, so everything it holds has been
    // written before loading.
    juce::MemoryBlock bytes;
    file.getFile().loadFileAsData (bytes);
    return bytes;
}

std::vector<float> impulse (size_t numSamples, float value)
{
    std::vector<float> samples (numSamples, 0.0f);
    if (numSamples > 0)
        samples[0] = value;
    return samples;
}

} // namespace wavelorn::test
