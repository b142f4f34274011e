#pragma once
#include <memory>
#include <juce_graphics/juce_graphics.h>

/**
    The harness's own connection to the X server beside JUCE's, to read a top-level window's
    pixels as a screen grabber does: the window as shown, the plug-in's own window inside it
    included. The window must lie wholly on the screen (the X server keeps no pixels of what
    is off it), so the test display is larger than the largest editor.
*/
class WindowCapture
{
public:
    WindowCapture();
    ~WindowCapture();

    bool isOpen() const;

    /** The screen's size in pixels. */
    juce::Rectangle<int> screenBounds() const;

    /** A window's pixels, or an invalid image. */
    juce::Image capture (unsigned long window, int width, int height);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
