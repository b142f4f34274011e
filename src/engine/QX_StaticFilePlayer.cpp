#include "engine/QX_StaticFilePlayer.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <algorithm>
#include <climits>
#include <cmath>

QX_StaticFilePlayer::QX_StaticFilePlayer() : juce::Thread ("Player Thread")
{
    startThread (juce::Thread::Priority::normal);
}

QX_StaticFilePlayer::~QX_StaticFilePlayer()
{
    currentBuffer = nullptr;
    stopThread (stopTimeoutMs);

    const juce::ScopedLock lock (buffersLock);
    buffers.clear();
}

void QX_StaticFilePlayer::loadFromStream (juce::InputStream* stream)
{
    if (stream == nullptr)
        return;

    // The reader owns the stream from here; if opening fails the stream is deleted with it.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream, true));

    if (reader == nullptr)
        return;

    const double rate = reader->sampleRate;
    const int numChannels = std::min ((int) reader->numChannels, 2);

    if (! (rate > 0.0 && std::isfinite (rate)) || numChannels < 1 || reader->lengthInSamples < 0)
        return;

    // At most 600 s are held; computed in double so that a header with an absurd rate or
    // length cannot overflow the int sample count.
    const int held = (int) std::min ({ (double) reader->lengthInSamples,
                                       std::floor (rate * maxSecondsHeld),
                                       (double) (INT_MAX - spareSamples) });

    QX_ThreadedBuffer::Ptr buffer (new QX_ThreadedBuffer ("playerFile", numChannels, held + spareSamples));

    // Samples past the end of the file come back as zeros, which fills the spare samples.
    if (! reader->read (&buffer->audio, 0, held + spareSamples, 0, true, true))
        return;

    fileSampleRate = rate;
    fileLength = held;

    {
        const juce::ScopedLock lock (buffersLock);
        buffers.add (buffer);
    }

    // The replaced buffer stays listed until the release thread sees that no block holds it.
    currentBuffer = buffer;
}

bool QX_StaticFilePlayer::mixNextFrames (float* left, float* right, int numFrames,
                                         float gain, float inputWeight, float noiseWeight) noexcept
{
    // This block's own reference: the release thread cannot free the recording under us.
    const QX_ThreadedBuffer::Ptr held (currentBuffer);

    if (held == nullptr)
    {
        juce::FloatVectorOperations::multiply (left, inputWeight, numFrames);
        juce::FloatVectorOperations::multiply (right, inputWeight, numFrames);
        return false;
    }

    const auto& audio = held->audio;
    const int length = std::min (fileLength, audio.getNumSamples() - spareSamples);
    const float* channelL = audio.getReadPointer (0);
    const bool mono = audio.getNumChannels() < 2;
    const float* channelR = audio.getReadPointer (mono ? 0 : 1);
    const double step = fileSampleRate / hostSampleRate;

    double pos = readPosition;

    for (int j = 0; j < numFrames; ++j)
    {
        // Only a position past the loop end wraps; the same test keeps a stale or broken
        // position from ever reading outside the recording.
        if (! (pos >= 0.0 && pos <= (double) length))
            pos = 0.0;

        const int i = (int) pos;
        const float frac = (float) (pos - i);
        const float noiseL = (channelL[i] * (1.0f - frac) + channelL[i + 1] * frac) * gain;
        const float noiseR = mono ? noiseL : (channelR[i] * (1.0f - frac) + channelR[i + 1] * frac) * gain;

        pos += step;

        if (pos > (double) length)
            pos = 0.0;

        left[j] = inputWeight * left[j] + noiseWeight * noiseL;
        right[j] = inputWeight * right[j] + noiseWeight * noiseR;
    }

    readPosition = pos;
    return true;
}

void QX_StaticFilePlayer::releaseUnusedBuffers()
{
    const juce::ScopedLock lock (buffersLock);

    for (int j = buffers.size(); --j >= 0;)
    {
        // Only the list holds it: no block plays it and it is not current. The list
        // frees it as it lets go.
        const auto* buffer = buffers.getObjectPointerUnchecked (j);
        if (buffer != nullptr && buffer->getReferenceCount() == 1)
            buffers.remove (j);
    }
}

int QX_StaticFilePlayer::getNumListedBuffers() const
{
    const juce::ScopedLock lock (buffersLock);
    return buffers.size();
}

void QX_StaticFilePlayer::run()
{
    while (! threadShouldExit())
    {
        releaseUnusedBuffers();
        wait (releaseIntervalMs);
    }
}
