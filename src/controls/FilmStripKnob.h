#pragma once
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>
#include "controls/KnobTextEntry.h"
#include "controls/QX_ControlContextualMenu.h"
#include "controls/TextBubble.h"
#include "engine/QX_FloatParameterBase.h"

namespace verindal
{
/**
    The panel's large rotary knob: a slider that shows one frame of a vertical film strip of
    pre-rendered knob pictures. Over the slider's own mouse handling it adds a value bubble
    while the pointer is over it, a text entry (shift + double-click) and the parameter's
    context menu (right or ctrl click). Both popups are children of the window, so they stay
    inside the plug-in and scale with it.

    Modifiers are read from the mouse event: at a real click they are the keys held at that
    moment, and tests can give them explicitly.
*/
class FilmStripKnob : public juce::Slider,
                      public juce::KeyListener,
                      public juce::Timer
{
public:
    /** The value bubble: the parameter's text (or the knob's custom text). */
    class KnobPopupDisplayComponent : public TextBubble
    {
    public:
        explicit KnobPopupDisplayComponent (FilmStripKnob& ownerKnob) : TextBubble (ownerKnob) {}
    };

    /** The text entry: digits and "." only (the knobs' values are never negative). */
    class KnobPopupEditorComponent : public KnobTextEntry
    {
    public:
        KnobPopupEditorComponent (juce::Component& parent, FilmStripKnob& knobToEdit)
            : KnobTextEntry (parent, knobToEdit, "0123456789.") {}
    };

    /** numFrames below 1 gives an empty strip, as does an image that failed to decode. */
    FilmStripKnob (const juce::Image& strip, int numFramesInStrip, juce::AudioProcessorParameter* controlParameter);
    ~FilmStripKnob() override;

    /** Creates the value bubble and the text entry as children of a parent (the window);
        without a parent the bubble goes on the desktop and there is no text entry. */
    void createPopupComponents (juce::Component* parent);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    /** Keys never move the knob: a click leaves it holding the focus, and the arrow and page
        keys are the host's. Every key goes on to the host, and no value reaches the host
        outside a gesture. */
    bool keyPressed (const juce::KeyPress&) override { return false; }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    void timerCallback() override;

    /** The frame paint shows for the current value. */
    int getCurrentFrame();
    /** What the bubble and the text entry show. */
    juce::String getShownText();

    bool useCustomText = false;
    juce::String customText;
    std::unique_ptr<KnobPopupDisplayComponent> popupDisplay;
    std::unique_ptr<KnobPopupEditorComponent> popupEditor;
    juce::Component* popupParent = nullptr;
    bool contextMenuEnabled = false;
    int numFrames = 0;
    juce::Image filmStrip;
    int frameWidth = 0;
    int frameHeight = 0;
    QX_FloatParameterBase* parameter = nullptr;
    std::unique_ptr<QX_ControlContextualMenu> contextMenu;

private:
    bool bubbleFreeToShow() const;
    void refreshBubble();
    void openTextEntry();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripKnob)
};
} // namespace verindal
