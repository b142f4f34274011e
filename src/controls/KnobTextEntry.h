#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include "engine/QX_FloatParameterBase.h"

namespace verindal
{
/**
    The small text entry a knob opens on shift + double-click, centred just above the knob
    in the window. Return commits the typed value inside a slider drag notification, so the
    window wraps it in one host gesture; Escape and focus loss close it without a change.

    The entry opens pre-filled with what the knob shows ("15.0 IPS", "Head 2 (350ms)",
    "1/8"), which the parameter may parse to another value than the current one: Return on
    text left as it was shown therefore changes nothing.
*/
class KnobTextEntry : public juce::TextEditor
{
public:
    /** allowedCharacters: what may be typed (at most 10 characters). */
    KnobTextEntry (juce::Component& parent, juce::Slider& knobToEdit, const juce::String& allowedCharacters);
    ~KnobTextEntry() override = default;

    /** Opens the entry over the knob showing a text, all of it selected. */
    void open (const juce::String& text);

    /** Return: sets the typed value unless the text is unedited or gives the current value. */
    void commit();

    /** A knob's value as text: its parameter's own text (with the unit) when the slider
        shows decimals, else the rounded value and the slider's suffix; without a
        parameter, the slider's text. */
    static juce::String textFromValue (juce::Slider&, QX_FloatParameterBase*, double value);
    /** Typed text to a knob value through the parameter's parser. */
    static double valueFromText (juce::Slider&, QX_FloatParameterBase*, const juce::String& text);

    juce::Component& parentComponent;
    juce::Slider& knob;
    juce::Font font;
    juce::String shownText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobTextEntry)
};
} // namespace verindal
