/*
 * A minimal VST3 host for Linux and X11 that opens a plug-in's editor again and again under strict
 * X error handling. It loads the bundle's shared library, creates one audio-effect component and
 * its controller and connects them directly. Then, for each cycle, it embeds an editor view in a
 * window of its own, runs its own loop serving the plug-in's registered descriptors and timers,
 * gives the plug-in's window the focus and closes it in one of two orders. Any X error on any
 * connection ends the process with a JSON line naming the cycle and step, kept in the shared
 * hostDisplay, currentCycle and currentStep. At the end it checks that its error handler is still
 * installed and prints a JSON summary.
 */
#include "StrictEditorHost.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

// The VST3 SDK's headers are not written for our warning flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#pragma GCC diagnostic pop

// Xlib's macros (None, Bool, Status...) would clash with the SDK's and JUCE's names: last.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace Steinberg;

namespace
{
//==============================================================================
// What the fatal handler reports: where the host was when the error came.
::Display* hostDisplay = nullptr;
// Atomic so the error handler can read them from whichever thread the error is reported on.
std::atomic<int> currentCycle { 0 };
std::atomic<const char*> currentStep { "load" };

/** As GDK's handler does for an error nobody trapped: report it and end the process. */
int endOnAnyXError (::Display* display, XErrorEvent* event)
{
    // Fixed buffers: Xlib truncates longer texts to these sizes.
    char text[160] = {}, request[80] = {}, number[16] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::snprintf (number, sizeof (number), "%d", (int) event->request_code);
    // The request's name is looked up by its decimal code; an unknown code gives an empty name,
    // and then the parentheses around it are left out below.
    XGetErrorDatabaseText (display, "XRequest", number, "", request, sizeof (request));

    // Quotes and backslashes in the error text become apostrophes so that the hand-built JSON line
    // stays well formed.
    for (auto* c = text; *c != 0; ++c)
        if (*c == '"' || *c == '\\')
            *c = '\'';

    // The same codes appear twice, once in readable text and once as separate fields, and the
    // connection is told apart by comparing with the host's display.
    std::printf ("{\"error\": \"X error %s on request %d%s%s%s (minor %d) on the %s connection\", "
                 "\"errorCode\": %d, \"requestCode\": %d, \"minorCode\": %d, \"connection\": \"%s\", "
                 "\"cycle\": %d, \"step\": \"%s\"}\n",
                 text, (int) event->request_code, request[0] != 0 ? " (" : "", request, request[0] != 0 ? ")" : "",
                 (int) event->minor_code, display == hostDisplay ? "host's" : "plug-in's",
                 (int) event->error_code, (int) event->request_code, (int) event->minor_code,
                 display == hostDisplay ? "host" : "plug-in", currentCycle.load(), currentStep.load());
    std::fflush (stdout);
    // _exit skips atexit handlers and stdio cleanup, which is why stdout is flushed by hand first.
    _exit (1);
}

// Prints one JSON object with the message and where the host was, and returns 1 for use as the
// process's exit code.
int fail (const juce::String& message)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("error", message);
    object->setProperty ("cycle", currentCycle.load());
    object->setProperty ("step", juce::String (currentStep.load()));
    std::cout << juce::JSON::toString (juce::var (object.get()), false).toStdString() << std::endl;
    return 1;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
/** The host's side of the VST3 connection: a name, and no objects to lend. */
class HostApplication final : public Vst::IHostApplication
{
public:
    // The name is copied with its terminating null, since std::end of the literal includes it; it
    // fits easily in the 128 units of String128.
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char16_t text[] = u"wavelorn_host strict";
        std::copy (std::begin (text), std::end (text), name);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }

    // Answers only for IHostApplication and FUnknown, handing back this object itself.
    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        if (FUnknownPrivate::iidEqual (interfaceId, Vst::IHostApplication::iid) || FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    // Lives for the whole run.
    uint32 PLUGIN_API addRef() override { return 1; }
    // Never deletes: the object lives on the stack for the whole run.
    uint32 PLUGIN_API release() override { return 1; }
};

//==============================================================================
/** The view's frame and the host's main loop: the plug-in registers its X connection's and
    its message queue's file descriptors here, and they are served from the host's thread
    when they are readable, as GLib's watches do. */
class HostFrame final : public IPlugFrame,
                        public Linux::IRunLoop
{
public:
    ::Window topLevel = 0, embedWindow = 0;

    // The casts hand out the pointer for the requested base, as the two interfaces sit at
    // different addresses within the object.
    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        if (FUnknownPrivate::iidEqual (interfaceId, IPlugFrame::iid) || FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (interfaceId, Linux::IRunLoop::iid))
        {
            *object = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Resizes the top-level and embedding windows, then lets the view take the new size and
    // returns the view's answer.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        if (view == nullptr || size == nullptr)
            return kInvalidArgument;

        // X rejects a zero-sized window with an error, which would end this host, so each side is
        // at least 1.
        const auto width = (unsigned) juce::jmax (1, size->getWidth()), height = (unsigned) juce::jmax (1, size->getHeight());
        if (topLevel != 0)
            XResizeWindow (hostDisplay, topLevel, width, height);
        if (embedWindow != 0)
            XResizeWindow (hostDisplay, embedWindow, width, height);
        XFlush (hostDisplay);
        return view->onSize (size);
    }

    // No check for duplicates: a handler registered with two descriptors gets two watches, and
    // unregistering it removes both.
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultTrue;
    }

