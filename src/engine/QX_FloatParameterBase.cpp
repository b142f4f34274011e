/*
 * Maps between the normalised value the host stores and real units through range: getRealValue,
 * convertToReal and getIntValue all go through convertFrom0to1, and the default is kept in real
 * units and normalised only when asked.
 */
#include "engine/QX_FloatParameterBase.h"

QX_FloatParameterBase::QX_FloatParameterBase (const juce::String& parameterID,
                                              const juce::String& parameterName,
                                              juce::NormalisableRange<float> normalisableRange,
                                              const juce::String& parameterLabel,
                                              float defaultRealValue)
    : AudioProcessorParameterWithID (juce::ParameterID { parameterID }, parameterName,
                                     juce::AudioProcessorParameterWithIDAttributes().withLabel (parameterLabel)),
      defaultValue (defaultRealValue),
      displayName (parameterName),
      unitLabel (parameterLabel),
      range (std::move (normalisableRange))
{
}

float QX_FloatParameterBase::getDefaultValue() const
{
    // The clamp keeps a default lying outside the range from reaching the host as a normalised
    // value beyond 0..1.
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (defaultValue));
}

juce::String QX_FloatParameterBase::getName (int) const
{
    // The length limit is ignored: the full name comes back at any length.
    return displayName;
}

float QX_FloatParameterBase::getRealValue() const
{
    return range.convertFrom0to1 (getValue());
}

float QX_FloatParameterBase::convertToReal (float normalisedValue) const
{
    return range.convertFrom0to1 (normalisedValue);
}

int QX_FloatParameterBase::getIntValue() const
{
    // Rounds the real value, not the normalised one: a real 2.6 gives 3.
    return juce::roundToInt (getRealValue());
}
