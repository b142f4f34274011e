#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

/**
    Holds one recording in memory for looped playback on the audio thread.

    Placeholder: loads nothing yet (the stream is released), so the player stays without a
    recording and callers skip it.
*/
class QX_StaticFilePlayer
{
public:
    QX_StaticFilePlayer() = default;

    void loadFromStream (juce::InputStream* stream) { std::unique_ptr<juce::InputStream> owned (stream); }

    double hostSampleRate = 44100.0;
    double fileSampleRate = 44100.0;
    double readPosition = 0.0;
    int fileLength = 0;
};
