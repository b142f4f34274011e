#pragma once
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>
#include "controls/KnobTextEntry.h"
#include "controls/QX_ControlContextualMenu.h"
#include "engine/QX_FloatParameterBase.h"

namespace verindal
{
/**
    The small flat knob of the bottom row, drawn in two colours by its own look-and-feel: a
    disc, a ring and a pointer bar. It offers the parameter's context menu (right click), a
    text entry (shift + double-click) and a hover flag that the window tick reads to show
    the value in the knob's caption instead of its name.
*/
class QX_ColorKnob : public juce::Slider,
                     public juce::Timer
{
public:
    class QX_ColorKnobLAF : public juce::LookAndFeel_V3
    {
    public:
        QX_ColorKnobLAF() = default;
        ~QX_ColorKnobLAF() override = default;

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
        void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        juce::Font getPopupMenuFont() override;
        juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion,
                               float startAngle, float endAngle, juce::Slider&) override;
        juce::Font getSliderPopupFont (juce::Slider&) override;
        int getSliderPopupPlacement (juce::Slider&) override;

        /** Menus, bubbles and text entries in the panel's dark and light shades. */
        void setThemeColours (juce::Colour dark, juce::Colour light);

        /** 0: a growing disc; 1 and 2: disc, ring and pointer (2 draws the outer disc in the
            fill colour, so the ring shows light). */
        int knobStyle = 0;
    };

    /** The text entry: digits, "." and "-" (gains and the like go below zero). */
    class KnobPopupEditorComponent : public KnobTextEntry
    {
    public:
        KnobPopupEditorComponent (juce::Component& parent, QX_ColorKnob& knobToEdit)
            : KnobTextEntry (parent, knobToEdit, "0123456789.-") {}
    };

    QX_ColorKnob (juce::Colour background, juce::Colour fill, juce::AudioProcessorParameter* controlParameter);
    ~QX_ColorKnob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    /** Keys never move the knob (they belong to the host). A click leaves the focus on the
        slider's hidden value box, which hands its keys to the knob. */
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void lookAndFeelChanged() override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    void timerCallback() override;

    bool showValue = false;
    bool mouseOver = false;
    std::unique_ptr<KnobPopupEditorComponent> popupEditor;
    bool contextMenuEnabled = true;
    QX_ColorKnobLAF knobLookAndFeel;
    QX_FloatParameterBase* parameter = nullptr;
    std::unique_ptr<QX_ControlContextualMenu> contextMenu;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ColorKnob)
};
} // namespace verindal
