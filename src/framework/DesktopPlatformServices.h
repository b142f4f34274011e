#pragma once
#include <memory>
#include <vector>

#include "framework/PlatformServices.h"

namespace verindal
{
/**
    The desktop's services on JUCE: asynchronous alert windows, JUCE's own file and folder
    browser in a window of ours, and links and folders handed to the desktop's opener as an
    argument vector.

    Two JUCE paths are avoided on purpose. The native file dialog on Linux runs zenity, which
    changes the host process's working directory and never restores it. JUCE's own link and
    folder openers run "/bin/sh -c" with the text in double quotes, so a "$(...)" in a link or
    a folder name would run; here the opener gets the text as one argument and no shell runs.
*/
class DesktopPlatformServices : public PlatformServices
{
public:
    /** Starts a program from an argument vector (the program first); returns whether it
        started. Tests put a recording launcher here so no browser starts. */
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    /** With no launcher, "xdg-open" runs through juce::ChildProcess and is reaped. */
    explicit DesktopPlatformServices (Launcher launcher = {});
    ~DesktopPlatformServices() override;

    DialogHandle confirm (const juce::String& title, const juce::String& message,
                          std::function<void (bool ok)> onResult, juce::Component* over = nullptr) override;
    DialogHandle alert (const juce::String& title, const juce::String& message,
                        std::function<void()> onClosed = {}, juce::Component* over = nullptr) override;
    DialogHandle chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                   const juce::String& pattern,
                                   std::function<void (const juce::File&)> onResult, juce::Component* over = nullptr) override;
    DialogHandle chooseFolder (const juce::String& title, const juce::File& initialFolder,
                               std::function<void (const juce::File&)> onResult, juce::Component* over = nullptr) override;
    bool openLink (const juce::String& url) override;
    bool revealFolder (const juce::File& folder) override;
    juce::Rectangle<int> getUsableDisplayArea() override;

    /** How many open dialogs follow a component now (each asks the window system ten times
        a second until it is answered or closed). */
    static int boxesFollowing();

    /** The program that opens links and folders. */
    static constexpr const char* opener = "xdg-open";

private:
    class ChildReaper;

    bool launch (const juce::StringArray& arguments);

    Launcher launcher;
    std::unique_ptr<ChildReaper> reaper;
};
} // namespace verindal
