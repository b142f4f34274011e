#pragma once
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>

/**
    A plug-in parameter kept as a plain normalised float, with a linear real-unit range
    and the flags the controls, the preset code and Randomize read.

    The value and the flags cross threads (host automation on the audio thread, the GUI
    and preset loads on the message thread), so they are relaxed atomics: no lock, no
    data race, the same behaviour as plain memory.
*/
class QX_FloatParameterBase : public juce::AudioProcessorParameterWithID
{
public:
    QX_FloatParameterBase (const juce::String& parameterID,
                           const juce::String& parameterName,
                           juce::NormalisableRange<float> normalisableRange,
                           const juce::String& parameterLabel,
                           float defaultRealValue);

    float getValue() const override { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) override = 0;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override = 0;

    /** The current value in real units. */
    virtual float getRealValue() const;
    /** A normalised value in real units. */
    virtual float convertToReal (float normalisedValue) const;
    /** The current real value rounded to the nearest integer, ties to even. */
    virtual int getIntValue() const;

    const float defaultValue;
    std::atomic<float> value { 0.0f };
    const juce::String displayName;
    const juce::String unitLabel;
    const juce::NormalisableRange<float> range;
    std::atomic<bool> locked { false };
    std::atomic<bool> unlockAllRequested { false };
    std::atomic<bool> isDiscreteFlag { false };
    std::atomic<bool> isBooleanFlag { false };
    std::atomic<bool> randomizable { true };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_FloatParameterBase)
};
