/*
 * Runs a knob's pop-up text field. open fills the field, sizes it and focuses it above the knob.
 * Return goes to commit, which snaps the typed value and sets it inside a drag notification, while
 * Escape or a loss of focus just hides the field. The two static conversions serve the knobs' text
 * overrides.
 */
#include "controls/KnobTextEntry.h"

namespace verindal
{
KnobTextEntry::KnobTextEntry (juce::Component& parent, juce::Slider& knobToEdit, const juce::String& allowedCharacters)
    : parentComponent (parent),
      knob (knobToEdit),
      font (knobToEdit.getLookAndFeel().getSliderPopupFont (knobToEdit))
{
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setFont (font);
    setSelectAllWhenFocused (true);
    setInputRestrictions (10, allowedCharacters);
    setJustification (juce::Justification::centred);

    onReturnKey = [this] { commit(); };
    onEscapeKey = [this] { setVisible (false); };
    onFocusLost = [this] { setVisible (false); };
}

void KnobTextEntry::open (const juce::String& text)
{
    shownText = text;
    setText (text, true);

    const auto width = (int) std::ceil (font.getStringWidthFloat (shownText)) + 18;
    const auto height = (int) (font.getHeight() * 1.6f);
    // Uses the knob's bounds within its parent, so the knob must be a direct child of the
    // component that holds the entry. Font height 20 gives height 32 and y = knobY − 38.4,
    // truncated, which leaves the entry's bottom about 7 units above the knob.
    const auto x = knob.getX() + knob.getWidth() / 2 - width / 2;
    const auto y = (int) ((float) knob.getY() - 1.2f * (float) height);

    setBounds (x, y, width, height);
    repaint();
    setVisible (true);
    // Focus comes after setVisible, because a hidden component cannot take it.
    grabKeyboardFocus();
}

void KnobTextEntry::commit()
{
    const auto text = getText();

    if (text != shownText)
    {
        // Limited to the range and interval as the slider will, so that a text giving the
        // current value sends no gesture.
        const auto typed = knob.snapValue (knob.getValueFromText (text), juce::Slider::notDragging);
        // For example, with a range of 0..10 and an interval of 0.5, a typed 7.3 becomes 7.5 and a
        // typed 12 becomes 10.
        const auto value = juce::NormalisableRange<double> (knob.getMinimum(), knob.getMaximum(), knob.getInterval())
                               .snapToLegalValue (typed);

        if (value != knob.getValue())
        {
            const juce::Slider::ScopedDragNotification drag (knob);
            // Synchronous, so the change lands while the drag notification is still open.
            knob.setValue (value, juce::sendNotificationSync);
        }
    }

    setVisible (false);
}
juce::String KnobTextEntry::textFromValue (juce::Slider& slider, QX_FloatParameterBase* parameter, double value)
{
    if (parameter == nullptr)
        return slider.juce::Slider::getTextFromValue (value);

    if (slider.getNumDecimalPlacesToDisplay() > 0)
        return parameter->getText ((float) value, 2);

    return juce::String (juce::roundToInt (value)) + slider.getTextValueSuffix();
}

double KnobTextEntry::valueFromText (juce::Slider& slider, QX_FloatParameterBase* parameter, const juce::String& text)
{
    return parameter != nullptr ? (double) parameter->getValueForText (text) : slider.juce::Slider::getValueFromText (text);
}
} // namespace verindal
