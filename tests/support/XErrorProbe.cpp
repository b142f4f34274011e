// Provides the X side of the error-handler tests on Linux and BSD: a second Xlib connection beside
// JUCE's, a window id destroyed at once, and handlers that count errors. Every probe keeps its
// state in file-level variables, not in members, so all probes share it. The constructor records
// the handler it finds and installs hostHandler; the destructor puts the recorded one back.
// installLaterHandler and removeLaterHandler imitate a third party that chains to its predecessor.
// On other platforms each method is an empty stub that reports nothing available.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/XErrorProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace wavelorn::test
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
using juce::X11Symbols;

::Display* pluginDisplay = nullptr;
::Display* hostDisplay = nullptr;
::Window deadWindow = 0;
// The handler in place when the probe was made, restored by the destructor.
XErrorHandler foundHandler = nullptr;

int hostErrorCount = 0;
::Display* lastHostErrorDisplay = nullptr;

// Records which connection the error came from, so a test can tell its own connection's errors
// from the plug-in's.
int hostHandler (::Display* display, XErrorEvent*)
{
    ++hostErrorCount;
    lastHostErrorDisplay = display;
    return 0;
}

int laterErrorCount = 0;
XErrorHandler replacedByLater = nullptr;

// Counts, then passes the error on to the handler it replaced, as a chaining handler does.
int laterHandler (::Display* display, XErrorEvent* event)
{
    ++laterErrorCount;
    return replacedByLater != nullptr ? replacedByLater (display, event) : 0;
}

// Xlib has no getter for the error handler, so one is swapped in to read the current one and then
// put straight back.
XErrorHandler current()
{
    auto* x = X11Symbols::getInstance();
    const auto handler = x->xSetErrorHandler (hostHandler);
    x->xSetErrorHandler (handler);
    return handler;
}

// JUCE's display lock is held around the request, and the request waits for the server's answer,
// so the BadWindow error has been handled before this returns.
void failOn (::Display* display)
{
    XWindowAttributes attributes;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    X11Symbols::getInstance()->xGetWindowAttributes (display, deadWindow, &attributes);
}
} // namespace

XErrorProbe::XErrorProbe()
{
    pluginDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    if (pluginDisplay == nullptr)
        return;

    auto* x = X11Symbols::getInstance();
    hostDisplay = x->xOpenDisplay (nullptr);
    if (hostDisplay == nullptr)
        return;

    // A 1x1 input-only window exists only to obtain an id that is then destroyed.
    deadWindow = x->xCreateWindow (hostDisplay, x->xDefaultRootWindow (hostDisplay), 0, 0, 1, 1, 0,
                                   CopyFromParent, InputOnly, nullptr, 0, nullptr);
    x->xDestroyWindow (hostDisplay, deadWindow);
    // Syncing makes the destroy reach the server before any test asks about the id.
    x->xSync (hostDisplay, False);

    // Counters are reset here because they outlive any one probe.
    hostErrorCount = laterErrorCount = 0;
    lastHostErrorDisplay = nullptr;
    foundHandler = x->xSetErrorHandler (hostHandler);
}

XErrorProbe::~XErrorProbe()
{
    // If either connection failed, the constructor returned before replacing the handler, so there
    // is nothing to restore.
    if (! isAvailable())
        return;

    auto* x = X11Symbols::getInstance();
    x->xSetErrorHandler (foundHandler);
    x->xCloseDisplay (hostDisplay);
    hostDisplay = nullptr;
}

bool XErrorProbe::isAvailable() const { return pluginDisplay != nullptr && hostDisplay != nullptr; }
void XErrorProbe::failOnPluginConnection() { failOn (pluginDisplay); }
void XErrorProbe::failOnHostConnection() { failOn (hostDisplay); }
int XErrorProbe::hostErrors() const { return hostErrorCount; }
bool XErrorProbe::lastHostErrorWasOnHostConnection() const { return lastHostErrorDisplay == hostDisplay; }
bool XErrorProbe::hostHandlerIsInstalled() const { return current() == hostHandler; }
// replacedByLater keeps whatever was current at this moment, normally hostHandler, for chaining
// and for removal.
void XErrorProbe::installLaterHandler() { replacedByLater = X11Symbols::getInstance()->xSetErrorHandler (laterHandler); }
void XErrorProbe::removeLaterHandler() { X11Symbols::getInstance()->xSetErrorHandler (replacedByLater); }
bool XErrorProbe::laterHandlerIsInstalled() const { return current() == laterHandler; }
int XErrorProbe::laterErrors() const { return laterErrorCount; }
void* XErrorProbe::currentHandler() const { return reinterpret_cast<void*> (current()); }

#else

XErrorProbe::XErrorProbe() = default;
XErrorProbe::~XErrorProbe() = default;
bool XErrorProbe::isAvailable() const { return false; }
void XErrorProbe::failOnPluginConnection() {}
void XErrorProbe::failOnHostConnection() {}
int XErrorProbe::hostErrors() const { return 0; }
bool XErrorProbe::lastHostErrorWasOnHostConnection() const { return false; }
bool XErrorProbe::hostHandlerIsInstalled() const { return false; }
void XErrorProbe::installLaterHandler() {}
void XErrorProbe::removeLaterHandler() {}
bool XErrorProbe::laterHandlerIsInstalled() const { return false; }
int XErrorProbe::laterErrors() const { return 0; }
void* XErrorProbe::currentHandler() const { return nullptr; }

#endif
} // namespace wavelorn::test
