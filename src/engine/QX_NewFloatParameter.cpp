#include "engine/QX_NewFloatParameter.h"

#include <cmath>

#include "engine/WavelornAudioProcessor.h"

QX_NewFloatParameter::QX_NewFloatParameter (WavelornAudioProcessor* ownerProcessor,
                                            const juce::String& parameterID,
                                            const juce::String& parameterName,
                                            juce::NormalisableRange<float> normalisableRange,
                                            const juce::String& parameterLabel,
                                            float defaultRealValue)
    : QX_FloatParameterBase (parameterID, parameterName, std::move (normalisableRange), parameterLabel, defaultRealValue),
      owner (ownerProcessor),
      headModeNames (juce::StringArray::fromTokens ("Head 1|Head 2|Head 3|Heads 1+2|Heads 2+3|All", "|", {}))
{
}

void QX_NewFloatParameter::setValue (float newValue)
{
    // A value that is not finite would poison the engine for good (smoothers and filters
    // keep it): it is refused, and nothing changes. Any other value is stored as given;
    // clamping loaded values is the state loader's job.
    if (! std::isfinite (newValue))
        return;

    value.store (newValue, std::memory_order_relaxed);
    owner->parametersChanged.store (true, std::memory_order_relaxed);
}

int QX_NewFloatParameter::getNumSteps() const
{
    if (isBooleanFlag.load (std::memory_order_relaxed))
        return 2;

    if (! isDiscreteFlag.load (std::memory_order_relaxed))
        return juce::AudioProcessor::getDefaultNumParameterSteps();

    return (int) (juce::jmax (range.end, range.start) - range.start) + 1;
}

bool QX_NewFloatParameter::isDiscrete() const
{
    return isBooleanFlag.load (std::memory_order_relaxed) || isDiscreteFlag.load (std::memory_order_relaxed);
}

juce::String QX_NewFloatParameter::getText (float v, int) const
{
    const auto real = range.convertFrom0to1 (v);
    auto text = juce::String (real, 1) + " " + unitLabel;

    if (isDiscreteFlag.load (std::memory_order_relaxed))
        text = juce::String (juce::roundToInt (real)) + " " + unitLabel;

    if (isBooleanFlag.load (std::memory_order_relaxed))
        text = v >= 0.5f ? "On" : "Off";

    if (paramID == "STMODE")
        return v >= 0.5f ? "Full" : "Original";

    if (paramID == "EMODE")
    {
        // The head names follow the current value, whatever value is asked about.
        const auto mode = getIntValue();
        return juce::isPositiveAndBelow (mode, headModeNames.size()) ? headModeNames[mode] : juce::String();
    }

    if (paramID == "TSPEED")
        return juce::String (owner->motorSpeedDisplay.load (std::memory_order_relaxed), 1)
             + (owner->syncOn.load (std::memory_order_relaxed) ? " BPM" : " IPS");

    return text;
}

float QX_NewFloatParameter::getValueForText (const juce::String& text) const
{
    // "nan", "inf" or "1e999" would come back as a value that is not finite: the current
    // value instead, so that nothing changes.
    const auto number = (float) text.getDoubleValue();

    if (! std::isfinite (number))
        return getValue();

    return range.convertTo0to1 (juce::jlimit (range.start, range.end, number));
}

bool QX_NewFloatParameter::isMetaParameter() const
{
    return paramID == "SYNC" && owner->wrapperType != juce::AudioProcessor::wrapperType_AAX;
}
