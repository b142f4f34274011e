// JUCE's X11 declarations (the window system's display, its Xlib symbols), as JUCE's own
// VST3 wrapper reaches them; the plug-in still links no X library itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "framework/OnScreen.h"

namespace verindal
{
bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return true;

    // Viewable: mapped with every ancestor mapped. A window still exists while its peer does.
    XWindowAttributes attributes {};
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return false;

    return attributes.map_state == IsViewable;
   #else
    return true;
   #endif
}
} // namespace verindal
