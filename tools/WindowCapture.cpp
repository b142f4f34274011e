/*
 * Opens a private X display connection on construction, kept behind a pimpl, and closes it on
 * destruction; the queries return an empty result when the open failed. capture reads the window's
 * pixels from the server and rebuilds them as an RGB juce::Image, scaling each colour mask's bits
 * to 0–255.
 */
#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct WindowCapture::Connection
{
    ::Display* display = nullptr;
};

WindowCapture::WindowCapture() : connection (std::make_unique<Connection>())
{
    // A null name makes Xlib use the DISPLAY environment variable.
    connection->display = XOpenDisplay (nullptr);
}

WindowCapture::~WindowCapture()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool WindowCapture::isOpen() const
{
    return connection->display != nullptr;
}

juce::Rectangle<int> WindowCapture::screenBounds() const
{
    if (! isOpen())
        return {};

    const auto screen = DefaultScreen (connection->display);
    return { DisplayWidth (connection->display, screen), DisplayHeight (connection->display, screen) };
}

namespace
{
juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    int shift = 0;
    // The mask is nonzero here, so this loop stops at its lowest set bit.
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const auto bits = mask >> shift;
    // For mask 0xF800, shift is 11 and bits is 31, so a field value of 16 becomes 16*255/31 = 131.
    return (juce::uint8) (((pixel >> shift) & bits) * 255 / bits);
}
} // namespace

juce::Image WindowCapture::capture (unsigned long window, int width, int height)
{
    if (! isOpen() || window == 0 || width <= 0 || height <= 0)
        return {};

    auto* display = connection->display;
    // Waits until the server has handled every pending request, so the grab shows drawing already
    // sent.
    XSync (display, 0);
    auto* xImage = XGetImage (display, (::Window) window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (xImage, x, y);
            image.setPixelAt (x, y, juce::Colour (channelOf (pixel, xImage->red_mask),
                                                  channelOf (pixel, xImage->green_mask),
                                                  channelOf (pixel, xImage->blue_mask)));
        }

    // The server image is freed here because the converted juce::Image holds its own copy of the
    // pixels.
    XDestroyImage (xImage);
    return image;
}
