#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

/**
    One decoded recording, shared by reference count between a player, its release thread and
    the audio thread, so that whoever drops the last reference frees it (never the audio
    thread: the player's list keeps a reference until its own thread lets go).
*/
class QX_ThreadedBuffer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<QX_ThreadedBuffer>;

    QX_ThreadedBuffer (const juce::String& nameToUse, int numChannels, int numSamples)
        : name (nameToUse), audio (numChannels, numSamples)
    {
    }

    juce::String name;
    juce::AudioBuffer<float> audio;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ThreadedBuffer)
};
