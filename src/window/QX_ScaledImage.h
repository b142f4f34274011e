#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

namespace verindal
{
/**
    Paints one image at a fixed scale from its origin (the panel background). It ignores
    the mouse and the keyboard, so dragging it or pressing keys over it moves nothing.

    The editor scales the whole window, so the picture usually lands on the screen at a
    size other than its own. Resampling 3840 x 1226 pixels on every paint is slow, and a copy
    at design size would blur when the window is shown larger; so a copy at the size the
    picture covers in device pixels is kept and drawn one to one. It is rebuilt only when
    that size changes.
*/
class QX_ScaledImage : public juce::Component,
                       public juce::KeyListener
{
public:
    QX_ScaledImage();
    ~QX_ScaledImage() override;

    void paint (juce::Graphics&) override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }

    juce::Image image;
    float scale = 1.0f;

    /** The device-pixel copy last drawn (for tests and benchmarks). */
    const juce::Image& getDeviceCopy() const noexcept { return deviceCopy; }

private:
    juce::Image deviceCopy;
    juce::Image deviceCopySource;
    float deviceCopyScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_ScaledImage)
};
} // namespace verindal
