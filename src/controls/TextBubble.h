#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace verindal
{
/**
    A bubble showing one line of text for a control: the value bubble of the knobs and the
    hover help of the buttons. The body (rounded, no arrow) comes from the look-and-feel's
    drawBubble; the text colour is the owner's tooltip text colour, so a bubble that lives in
    the window still takes its colour from the control it speaks for.
*/
class TextBubble : public juce::BubbleComponent
{
public:
    explicit TextBubble (juce::Component& ownerComponent, juce::Font initialFont = juce::Font (24.0f))
        : owner (ownerComponent), font (initialFont)
    {
    }

    /** Text width rounded up plus 18, by 1.6 font heights. */
    void getContentSize (int& width, int& height) override
    {
        width = (int) std::ceil (font.getStringWidthFloat (text)) + 18;
        height = (int) (font.getHeight() * 1.6f);
    }

    void paintContent (juce::Graphics& g, int width, int height) override
    {
        g.setFont (font);
        g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
        g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
    }

    juce::Component& owner;
    juce::Font font;
    juce::String text;

    /** Sets the bubble up for a control: always on top, the control's look-and-feel, the
        allowed placement, added on top of the parent's children (or to the desktop without
        a parent). The caller shows it. */
    void install (juce::Component& control, int placement, juce::Component* parent)
    {
        setAlwaysOnTop (true);
        setLookAndFeel (&control.getLookAndFeel());
        setAllowedPlacement (placement);
        attachTo (parent);
    }

    /** Adds the bubble on top of the parent's children, or to the desktop without a parent. */
    void attachTo (juce::Component* parent)
    {
        if (parent != nullptr)
            parent->addChildComponent (this);
        else
            addToDesktop (0);
    }

    /** Shows a text pointing at a control, at the library's default distance and arrow. */
    void pointAt (juce::Component& target, const juce::String& newText)
    {
        text = newText;
        setPosition (&target, 15, 10);
        repaint();
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBubble)
};
} // namespace verindal