    // A zero interval is refused; the first call is due one interval after registration.
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        timers.push_back ({ handler, (double) milliseconds, nowMs() + (double) milliseconds });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    /** The host's main loop for a while: its own X events, the plug-in's descriptors, the
        plug-in's timers. */
    void run (int milliseconds)
    {
        const auto end = nowMs() + milliseconds;

        for (;;)
        {
            // The host's own events are read and dropped, including any close request from a
            // window manager.
            while (XPending (hostDisplay) > 0)
            {
                XEvent event;
                XNextEvent (hostDisplay, &event);
            }

            const auto now = nowMs();
            if (now >= end)
                return;

            // Waits until the earlier of the end and the next due timer, never less than zero.
            auto timeout = end - now;
            for (const auto& timer : timers)
                timeout = juce::jmin (timeout, juce::jmax (0.0, timer.due - now));

            // The host's connection is the first entry, so watched[i] matches fds[i + 1].
            std::vector<pollfd> fds { { ConnectionNumber (hostDisplay), POLLIN, 0 } };
            // A copy, because a handler may unregister itself or another one while being called;
            // isRegistered then skips watches removed during the loop.
            const auto watched = handlers;
            for (const auto& h : watched)
                fds.push_back ({ h.fd, POLLIN, 0 });

            // Rounded up so that a fraction of a millisecond waits 1 ms instead of spinning with
            // 0; e.g. 0.3 ms left gives poll 1. A failed poll is treated like a timeout.
            if (poll (fds.data(), (nfds_t) fds.size(), (int) std::ceil (timeout)) > 0)
                for (size_t i = 0; i < watched.size(); ++i)
                    if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (watched[i]))
                        watched[i].handler->onFDIsSet (watched[i].fd);

            // Copied for the same reason as the watches. Each due timer fires at most once per
            // pass.
            const auto due = timers;
            for (const auto& timer : due)
                if (timer.due <= nowMs() && isRegistered (timer.handler))
                {
                    // The next due time is set before the call and counted from now, so a late
                    // timer fires once and does not catch up. A registration made during onTimer
                    // is not touched.
                    for (auto& t : timers)
                        if (t.handler == timer.handler)
                            t.due = nowMs() + t.intervalMs;
                    timer.handler->onTimer();
                }
        }
    }

private:
    struct Watch
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        double intervalMs, due;
    };

    // A watch counts only if both the handler and its descriptor are still registered.
    bool isRegistered (const Watch& watch) const
    {
        return std::any_of (handlers.begin(), handlers.end(),
                            [&] (const auto& h) { return h.handler == watch.handler && h.fd == watch.fd; });
    }

    bool isRegistered (Linux::ITimerHandler* handler) const
    {
        return std::any_of (timers.begin(), timers.end(), [&] (const auto& t) { return t.handler == handler; });
    }

    std::vector<Watch> handlers;
    std::vector<Timer> timers;
};

//==============================================================================
/** Whether a window manager runs: its check window is named on the root window and still
    exists (a manager that was killed leaves the name behind). Asked without a request that
    could fail, as this host ends on any error. */
