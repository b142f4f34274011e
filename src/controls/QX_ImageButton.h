#pragma once
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>
#include "controls/QX_ControlContextualMenu.h"
#include "controls/TextBubble.h"

namespace verindal
{
/**
    The panel's switch or lamp: an image button with an off and an on picture (or none at
    all, an invisible click area over a switch painted on the panel), toggled by any click,
    with an optional hover help bubble whose text the owner may change at any time. It owns
    the parameter's context menu but never opens it: a right click toggles like a left one.
*/
class QX_ImageButton : public juce::ImageButton,
                       public juce::KeyListener,
                       public juce::Timer
{
public:
    /** The hover help; rebuilt 100 ms after a click so that it shows the text then current. */
    class buttonPopupDisplayComponent : public TextBubble,
                                        public juce::Timer
    {
    public:
        explicit buttonPopupDisplayComponent (QX_ImageButton& ownerButton) : TextBubble (ownerButton) {}
        ~buttonPopupDisplayComponent() override = default;

        void timerCallback() override;
    };

    explicit QX_ImageButton (juce::AudioProcessorParameterWithID* controlParameter);
    ~QX_ImageButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics&) override;

    using juce::ImageButton::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    void timerCallback() override;

    std::unique_ptr<QX_ControlContextualMenu> contextMenu;
    bool helpEnabled = false;
    juce::String helpText;
    int helpPlacement = juce::BubbleComponent::above;
    juce::Component* helpParent = nullptr;
    juce::Font helpFont;
    std::unique_ptr<buttonPopupDisplayComponent> helpBubble;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ImageButton)
};
} // namespace verindal
