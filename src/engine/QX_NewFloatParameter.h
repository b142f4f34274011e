#pragma once
#include "engine/QX_FloatParameterBase.h"

class WavelornAudioProcessor;

/**
    The parameter class of all 28 parameters. Every change raises the owner's
    parametersChanged flag, which the audio thread reads once per block; the texts show
    switches as On/Off, the stereo mode by name, the echo mode by its head names, and the
    motor speed as the engine computes it rather than the knob position.
*/
class QX_NewFloatParameter : public QX_FloatParameterBase
{
public:
    QX_NewFloatParameter (WavelornAudioProcessor* ownerProcessor,
                          const juce::String& parameterID,
                          const juce::String& parameterName,
                          juce::NormalisableRange<float> normalisableRange,
                          const juce::String& parameterLabel,
                          float defaultRealValue);

    void setValue (float newValue) override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override;

    WavelornAudioProcessor* const owner;
    const juce::StringArray headModeNames;
};