bool hasWindowManager()
{
    // With only_if_exists set, a missing atom is not created, and None means no manager has ever
    // set the property.
    const auto check = XInternAtom (hostDisplay, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto root = DefaultRootWindow (hostDisplay);
    ::Window named = 0;
    // Reads at most one window ID; a missing property leaves type as None and named as 0.
    if (XGetWindowProperty (hostDisplay, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success
        && type == XA_WINDOW && count == 1)
        named = *reinterpret_cast<::Window*> (data);
    if (data != nullptr)
        XFree (data);

    ::Window rootOfRoot = 0, parent = 0, *children = nullptr;
    unsigned numChildren = 0;
    bool exists = false;
    // The check window must be among the root window's children; searching that list avoids asking
    // the server about a window that may be gone.
    if (named != 0 && XQueryTree (hostDisplay, root, &rootOfRoot, &parent, &children, &numChildren) != 0)
        exists = std::find (children, children + numChildren, named) != children + numChildren;
    if (children != nullptr)
        XFree (children);
    return exists;
}

bool isViewable (::Window window)
{
    XWindowAttributes attributes;
    // A window counts as viewable only when it and all its ancestors are mapped; 0 is rejected
    // without asking the server.
    return window != 0 && XGetWindowAttributes (hostDisplay, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/** The plug-in's own window: the first child of the window the view was attached to. */
::Window pluginWindowIn (::Window parent)
{
    ::Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;

    // XQueryTree lists children from the bottom of the stack upwards, so this is the lowest child.
    if (XQueryTree (hostDisplay, parent, &root, &parentOfParent, &children, &count) != 0 && count > 0)
        found = children[0];
    if (children != nullptr)
        XFree (children);
    return found;
}

/** The library, its factory, one component and its controller, connected to each other. */
struct LoadedPlugin
{
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    juce::String error;

    LoadedPlugin (const juce::File& bundle, HostApplication& host)
    {
        // For example, Foo.vst3 gives Foo.vst3/Contents/x86_64-linux/Foo.so.
        const auto binary = bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
        // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than later.
        library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = "cannot open " + binary.getFullPathName() + ": " + juce::String (dlerror());
            return;
        }

        using EntryFn = bool (*) (void*);
        using FactoryFn = IPluginFactory* (*)();
        // ModuleEntry is optional; only one that exists and returns false is a failure.
        if (auto moduleEntry = (EntryFn) dlsym (library, "ModuleEntry"); moduleEntry != nullptr && ! moduleEntry (library))
        {
            error = "ModuleEntry failed";
            return;
        }

        auto getFactory = (FactoryFn) dlsym (library, "GetPluginFactory");
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
        {
            error = "no plug-in factory";
            return;
        }

        // Takes the first class in the audio-effect category and stops once a component has been
        // created.
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info;
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component);
        }

        TUID controllerId;
        // The chain stops at the first failing step, and the message does not say which one
        // failed.
        if (component == nullptr || component->initialize (&host) != kResultOk
            || component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) != kResultOk
            || controller == nullptr || controller->initialize (&host) != kResultOk)
        {
            error = "cannot create and initialise the component and its controller";
            return;
        }

        // Directly, not through proxies: JUCE's controller finds its processor this way.
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
        if (componentPoint == nullptr || controllerPoint == nullptr)
        {
            error = "no connection points";
            return;
        }

        // Connected in both directions, so each side can send messages to the other.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    // Torn down in reverse order: connections, connection points, controller, component, factory.
    // The library is closed last because all of these objects' code lives in it.
    ~LoadedPlugin()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (library != nullptr)
        {
            using ExitFn = bool (*)();
            if (auto moduleExit = (ExitFn) dlsym (library, "ModuleExit"))
                moduleExit();
            dlclose (library);
        }
    }
};

void setStep (const char* step)
{
    // Read by the error handler and by fail, so it must be set before each step begins.
    currentStep = step;
}
} // namespace

