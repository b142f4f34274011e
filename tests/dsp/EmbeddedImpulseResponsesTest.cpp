/*
 * Checks the two impulse responses built into the program. Each Response row pairs the embedded
 * bytes with the byte and frame counts they should have, and decode turns a row into a float
 * buffer through JUCE's WAV reader. energy and rt60Seconds then measure that buffer. The tests
 * index responses() as 0 for the input response and 1 for the reverb.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include "embedded/inputImpulseResponse.h"
#include "embedded/reverbImpulseResponse.h"

namespace
{
struct Response
{
    const char* what;
    const char* data;
    size_t size;
    size_t expectedBytes;
    juce::int64 expectedFrames;
};

std::vector<Response> responses()
{
    using namespace wavelorn::resources;
    return { { "input", inputImpulseResponse, inputImpulseResponseSize(), 226124, 37680 },
             { "reverb", reverbImpulseResponse, reverbImpulseResponseSize(), 1315004, 219160 } };
}

juce::AudioBuffer<float> decode (const Response& r, int& bitsPerSample, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The stream reads the embedded bytes without copying them (false), and the reader takes
    // ownership of the stream (true), so both are freed with the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (r.data, r.size, false), true));
    // If JUCE cannot parse the bytes, the result is an empty buffer and the caller's bits and rate
    // stay at their initial zeros, so the format checks fail instead of the test crashing.
    if (reader == nullptr)
        return {};
    bitsPerSample = static_cast<int> (reader->bitsPerSample);
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// Sums squared samples in double over [start, end). An end of -1 means the end of the channel, and
// a unit impulse gives 1.
double energy (const juce::AudioBuffer<float>& b, int channel, int start = 0, int end = -1)
{
    if (end < 0)
        end = b.getNumSamples();
    double e = 0;
    for (int i = start; i < end; ++i)
        e += static_cast<double> (b.getSample (channel, i)) * b.getSample (channel, i);
    return e;
}

/** RT60 from the Schroeder decay curve, fitted between -5 and -35 dB. */
double rt60Seconds (const juce::AudioBuffer<float>& b, int channel, double sampleRate)
{
    const double total = energy (b, channel);
    double remaining = total;
    int at5 = -1, at35 = -1;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // remaining / total is the Schroeder backward integral, the share of energy still to come;
        // the first sample at or below -5 dB and at or below -35 dB is kept.
        const double db = 10.0 * std::log10 (remaining / total);
        if (at5 < 0 && db <= -5.0)
            at5 = i;
        if (at35 < 0 && db <= -35.0)
            at35 = i;
        remaining -= static_cast<double> (b.getSample (channel, i)) * b.getSample (channel, i);
    }
    // The 30 dB span is doubled to 60 dB. For example, marks at 2000 and 50000 samples at 44.1 kHz
    // give 2 × 48000 / 44100 ≈ 2.18 s.
    return 2.0 * (at35 - at5) / sampleRate;
}
} // namespace

TEST (EmbeddedImpulseResponses, AreStereo24BitWavesNamedByTheirDigest)
{
    juce::StringArray names;
    for (const auto& r : responses())
    {
        EXPECT_EQ (r.size, r.expectedBytes) << r.what;
        int bits = 0;
        double rate = 0;
        const auto audio = decode (r, bits, rate);
        EXPECT_EQ (audio.getNumChannels(), 2) << r.what;
        EXPECT_EQ (audio.getNumSamples(), r.expectedFrames) << r.what;
        EXPECT_EQ (bits, 24) << r.what;
        EXPECT_EQ (rate, 44100.0) << r.what;

        const auto name = juce::MD5 (r.data, r.size).toHexString();
        EXPECT_EQ (name.length(), 32) << r.what;
        EXPECT_TRUE (name.containsOnly ("0123456789abcdef")) << r.what;
        names.add (name);
    }
    EXPECT_NE (names[0], names[1]);
}

// A gentle colouring: no louder than a unit impulse, so the engine never scales it, and
// close to a plain impulse at the start.
TEST (EmbeddedImpulseResponses, InputColouringIsGentle)
{
    int bits = 0;
    double rate = 0;
    const auto audio = decode (responses()[0], bits, rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE (energy (audio, ch), 1.0) << ch;
        EXPECT_GT (energy (audio, ch), 0.3) << ch;
        // Practically all of it within the first 20 ms.
        EXPECT_GT (energy (audio, ch, 0, 882), 0.999 * energy (audio, ch)) << ch;
    }
}

// A reverb of about two and a quarter seconds, its sides decorrelated, darker as it fades.
TEST (EmbeddedImpulseResponses, ReverbDecaysDecorrelatedAndDarkens)
{
    int bits = 0;
    double rate = 0;
    const auto audio = decode (responses()[1], bits, rate);

    for (int ch = 0; ch < 2; ++ch)
    {
        const double rt60 = rt60Seconds (audio, ch, rate);
        EXPECT_GT (rt60, 2.0) << ch;
        EXPECT_LT (rt60, 2.5) << ch;
    }

    // Nothing before the pre-delay.
    EXPECT_EQ (energy (audio, 0, 0, 400) + energy (audio, 1, 0, 400), 0.0);

    double lr = 0;
    // Normalised left-right correlation from 100 ms (4410) to 1 s (44100) at 44.1 kHz; below 0.1
    // means the sides barely correlate.
    for (int i = 4410; i < 44100; ++i)
        lr += static_cast<double> (audio.getSample (0, i)) * audio.getSample (1, i);
    EXPECT_LT (std::abs (lr) / std::sqrt (energy (audio, 0, 4410, 44100) * energy (audio, 1, 4410, 44100)), 0.1);

    // Brightness as the energy of the first difference relative to the energy.
    const auto brightness = [&] (int start) {
        double d = 0, e = 0;
        for (int i = start + 1; i < start + 4410; ++i)
        {
            const double diff = audio.getSample (0, i) - audio.getSample (0, i - 1);
            d += diff * diff;
            e += static_cast<double> (audio.getSample (0, i)) * audio.getSample (0, i);
        }
        return d / e;
    };
    // Each window is 4410 samples long, and the ratio grows as more energy sits in fast
    // sample-to-sample change, so the window at 1 s must be under 70% as bright as the one at 100
    // ms.
    EXPECT_LT (brightness (44100), 0.7 * brightness (4410));
}
