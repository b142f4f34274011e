#pragma once
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>
#include "controls/TextBubble.h"

/**
    The panel's flat text or symbol button (preset bar, "HQ", "FULL STEREO", the About box's
    close button). It carries its own look-and-feel so that it draws the same whatever the
    window installs: a square fill that reacts to focus and press, an optional frame, one line
    of text in a font its owner sets, and a hover help bubble.

    Entering alone never lights the button: the help bubble is the hover feedback.
*/
class QX_TextButton : public juce::TextButton,
                      public juce::Timer
{
public:
    class QX_TextButtonLAF : public juce::LookAndFeel_V3
    {
    public:
        QX_TextButtonLAF() = default;
        ~QX_TextButtonLAF() override = default;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;

        juce::Font font;
        bool drawOutline = false;
    };

    /** The hover help: one line of text, deleted when the pointer leaves. */
    class helpPopupDisplayComponent : public verindal::TextBubble,
                                      public juce::Timer
    {
    public:
        explicit helpPopupDisplayComponent (QX_TextButton& ownerButton);
        ~helpPopupDisplayComponent() override = default;

        void timerCallback() override;
    };

    QX_TextButton (juce::Colour textOffColour, juce::Colour textOnColour);
    ~QX_TextButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void timerCallback() override;

    juce::String helpText;
    std::unique_ptr<helpPopupDisplayComponent> helpBubble;
    juce::Component* helpParent = nullptr;
    bool helpEnabled = false;
    QX_TextButtonLAF laf;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_TextButton)
};