//==============================================================================
int runStrictEditorHost (const juce::File& bundle, const StrictEditorOptions& options)
{
    // Uses the display named by the DISPLAY environment variable.
    hostDisplay = XOpenDisplay (nullptr);
    if (hostDisplay == nullptr)
        return fail ("cannot open the X display " + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}));

    // Before the plug-in exists, as a GTK host's is.
    XSetErrorHandler (endOnAnyXError);

    // Checked once, before any window exists, and only reported in the summary.
    const auto windowManager = hasWindowManager();
    HostApplication host;
    HostFrame frame;
    // Declared outside the block so the summary can report how many cycles ran.
    int cycle = 1;

    {
        // The block makes the plug-in unload before the display is closed; an early return from
        // fail still runs its destructor.
        LoadedPlugin plugin (bundle, host);
        if (plugin.error.isNotEmpty())
            return fail (plugin.error);

        const auto screen = DefaultScreen (hostDisplay);
        const auto root = RootWindow (hostDisplay, screen);

        for (; cycle <= options.cycles; ++cycle)
        {
            currentCycle = cycle;
            setStep ("open");

            // A new view for each cycle, taken from the same controller.
            auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
            if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return fail ("the plug-in offers no X11 editor view");

            ViewRect size;
            view->getSize (&size);
            // The view's reported size, held to at least 1 pixel per side as in resizeView.
            const auto width = (unsigned) juce::jmax (1, size.getWidth()), height = (unsigned) juce::jmax (1, size.getHeight());

            frame.topLevel = XCreateSimpleWindow (hostDisplay, root, 0, 0, width, height, 0, BlackPixel (hostDisplay, screen), BlackPixel (hostDisplay, screen));
            XStoreName (hostDisplay, frame.topLevel, "wavelorn_host strict-editor");
            auto deleteWindow = XInternAtom (hostDisplay, "WM_DELETE_WINDOW", False);
            // With WM_DELETE_WINDOW listed, a window manager sends a close request instead of
            // closing the connection; the run loop ignores it.
            XSetWMProtocols (hostDisplay, frame.topLevel, &deleteWindow, 1);
            // The plug-in attaches to this inner window, which fills the top-level one; it is
            // mapped first so both appear together.
            frame.embedWindow = XCreateSimpleWindow (hostDisplay, frame.topLevel, 0, 0, width, height, 0, 0, 0);
            XMapWindow (hostDisplay, frame.embedWindow);
            XMapWindow (hostDisplay, frame.topLevel);
            // XSync makes any error from creating the windows arrive now, while the step is still
            // "open".
            XSync (hostDisplay, False);

            // Waits up to 3 s, serving the plug-in's loop, because with a window manager mapping
            // is asynchronous.
            for (auto end = nowMs() + 3000.0; ! isViewable (frame.embedWindow) && nowMs() < end;)
                frame.run (5);

            // The frame is set before attaching, so the plug-in can find the run loop during
            // attached.
            view->setFrame (&frame);
            if (view->attached ((void*) frame.embedWindow, kPlatformTypeX11EmbedWindowID) != kResultTrue)
                return fail ("the view refused the host's window");

            // The plug-in's window must be viewable before it can take the focus.
            ::Window pluginWindow = 0;
            // Polls for up to 3 s, running the loop 10 ms at a time so the plug-in's descriptors
            // and timers are served while its window appears.
            for (auto end = nowMs() + 3000.0; nowMs() < end && ! isViewable (pluginWindow);)
            {
                frame.run (10);
                pluginWindow = pluginWindowIn (frame.embedWindow);
            }
            if (! isViewable (pluginWindow))
                return fail ("the plug-in's window did not show in the host's window");

            // The open time is split around the focus change: openMs 1001 gives 500 ms before and
            // 501 ms after.
            frame.run (options.openMs / 2);

            setStep ("focus");
            // RevertToParent hands the focus to the embedding window if the plug-in's window
            // disappears.
            XSetInputFocus (hostDisplay, pluginWindow, RevertToParent, CurrentTime);
            XSync (hostDisplay, False);
            frame.run (options.openMs - options.openMs / 2);

            // Withdraw first unmaps the window and tells the plug-in it is removed while its
            // windows still exist. Destroy removes the windows first, which also destroys the
            // plug-in's child windows, and only then tells the plug-in.
            if (options.close == StrictEditorOptions::Close::withdraw)
            {
                setStep ("withdraw");
                XWithdrawWindow (hostDisplay, frame.topLevel, screen);
                XFlush (hostDisplay);
                frame.run (options.settleMs);

                setStep ("removed");
                view->removed();
                frame.run (options.settleMs);

                setStep ("destroy");
                XDestroyWindow (hostDisplay, frame.topLevel);
                XSync (hostDisplay, False);
                frame.run (options.settleMs);
            }
            else
            {
                setStep ("destroy");
                XDestroyWindow (hostDisplay, frame.topLevel);
                XSync (hostDisplay, False);
                frame.run (options.afterDestroyMs);

                setStep ("removed");
                view->removed();
            }

            // Cleared so that a later resizeView does not touch windows that no longer exist,
            // which would be an X error.
            frame.topLevel = frame.embedWindow = 0;

            setStep ("release");
            view->setFrame (nullptr);
            view->release();
            // Gives the plug-in time to finish closing before the next cycle or the final check.
            frame.run (options.settleMs);
        }

        // The loop leaves cycle one past the last run, e.g. 4 after 3 cycles, so it is stepped
        // back for the summary; zero cycles give 0.
        --cycle;

        // With every editor closed, the process's X error handler must be the host's again.
        setStep ("after");
        // XSetErrorHandler returns the handler it replaces, so installing ours again shows whether
        // anything else was in place, and puts ours back either way.
        const auto restored = XSetErrorHandler (endOnAnyXError) == endOnAnyXError;
        if (! restored)
            return fail ("the plug-in left an X error handler of its own installed after its last editor closed");

        setStep ("unload");
    }

    // Sends any pending requests, so that their errors come before the display is closed.
    XSync (hostDisplay, False);
    XCloseDisplay (hostDisplay);

    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("cycles", cycle);
    object->setProperty ("close", options.close == StrictEditorOptions::Close::withdraw ? "withdraw" : "destroy");
    object->setProperty ("windowManager", windowManager);
    // Always true here, as any other outcome has already returned through fail.
    object->setProperty ("handlerRestored", true);
    std::cout << juce::JSON::toString (juce::var (object.get()), false).toStdString() << std::endl;
    return 0;
}
