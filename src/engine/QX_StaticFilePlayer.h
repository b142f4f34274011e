#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include "engine/QX_ThreadedBuffer.h"

/**
    Holds one recording in memory and plays it in a loop on the audio thread (the tape noise
    under the echo).

    The recording lives in a reference-counted QX_ThreadedBuffer. A block takes its own
    reference to `currentBuffer` while it reads, and the player's "Player Thread" frees, every
    500 ms, the listed buffers that nobody else holds any more, so the audio thread never frees
    memory. Loading replaces `currentBuffer`; it is meant to run before blocks are processed
    (the processor loads in its constructor), because a block copies `currentBuffer` without a
    lock.

    Playback is linear interpolation at step fileSampleRate / hostSampleRate over positions
    0..fileLength; only a position past fileLength wraps to 0, so with equal rates the period is
    fileLength + 1 samples. The buffer carries 4 spare samples for the reads at fileLength and
    fileLength + 1.
*/
class QX_StaticFilePlayer : private juce::Thread
{
public:
    /** Starts the release thread at once; the player has no recording yet. */
    QX_StaticFilePlayer();

    /** Stops the release thread (up to 4 s) and frees every buffer. */
    ~QX_StaticFilePlayer() override;

    /** Decodes a WAV recording (at most its first 600 s) and makes it current. Takes ownership
        of the stream. A null stream, or one that is not a readable WAV, changes nothing. */
    void loadFromStream (juce::InputStream* stream);

    /** Mixes the next numFrames of the loop into two channels, advancing `readPosition`:
        left[j] = inputWeight * left[j] + noiseWeight * (recording * gain), right likewise
        (a one-channel recording feeds both). Real-time safe. Without a recording the outputs
        are only scaled by inputWeight and false is returned. */
    bool mixNextFrames (float* left, float* right, int numFrames,
                        float gain, float inputWeight, float noiseWeight) noexcept;

    /** One pass of the release loop: unlists (and so frees) every buffer that only the list
        holds. The thread runs it every 500 ms. */
    void releaseUnusedBuffers();

    /** How many buffers are still listed (current or waiting to be freed). */
    int getNumListedBuffers() const;

    double hostSampleRate = 44100.0;  // the rate the recording is played at (the host's)
    double fileSampleRate = 44100.0;  // the recording's own rate
    double readPosition = 0.0;        // in recording samples; advanced by the audio thread only
    int fileLength = 0;               // looped length in recording samples

    // Every loaded buffer not yet freed. Touched only under buffersLock, which the audio
    // thread never takes: it reads currentBuffer alone.
    juce::ReferenceCountedArray<QX_ThreadedBuffer> buffers;
    QX_ThreadedBuffer::Ptr currentBuffer;

    juce::CriticalSection buffersLock;

private:
    void run() override;

    static constexpr int spareSamples = 4;
    static constexpr double maxSecondsHeld = 600.0;
    static constexpr int releaseIntervalMs = 500;
    static constexpr int stopTimeoutMs = 4000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_StaticFilePlayer)
};
