#include "engine/WavelornAudioProcessor.h"

WavelornAudioProcessor::WavelornAudioProcessor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

WavelornAudioProcessor::~WavelornAudioProcessor() = default;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new WavelornAudioProcessor();
}
