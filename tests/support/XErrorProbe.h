#pragma once

namespace wavelorn::test
{
/**
    The X side of the error-handler tests, kept out of the tests' own files (Xlib's macros
    clash with JUCE's names): a connection of the host's own beside the plug-in's (JUCE's),
    a window id that no longer exists, so that a request about it fails with BadWindow on
    either connection, and handlers that count what reaches them. It installs the host's
    handler in place of the one it finds and puts that one back when it goes.
*/
class XErrorProbe
{
public:
    XErrorProbe();
    ~XErrorProbe();

    XErrorProbe (const XErrorProbe&) = delete;
    XErrorProbe& operator= (const XErrorProbe&) = delete;

    /** False without an X display. */
    bool isAvailable() const;

    /** One failing request on the connection, answered before this returns. */
    void failOnPluginConnection();
    void failOnHostConnection();

    /** Errors that reached the host's handler, and whether the last came from its own connection. */
    int hostErrors() const;
    bool lastHostErrorWasOnHostConnection() const;

    /** Whether the process's X error handler is the host's now. */
    bool hostHandlerIsInstalled() const;

    /** Another party installs a handler of its own, which passes errors on to the one it
        replaced, and later puts that one back. */
    void installLaterHandler();
    void removeLaterHandler();
    bool laterHandlerIsInstalled() const;
    int laterErrors() const;

    /** The process's X error handler now, to compare. */
    void* currentHandler() const;
};
} // namespace wavelorn::test
