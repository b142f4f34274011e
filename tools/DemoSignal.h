#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

/** A short musical phrase for demonstrations: plucked notes with silence between them,
    so that echoes, chorus and reverb can be heard. Deterministic (fixed seed). */
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, int numChannels);
