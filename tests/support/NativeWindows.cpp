// Asks JUCE for its X display and, under JUCE's X lock, moves a window or reads its
// WM_TRANSIENT_FOR through JUCE's loaded Xlib symbols. The define must precede every JUCE include
// so the X headers and JUCE's X11 helpers are visible. Each function returns quietly, or 0, when
// there is no X window system instance or the component has no peer; on other platforms all three
// do nothing.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/NativeWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace wavelorn::test
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* nativeDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

void moveWindowNatively (const juce::Component& topLevel, int x, int y)
{
    auto* display = nativeDisplay();
    auto* peer = topLevel.getPeer();

    if (display == nullptr || peer == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* symbols = juce::X11Symbols::getInstance();
    // X works in physical pixels, so the logical position and size are scaled, e.g. x 100 at scale
    // 1.5 becomes 150.
    const auto scale = peer->getPlatformScaleFactor();
    symbols->xMoveResizeWindow (display, (::Window) nativeWindowOf (topLevel), juce::roundToInt (x * scale), juce::roundToInt (y * scale),
                                (unsigned int) juce::roundToInt (topLevel.getWidth() * scale), (unsigned int) juce::roundToInt (topLevel.getHeight() * scale));
    // xSync returns only after the server has handled the request, so a test can check the new
    // position straight away.
    symbols->xSync (display, False);
}

std::uint64_t nativeWindowOf (const juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (std::uint64_t) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

std::uint64_t transientForOf (const juce::Component& component)
{
    auto* display = nativeDisplay();

    if (display == nullptr || nativeWindowOf (component) == 0)
        return 0;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::uint64_t owner = 0;

    // Asks for one 32-bit item of type WINDOW. The owner is used only when the server returned
    // exactly that, and the buffer Xlib allocated is freed either way.
    if (juce::X11Symbols::getInstance()->xGetWindowProperty (display, (::Window) nativeWindowOf (component), XA_WM_TRANSIENT_FOR, 0, 1, False,
                                                             XA_WINDOW, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr)
    {
        if (type == XA_WINDOW && format == 32 && count == 1)
            owner = (std::uint64_t) *reinterpret_cast<::Window*> (data);

        juce::X11Symbols::getInstance()->xFree (data);
    }

    return owner;
}
#else
void moveWindowNatively (const juce::Component&, int, int) {}
std::uint64_t nativeWindowOf (const juce::Component&) { return 0; }
std::uint64_t transientForOf (const juce::Component&) { return 0; }
#endif
} // namespace wavelorn::test
