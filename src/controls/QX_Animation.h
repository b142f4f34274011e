#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Shows a value as one frame of a film strip and nothing else: a slider that cannot be
    moved by hand (the level meter and the head lamps). The window writes its value; the
    slider's own change handling repaints it.
*/
class QX_Animation : public juce::Slider,
                     public juce::KeyListener
{
public:
    /** numFrames below 1 gives an empty strip, as does an image that failed to decode. */
    QX_Animation (const juce::Image& strip, int numFramesInStrip);
    ~QX_Animation() override;

    // No click, drag or wheel moves the display, and none passes to the parent.
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint (juce::Graphics&) override;

    using juce::Slider::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }

    /** The frame paint shows for the current value. */
    int getCurrentFrame();

    int numFrames = 0;
    juce::Image filmStrip;
    int frameWidth = 0;
    int frameHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_Animation)
};
