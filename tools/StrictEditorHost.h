#pragma once
#include <juce_core/juce_core.h>

/**
    A host as strict about X errors as a GTK one: its handler, installed before the bundle is
    loaded, ends the process with status 1 on any X error, on any connection, as GDK's does.
    It embeds the plug-in's view as GTK hosts do (a top-level window with a child window, the
    view attached to the child), gives the plug-in's window the input focus and closes the
    window again, in cycles, while its own run loop serves the plug-in's file descriptors
    and timers.

    It uses Xlib and the VST3 interfaces directly, not JUCE's hosting, so nothing of the
    harness's own JUCE talks to the X server meanwhile.
*/
struct StrictEditorOptions
{
    enum class Close
    {
        /** Unmap the host window, then removed(), then destroy the window: the polite order. */
        withdraw,
        /** Destroy the host window with the view attached, then removed() after `afterDestroyMs`. */
        destroy
    };

    Close close = Close::withdraw;
    int cycles = 50;
    int openMs = 200;       // the editor open, with focus for the latter part of it
    int afterDestroyMs = 300;
    int settleMs = 30;      // the host's main loop between the steps of a close
};

/** Runs the cycles and prints one JSON object; 0 when the host survived them all and every
    X error handler the plug-in installed is gone again. A fatal X error prints its JSON
    (error, request, connection, cycle, step) and ends the process with status 1. */
int runStrictEditorHost (const juce::File& bundle, const StrictEditorOptions& options);
