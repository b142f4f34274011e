#pragma once

namespace juce
{
class Component;
}

namespace verindal
{
/**
    Keeps the X errors of the plug-in's own X connection away from the host.

    Inside a plug-in JUCE installs no X error handler, so an error on its connection (a
    request about a window the host has just destroyed: a focus change looking up the
    window's parents, a repaint, a property read) goes to the process's handler, which is
    the host's; GTK's ends the process. While a guard stands, one process-wide handler
    drops the errors of the plug-in's connection and passes every other error to the
    handler it replaced, so the host's own connections are handled exactly as before.

    The handler is installed once per process, when the first guard is taken, however many
    editors and instances there are. When the last one goes, the plug-in's connection is
    synced first (errors for requests already sent arrive while the guard still stands),
    and the replaced handler comes back only if ours is still the installed one: a host or
    another plug-in that installed its own since keeps it, and ours stays beneath as a plain
    pass-through; the library then stays loaded for the rest of the process, since nothing
    can take ours out from beneath theirs. The library's unloading also puts the replaced
    handler back if ours is installed, so the host never calls into an unloaded library.

    The editor takes one for its whole life as its first base (constructed before and
    destroyed after everything of the editor that talks to X), and hands one to the
    component that owns its native window (`holdUntilDeleted`): the host's wrapper deletes
    the editor before its window, and a host may destroy that window before either.

    On other platforms this does nothing.
*/
class PluginXErrorGuard
{
public:
    PluginXErrorGuard();
    ~PluginXErrorGuard();

    PluginXErrorGuard (const PluginXErrorGuard&) = delete;
    PluginXErrorGuard& operator= (const PluginXErrorGuard&) = delete;

    /** Takes one more guard that lasts until `component` is deleted, past its native window's
        end (JUCE removes a component's window in its base destructor, before its own
        members go). Taken again for the same component, it replaces the earlier one. */
    static void holdUntilDeleted (juce::Component& component);

    /** Keeps the plug-in's library loaded for the rest of the process, once, when the last
        guard goes with ours beneath another handler. Tests put in their own to see when. */
    static void (*keepLibraryLoaded)();
};
} // namespace verindal
