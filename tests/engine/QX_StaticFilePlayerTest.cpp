/*
 * Tests QX_StaticFilePlayer in three groups: loading from a stream, playback through
 * mixNextFrames, and release of replaced recordings. Each recording is a 32-bit float WAV built in
 * memory from sampleValue, so every loaded sample can be compared exactly with what was written.
 * Loading cases are parameterised over WAV shapes and over junk, empty and null streams. Playback
 * tests check the loop period, interpolation at a different host rate, mono duplication and a
 * stale read position. Release tests keep a Ptr to a replaced buffer, let the player's own thread
 * free it, and play on one thread while releasing on another.
 */
#include "engine/QX_StaticFilePlayer.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

/** A 32-bit float WAV in memory, so that every sample comes back exactly. */
juce::MemoryBlock makeWav (const Channels& channels, double sampleRate)
{
    juce::MemoryBlock block;
    {
        // The writer is scoped so that it is destroyed, finishing the WAV data in block, before
        // block is returned.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (block, false), sampleRate, (unsigned int) channels.size(), 32, {}, 0));
        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back (channel.data());
        // The frame count comes from the first channel, so every channel must have the same
        // length.
        writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
    }
    return block;
}

/** Distinct, exactly representable values per channel and sample. */
float sampleValue (int channel, int index)
{
    // Values are multiples of 1/8192 with small numerators, so they are exact in float. They are
    // never zero because 1 + index % 4096 is at least 1, so a zero in a loaded buffer can only be
    // padding. Example: channel 1, index 5 gives 2 * 6 / 8192 = 0.00146484375.
    return (float) (channel + 1) * (float) (1 + index % 4096) / 8192.0f;
}

Channels makeChannels (int numChannels, int numFrames)
{
    Channels channels ((size_t) numChannels, std::vector<float> ((size_t) numFrames));
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            channels[(size_t) c][(size_t) i] = sampleValue (c, i);
    return channels;
}

juce::InputStream* streamOn (const juce::MemoryBlock& data)
{
    // The true flag makes the stream keep its own copy, so the temporary block returned by makeWav
    // can go away.
    return new juce::MemoryInputStream (data, true);
}

struct Played
{
    std::vector<float> left, right;
};

/** Plays numFrames of noise alone (no input kept), in blocks of blockSize. */
Played play (QX_StaticFilePlayer& player, int numFrames, float gain, int blockSize = 64)
{
    // Outputs start at zero and the input factor is 0, so each frame holds only the file scaled by
    // gain.
    Played out { std::vector<float> ((size_t) numFrames), std::vector<float> ((size_t) numFrames) };
    for (int start = 0; start < numFrames; start += blockSize)
    {
        // The last block is shorter when numFrames is not a multiple of blockSize.
        const int n = std::min (blockSize, numFrames - start);
        player.mixNextFrames (out.left.data() + start, out.right.data() + start, n, gain, 0.0f, 1.0f);
    }
    return out;
}

//==============================================================================
enum class Source { wav, junk, empty, null };

struct LoadCase
{
    const char* name;
    Source source;
    int fileChannels;
    double sampleRate;
    int fileFrames;
    int expectedChannels;  // 0: no recording
    // Frames held after the 600 s cap. At 50 Hz the cap is 30000 of the 32000 frames.
    int expectedLength;
};

// 50 Hz keeps the over-long file small: 640 s is 32000 frames, of which 600 s are held.
constexpr std::array loadCases {
    LoadCase { "stereo", Source::wav, 2, 44100.0, 1000, 2, 1000 },
    LoadCase { "mono", Source::wav, 1, 48000.0, 1000, 1, 1000 },
    LoadCase { "threeChannelsKeepTwo", Source::wav, 3, 44100.0, 100, 2, 100 },
    LoadCase { "overLongCutTo600s", Source::wav, 1, 50.0, 32000, 1, 30000 },
    LoadCase { "junk", Source::junk, 0, 0.0, 0, 0, 0 },
    LoadCase { "emptyStream", Source::empty, 0, 0.0, 0, 0, 0 },
    LoadCase { "nullStream", Source::null, 0, 0.0, 0, 0, 0 },
};

// Starts like a RIFF header but carries no valid wave data, so the parser must reject it. sizeof
// includes the terminating zero byte.
constexpr char junkBytes[] = "RIFF, but no wave format follows";

class PlayerLoading : public testing::TestWithParam<LoadCase> {};

