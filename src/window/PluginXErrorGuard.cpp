// JUCE's X11 declarations (the window system's display, its Xlib symbols), as JUCE's own
// VST3 wrapper reaches them; the plug-in still links no X library itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "window/PluginXErrorGuard.h"
#include "window/OwnLibraryPin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
 #include <dlfcn.h>
 #include <mutex>
 #include <utility>
#endif

namespace verindal
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
std::mutex guardLock;
int guardCount = 0;            // under guardLock
bool handlerInChain = false;   // ours was installed and not taken out again; under guardLock

// Read by the handler on whichever thread made the failing request.
std::atomic<XErrorHandler> replacedHandler { nullptr };
std::atomic<::Display*> guardedDisplay { nullptr };

int dropPluginErrors (::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == guardedDisplay.load())
        return 0;

    if (auto replaced = replacedHandler.load())
        return replaced (display, event);

    return 0;
}

using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

/** Puts the replaced handler back when ours is the installed one, and says whether it did;
    when someone installed theirs since, theirs stays (taking it out would drop their
    handling), and ours stays beneath it. */
bool restoreIfOurs (SetErrorHandler setErrorHandler)
{
    const auto current = setErrorHandler (replacedHandler.load());

    if (current == dropPluginErrors)
    {
        handlerInChain = false;
        return true;
    }

    setErrorHandler (current);
    return false;
}

/** Pins the library our handler lives in (the .vst3's shared object) so that the host's
    unloading it leaves it mapped; once is enough. */
void keepOwnLibraryLoaded()
{
    static bool pinned = false;   // under guardLock
    if (! std::exchange (pinned, true))
        pinOwnLibrary();
}

void takeGuard()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const std::lock_guard<std::mutex> lock (guardLock);

    if (++guardCount > 1)
        return;

    guardedDisplay = display;

    // Still beneath another handler from an earlier time: installing again would make the
    // two forward to each other.
    if (display != nullptr && ! handlerInChain)
    {
        replacedHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (dropPluginErrors);
        handlerInChain = true;
    }
}

void dropGuard()
{
    const std::lock_guard<std::mutex> lock (guardLock);

    if (--guardCount > 0)
        return;

    if (auto* display = guardedDisplay.load())
    {
        // The errors of requests already sent (destroying the window among them) arrive now,
        // while they are still ours to drop.
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating(); windowSystem != nullptr && windowSystem->getDisplay() == display)
        {
            juce::XWindowSystemUtilities::ScopedXLock xLock;
            juce::X11Symbols::getInstance()->xSync (display, False);
        }
    }

    guardedDisplay = nullptr;

    // A handler above ours may still pass errors on to it: were the library unloaded, that
    // handler would call into unmapped code.
    if (handlerInChain && ! restoreIfOurs (juce::X11Symbols::getInstance()->xSetErrorHandler))
        PluginXErrorGuard::keepLibraryLoaded();
}

/** At the library's unloading: a handler left in a library that is gone would be called
    on the host's next X error. JUCE's Xlib symbols may be gone by then; Xlib itself is
    still loaded if our handler is in it. */
struct RestoreAtUnload
{
    ~RestoreAtUnload()
    {
        const std::lock_guard<std::mutex> lock (guardLock);

        if (! handlerInChain)
            return;

        if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        {
            if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
                restoreIfOurs (setErrorHandler);
            dlclose (xlib);
        }
    }
} restoreAtUnload;

/** One more guard, owned by a component's properties: they go after the component's base
    destructor has removed its native window. */
struct GuardHold final : public juce::ReferenceCountedObject
{
    PluginXErrorGuard guard;
};
} // namespace

void (*PluginXErrorGuard::keepLibraryLoaded)() = keepOwnLibraryLoaded;

PluginXErrorGuard::PluginXErrorGuard()
{
    takeGuard();
}

PluginXErrorGuard::~PluginXErrorGuard()
{
    dropGuard();
}

void PluginXErrorGuard::holdUntilDeleted (juce::Component& component)
{
    component.getProperties().set ("verindalPluginXErrorGuard", juce::var (new GuardHold()));
}

#else

PluginXErrorGuard::PluginXErrorGuard() = default;
PluginXErrorGuard::~PluginXErrorGuard() = default;
void PluginXErrorGuard::holdUntilDeleted (juce::Component&) {}
void (*PluginXErrorGuard::keepLibraryLoaded)() = [] {};

#endif
} // namespace verindal
