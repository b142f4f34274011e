/*
 * Checks each embedded tape-noise recording twice: first through a WAV reader for its header
 * format and length, then decoded by QX_StaticFilePlayer for its audio. For each channel it
 * measures the overall level, the typical sample-to-sample jump and the typical jump between the
 * means of 10 ms blocks. It then holds the jumps across the loop's seam to three times those
 * typical values, so the loop wraps without a click or a step in its low-frequency content.
 * Finally, the normalised cross-product of the two channels must fall within the bounds of the
 * case.
 */
#include "engine/NoiseRecordings.h"
#include "engine/QX_StaticFilePlayer.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <numeric>

namespace
{
struct RecordingCase
{
    const char* name;
    wavelorn::NoiseRecording which;
    // Bounds on the normalised cross-product of the two channels, computed at the end of the test.
    double minCorrelation, maxCorrelation;
};

// "Original" is nearly mono; "Full" has independent channels.
constexpr RecordingCase recordingCases[] {
    { "original", wavelorn::NoiseRecording::original, 0.9, 1.0 },
    { "full", wavelorn::NoiseRecording::full, -0.05, 0.05 },
};

class EmbeddedNoiseRecording : public testing::TestWithParam<RecordingCase> {};

TEST_P (EmbeddedNoiseRecording, IsAStereo24BitLoopOfQuietTapeNoise)
{
    const auto& c = GetParam();

    {
        // The inner scope destroys the reader, and the stream it owns, before a second stream is
        // opened for the player.
        auto stream = wavelorn::createNoiseRecordingStream (c.which);
        ASSERT_NE (stream, nullptr);
        // release hands the stream to the reader; with true, it is also deleted if the format is
        // not recognised.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        // At least 20 seconds, that is 882000 frames at 44.1 kHz.
        EXPECT_GE (reader->lengthInSamples, 20 * 44100);
    }

    QX_StaticFilePlayer player;
    player.loadFromStream (wavelorn::createNoiseRecordingStream (c.which).release());
    ASSERT_NE (player.currentBuffer, nullptr);
    const auto& audio = player.currentBuffer->audio;
    ASSERT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (player.fileSampleRate, 44100.0);

    const int length = player.fileLength;
    const float* x[2] = { audio.getReadPointer (0), audio.getReadPointer (1) };
    constexpr int blockSize = 441;  // 10 ms means follow the rumble and the wobble
    double crossSum = 0.0;
    double power[2] {};

    for (int ch = 0; ch < 2; ++ch)
    {
        double stepPower = 0.0, blockStepPower = 0.0, previousBlockMean = 0.0;
        int numBlockSteps = 0;

        for (int i = 0; i < length; ++i)
        {
            // Each channel's sum of squares is kept in power outside this loop, because it feeds
            // both the level here and the correlation at the end.
            power[ch] += (double) x[ch][i] * x[ch][i];
            if (i > 0)
                stepPower += std::pow ((double) x[ch][i] - x[ch][i - 1], 2.0);
        }

        // Only whole 441-sample blocks are averaged; a remainder shorter than a block is left out
        // of the block steps.
        for (int b = 0; b + blockSize <= length; b += blockSize)
        {
            const double mean = std::accumulate (x[ch] + b, x[ch] + b + blockSize, 0.0) / blockSize;
            if (b > 0)
            {
                blockStepPower += std::pow (mean - previousBlockMean, 2.0);
                ++numBlockSteps;
            }
            previousBlockMean = mean;
        }

        // Mean square in decibels relative to full scale: a mean square of 1e-5 gives -50 dB,
        // inside the required range of -60 to -48.
        const double rmsDb = 10.0 * std::log10 (power[ch] / length);
        const double stepRms = std::sqrt (stepPower / (length - 1));
        const double blockStepRms = std::sqrt (blockStepPower / numBlockSteps);
        // The seam steps compare the last sample with the first, and the last block's mean with
        // the first block's, as the loop plays them back to back.
        const double wrapStep = std::abs ((double) x[ch][0] - x[ch][length - 1]);
        const double wrapBlockStep = std::abs (std::accumulate (x[ch], x[ch] + blockSize, 0.0) / blockSize
                                               - std::accumulate (x[ch] + length - blockSize, x[ch] + length, 0.0) / blockSize);

        // No fade or silent stretch at either side of the wrap: 100 ms at each edge carry the
        // level of the whole loop.
        const auto edgeRmsDb = [&] (int start)
        {
            constexpr int edge = 4410;
            // The inner product of the stretch with itself is its sum of squares.
            const double sum = std::inner_product (x[ch] + start, x[ch] + start + edge, x[ch] + start, 0.0);
            return 10.0 * std::log10 (sum / edge);
        };
        EXPECT_NEAR (edgeRmsDb (0), rmsDb, 3.0) << "channel " << ch;
        EXPECT_NEAR (edgeRmsDb (length - 4410), rmsDb, 3.0) << "channel " << ch;

        const auto channel = std::to_string (ch);
        // RecordProperty stores these measurements in the test report, so they can be seen even
        // when every check passes.
        RecordProperty ("rmsDbChannel" + channel, std::to_string (rmsDb));
        RecordProperty ("wrapStepOverStepRmsChannel" + channel, std::to_string (wrapStep / stepRms));
        RecordProperty ("wrapBlockStepOverBlockStepRmsChannel" + channel, std::to_string (wrapBlockStep / blockStepRms));
        EXPECT_GT (rmsDb, -60.0) << "channel " << ch;
        EXPECT_LT (rmsDb, -48.0) << "channel " << ch;
        EXPECT_LE (wrapStep, 3.0 * stepRms) << "channel " << ch;
        EXPECT_LE (wrapBlockStep, 3.0 * blockStepRms) << "channel " << ch;
    }

    for (int i = 0; i < length; ++i)
        crossSum += (double) x[0][i] * x[1][i];

    // Without subtracting the means, this is the cosine between the two channels: 1 for identical
    // channels and near 0 for independent noise.
    const double correlation = crossSum / std::sqrt (power[0] * power[1]);
    RecordProperty ("correlation", std::to_string (correlation));
    EXPECT_GE (correlation, c.minCorrelation);
    EXPECT_LE (correlation, c.maxCorrelation);
}

INSTANTIATE_TEST_SUITE_P (Recordings, EmbeddedNoiseRecording, testing::ValuesIn (recordingCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