TEST_P (PlayerLoading, HoldsTheFileOrStaysWithoutRecording)
{
    const auto& c = GetParam();
    // Only WAV cases need channel data; the other sources leave it empty.
    const auto channels = c.source == Source::wav ? makeChannels (c.fileChannels, c.fileFrames) : Channels {};
    QX_StaticFilePlayer player;

    switch (c.source)
    {
        case Source::wav:   player.loadFromStream (streamOn (makeWav (channels, c.sampleRate))); break;
        case Source::junk:  player.loadFromStream (new juce::MemoryInputStream (junkBytes, sizeof (junkBytes), true)); break;
        // A zero-length stream over the same bytes, with no copy kept.
        case Source::empty: player.loadFromStream (new juce::MemoryInputStream (junkBytes, 0, false)); break;
        case Source::null:  player.loadFromStream (nullptr); break;
    }

    if (c.expectedChannels == 0)
    {
        EXPECT_EQ (player.currentBuffer, nullptr);
        EXPECT_EQ (player.fileLength, 0);
        // With no recording, the sample rate stays at its 44100 default.
        EXPECT_EQ (player.fileSampleRate, 44100.0);
        EXPECT_EQ (player.getNumListedBuffers(), 0);

        // The caller's helper then plays silence and only scales the input.
        std::array<float, 4> left { 1, 1, 1, 1 }, right { 2, 2, 2, 2 };
        // With no recording the call returns false, and the input is only scaled by 0.5: 1 becomes
        // 0.5 and 2 becomes 1.0.
        EXPECT_FALSE (player.mixNextFrames (left.data(), right.data(), 4, 1.0f, 0.5f, 0.5f));
        EXPECT_EQ (left[3], 0.5f);
        EXPECT_EQ (right[3], 1.0f);
        return;
    }

    ASSERT_NE (player.currentBuffer, nullptr);
    const auto& audio = player.currentBuffer->audio;
    EXPECT_EQ (player.currentBuffer->name, "playerFile");
    EXPECT_EQ (player.fileSampleRate, c.sampleRate);
    EXPECT_EQ (player.fileLength, c.expectedLength);
    EXPECT_EQ (player.getNumListedBuffers(), 1);
    // A three-channel file keeps only two channels.
    ASSERT_EQ (audio.getNumChannels(), c.expectedChannels);
    // The buffer holds 4 samples past the held length. For the over-long case these are frames
    // 30000 to 30003, which lie inside the 32000-frame file and so hold file values. For the
    // shorter cases they are zeros.
    ASSERT_EQ (audio.getNumSamples(), c.expectedLength + 4);

    // The held part and the 4 spare samples are the file from position 0, zeros past its end.
    for (int ch = 0; ch < c.expectedChannels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (ch, i), i < c.fileFrames ? sampleValue (ch, i) : 0.0f)
                << "channel " << ch << " sample " << i;
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P (Cases, PlayerLoading, testing::ValuesIn (loadCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (PlayerLoading, FailedLoadKeepsTheEarlierRecording)
{
    QX_StaticFilePlayer player;
    player.loadFromStream (streamOn (makeWav (makeChannels (2, 500), 44100.0)));
    const auto* loaded = player.currentBuffer.get();

    // Neither a null stream nor a 4-byte junk stream may replace the pointer, the length or the
    // list of the first load.
    player.loadFromStream (nullptr);
    player.loadFromStream (new juce::MemoryInputStream ("junk", 4, true));

    EXPECT_EQ (player.currentBuffer.get(), loaded);
    EXPECT_EQ (player.fileLength, 500);
    EXPECT_EQ (player.getNumListedBuffers(), 1);
}

//==============================================================================
TEST (PlayerPlayback, EqualRatesRepeatWithPeriodLengthPlusOne)
{
    constexpr int length = 8;
    QX_StaticFilePlayer player;
    player.loadFromStream (streamOn (makeWav (makeChannels (2, length), 44100.0)));

    // Positions 0..length: the last read is the first spare sample (zero for a file this short).
    const auto out = play (player, 3 * (length + 1), 1.0f, 5);

    for (int j = 0; j < 3 * (length + 1); ++j)
    {
        // The period is length + 1, which is 9. Frames 8, 17 and 26 read the first spare sample,
        // which is zero here.
        const int i = j % (length + 1);
        ASSERT_EQ (out.left[(size_t) j], i < length ? sampleValue (0, i) : 0.0f) << "frame " << j;
        ASSERT_EQ (out.right[(size_t) j], i < length ? sampleValue (1, i) : 0.0f) << "frame " << j;
    }

    // 27 frames are exactly three periods, so the position is back at 0.
    EXPECT_EQ (player.readPosition, 0.0);
}

TEST (PlayerPlayback, HostRateStepsThroughTheFileWithInterpolation)
{
    constexpr int length = 1000, numFrames = 700;
    constexpr float gain = 0.25f;
    // A ramp makes the interpolated value equal its fractional read position, so any interpolation
    // error shows directly.
    Channels ramp (2, std::vector<float> (length));
    for (int i = 0; i < length; ++i)
    {
        ramp[0][(size_t) i] = (float) i;
        ramp[1][(size_t) i] = -2.0f * (float) i;
    }

    QX_StaticFilePlayer player;
    player.loadFromStream (streamOn (makeWav (ramp, 44100.0)));
    player.hostSampleRate = 48000.0;
    // 44100 / 48000 = 0.91875 file frames per host frame. 700 frames reach position 643.125, short
    // of the 1000-frame end, so there is no wrap.
    const double step = 44100.0 / 48000.0;

    // Input 1 on both channels, mixed half and half as the processor does.
    std::vector<float> left (numFrames, 1.0f), right (numFrames, 1.0f);
    for (int start = 0; start < numFrames; start += 128)
        ASSERT_TRUE (player.mixNextFrames (left.data() + start, right.data() + start,
                                           std::min (128, numFrames - start), gain, 0.5f, 0.5f));

    for (int j = 0; j < numFrames; ++j)
    {
        const double position = j * step;  // a ramp interpolates to its position
        // Example at j = 100: position 91.875 gives left 0.5 + 0.125 * 91.875 = 11.984375 and
        // right 0.5 - 0.25 * 91.875 = -22.46875.
        ASSERT_NEAR (left[(size_t) j], 0.5 + 0.5 * gain * position, 1e-3) << "frame " << j;
        ASSERT_NEAR (right[(size_t) j], 0.5 - 0.5 * gain * 2.0 * position, 1e-3) << "frame " << j;
    }

    // 700 * 0.91875 = 643.125.
    EXPECT_NEAR (player.readPosition, numFrames * step, 1e-9);
}

TEST (PlayerPlayback, MonoFileFeedsBothOutputsAlike)
{
    QX_StaticFilePlayer player;
    player.loadFromStream (streamOn (makeWav (makeChannels (1, 3000), 44100.0)));
    player.hostSampleRate = 48000.0;

    const auto out = play (player, 4000, 0.7f);

    EXPECT_EQ (out.left, out.right);
    // The largest file value is 3000 / 8192 ≈ 0.366; scaled by 0.7 it is about 0.256, so a peak
    // above 0.1 shows that the file was played.
    EXPECT_GT (*std::max_element (out.left.begin(), out.left.end()), 0.1f);
}

TEST (PlayerPlayback, StalePositionPastTheLoopRestartsAtZero)
{
    QX_StaticFilePlayer player;
    player.loadFromStream (streamOn (makeWav (makeChannels (1, 100), 44100.0)));
    // The position lies far past the 100-frame loop, so the first frames must read samples 0 and
    // 1.
    player.readPosition = 1.0e6;  // e.g. left over from a longer recording

    const auto out = play (player, 2, 1.0f);

    EXPECT_EQ (out.left[0], sampleValue (0, 0));
    EXPECT_EQ (out.left[1], sampleValue (0, 1));
}

//==============================================================================
class PlayerRelease : public testing::Test
{
protected:
    // 256 frames give a 260-sample buffer once the 4 spare samples are added.
    void loadShortRecording() { player.loadFromStream (streamOn (makeWav (makeChannels (2, 256), 44100.0))); }

    QX_StaticFilePlayer player;
};

TEST_F (PlayerRelease, ReplacedRecordingStaysWhileABlockHoldsIt)
{
    loadShortRecording();
    // This extra reference keeps the first recording alive after the second load replaces
    // currentBuffer.
    QX_ThreadedBuffer::Ptr heldByBlock = player.currentBuffer;
    loadShortRecording();

    player.releaseUnusedBuffers();
    EXPECT_EQ (player.getNumListedBuffers(), 2);
    // The old data stays readable: channel 1, sample 255 is 2 * 256 / 8192 = 0.0625.
    EXPECT_EQ (heldByBlock->audio.getSample (1, 255), sampleValue (1, 255));

    heldByBlock = nullptr;
    player.releaseUnusedBuffers();
    EXPECT_EQ (player.getNumListedBuffers(), 1);
    ASSERT_NE (player.currentBuffer, nullptr);
    EXPECT_EQ (player.currentBuffer->audio.getNumSamples(), 260);
}

TEST_F (PlayerRelease, PlayerThreadFreesTheReplacedRecordingByItself)
{
    loadShortRecording();
    loadShortRecording();

    // The thread passes every 500 ms; allow it generous time on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // Polls every 20 ms for up to 10 s, without calling releaseUnusedBuffers here.
    while (player.getNumListedBuffers() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    EXPECT_EQ (player.getNumListedBuffers(), 1);
    EXPECT_NE (player.currentBuffer, nullptr);
}

TEST_F (PlayerRelease, PlaybackOnAnotherThreadWhileReleasePassesRun)
{
    loadShortRecording();
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        std::array<float, 64> left {}, right {};
        for (int block = 0; block < 2000; ++block)
        {
            // Inputs are halved in each block and the file is added, so the last sample stays
            // bounded while the recording is intact.
            player.mixNextFrames (left.data(), right.data(), 64, 1.0f, 0.5f, 0.5f);
            if (! std::isfinite (left[63]) || ! std::isfinite (right[63]))
                finite = false;
        }
    });

    for (int pass = 0; pass < 200; ++pass)
        player.releaseUnusedBuffers();

    audio.join();
    EXPECT_TRUE (finite);
    // Only one recording was ever loaded, so the release passes must never drop it.
    EXPECT_EQ (player.getNumListedBuffers(), 1);
}
} // namespace
