#include "window/WavelornAudioProcessorEditor.h"
#include "engine/WavelornAudioProcessor.h"

WavelornAudioProcessorEditor::WavelornAudioProcessorEditor (WavelornAudioProcessor& processor)
    : AudioProcessorEditor (processor)
{
    setSize (processor.newCurrentWidth, processor.newCurrentHeight);
}

void WavelornAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff171819));
}
