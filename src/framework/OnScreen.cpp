// JUCE's X11 declarations (the window system's display, its Xlib symbols), as JUCE's own
// VST3 wrapper reaches them; the plug-in still links no X library itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/OnScreen.h"

namespace verindal
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* display()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

::Window windowOf (const juce::ComponentPeer& peer)
{
    return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
}

/** The top-level window that holds a window, as a dialog's owner must be named: the client
    window a window manager manages, which carries WM_STATE (a reparenting manager puts its
    frame above it); with no window manager, the last one below the root. Under the X lock. */
::Window topLevelOf (::Display* x, ::Window window)
{
    auto* symbols = juce::X11Symbols::getInstance();
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (x, "WM_STATE");

    for (int depth = 0; depth < 64; ++depth)
    {
        if (wmState != None)
        {
            const juce::XWindowSystemUtilities::GetXProperty state (x, window, wmState, 0, 1, false, wmState);

            if (state.success && state.actualType == wmState)
                return window;
        }

        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (symbols->xQueryTree (x, window, &root, &parent, &children, &count) == 0)
            return window;

        if (children != nullptr)
            symbols->xFree (children);

        if (parent == 0 || parent == root)
            return window;

        window = parent;
    }

    return window;
}
} // namespace
#endif

bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

   #if JUCE_LINUX || JUCE_BSD
    auto* x = display();

    if (x == nullptr)
        return true;

    // A window still exists while its peer does.
    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock xLock;

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (x, windowOf (*peer), &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
   #else
    return true;
   #endif
}

juce::Rectangle<int> screenBoundsOf (const juce::Component& component)
{
    const auto bounds = component.getScreenBounds();

   #if JUCE_LINUX || JUCE_BSD
    auto* peer = component.getPeer();
    auto* x = display();

    if (peer == nullptr || x == nullptr)
        return bounds;

    int left = 0, top = 0;
    ::Window child = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* symbols = juce::X11Symbols::getInstance();

        if (symbols->xTranslateCoordinates (x, windowOf (*peer), symbols->xDefaultRootWindow (x), 0, 0, &left, &top, &child) == 0)
            return bounds;
    }

    // The window's true place against the one JUCE holds for it, in logical pixels.
    const auto scale = juce::jmax (0.01, peer->getPlatformScaleFactor());
    const juce::Point<int> truePlace { juce::roundToInt (left / scale), juce::roundToInt (top / scale) };
    return bounds + (truePlace - peer->getComponent().getScreenPosition());
   #else
    return bounds;
   #endif
}

void makeDialogOf (juce::Component& box, const juce::Component& owner)
{
   #if JUCE_LINUX || JUCE_BSD
    auto* boxPeer = box.getPeer();
    auto* ownerPeer = owner.getPeer();
    auto* x = display();

    if (boxPeer == nullptr || ownerPeer == nullptr || x == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto ownerWindow = topLevelOf (x, windowOf (*ownerPeer));
    juce::X11Symbols::getInstance()->xChangeProperty (x, windowOf (*boxPeer), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                                      reinterpret_cast<const unsigned char*> (&ownerWindow), 1);
   #else
    juce::ignoreUnused (box, owner);
   #endif
}
} // namespace verindal
