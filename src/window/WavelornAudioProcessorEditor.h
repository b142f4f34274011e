#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

class WavelornAudioProcessor;

/**
    The plug-in's editor.

    Placeholder: an empty panel at the processor's last editor size until the window is built.
*/
class WavelornAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit WavelornAudioProcessorEditor (WavelornAudioProcessor& processor);

    void paint (juce::Graphics& g) override;
};
