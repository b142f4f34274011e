#pragma once
#include <functional>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

namespace verindal
{
/**
    What the plug-in asks of the desktop: dialogs, links, folders and the display's size.
    Everything goes through here so that tests can put a recording fake in its place and no
    modal loop ever runs inside a host's message thread: every dialog answers through a
    callback on the message thread.

    A dialog returns a handle that its caller keeps while the dialog is open; destroying
    the handle closes the dialog, and its callback is then never called. Once the callback
    has been called the dialog is gone and the handle holds nothing: its owner may destroy
    it, even from within the callback.
*/
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;

    /** An open dialog; destroy it to dismiss the dialog without an answer. */
    struct Dialog
    {
        virtual ~Dialog() = default;
        /** False once the dialog was answered or closed unanswered (its window gone): the
            handle is then an empty shell. */
        virtual bool isOpen() const = 0;
    };
    using DialogHandle = std::unique_ptr<Dialog>;

    /** An OK/Cancel question; the callback gets true for OK. The box is centred over the
        component it concerns (a plug-in's window: the host may have it anywhere), or over
        the screen without one. */
    virtual DialogHandle confirm (const juce::String& title, const juce::String& message,
                                  std::function<void (bool ok)> onResult, juce::Component* over = nullptr) = 0;

    /** A message with one OK button (failures the user must know about), placed as confirm's. */
    virtual DialogHandle alert (const juce::String& title, const juce::String& message,
                                std::function<void()> onClosed = {}, juce::Component* over = nullptr) = 0;

    /** A save dialog starting at a file; the callback gets the chosen file, or File()
        when cancelled. The pattern is a wildcard such as "*.vrp". Placed as confirm's. */
    virtual DialogHandle chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                           const juce::String& pattern,
                                           std::function<void (const juce::File&)> onResult,
                                           juce::Component* over = nullptr) = 0;

    /** A folder chooser; the callback gets the folder, or File() when cancelled. Placed as
        confirm's. */
    virtual DialogHandle chooseFolder (const juce::String& title, const juce::File& initialFolder,
                                       std::function<void (const juce::File&)> onResult,
                                       juce::Component* over = nullptr) = 0;

    /** Opens a web link in the default browser. Only a well-formed http(s) address is
        opened (isWebLink); returns whether it was handed to the desktop. */
    virtual bool openLink (const juce::String& url) = 0;

    /** Shows a folder in the desktop's file manager; returns whether it was handed over. */
    virtual bool revealFolder (const juce::File& folder) = 0;

    /** The primary display's usable area in logical pixels; empty when there is none. */
    virtual juce::Rectangle<int> getUsableDisplayArea() = 0;

    /** True when the text is a well-formed absolute http or https address with a host and
        nothing a shell or a desktop launcher could read as more than one argument. */
    static bool isWebLink (const juce::String& url);
};

/** The process's services: the desktop's, unless a test put its own in place. */
PlatformServices& platformServices();

/** Puts services in place for this process (tests); nullptr brings back the desktop's.
    The caller keeps ownership and must outlive its use. */
void setPlatformServices (PlatformServices* services);
} // namespace verindal
