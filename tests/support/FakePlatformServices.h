#pragma once
#include <memory>
#include <vector>

#include "framework/PlatformServices.h"

namespace wavelorn::test
{
/**
    A recording stand-in for the desktop: every call is kept in order, dialogs stay open until
    the test answers them, and nothing reaches the real desktop. Constructing one puts it in
    place for the process; destroying it brings back the desktop's.
*/
class FakePlatformServices final : public verindal::PlatformServices
{
public:
    enum class Kind { confirm, alert, chooseFileToSave, chooseFolder, openLink, revealFolder, usableArea };

    struct Call
    {
        Kind kind;
        juce::String title, message, text;  // text: the link or the pattern
        juce::File file;                    // the initial file or folder, the folder revealed
        const juce::Component* over = nullptr;  // what a box or chooser is centred over
    };

    FakePlatformServices();
    ~FakePlatformServices() override;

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

    /** Every call so far, oldest first. */
    const std::vector<Call>& calls() const noexcept { return recorded; }
    /** The calls of one kind. */
    std::vector<Call> callsOf (Kind kind) const;
    void clear() { recorded.clear(); }

    /** Dialogs whose handle is alive and that have not been answered. */
    int openDialogs() const;
    /** Handles alive, answered or not: what their owners still keep. */
    int handlesAlive() const { return *liveHandles; }

    /** Answer the oldest open dialog of that kind; false when there is none. A dialog whose
        handle was destroyed is gone and never answers. */
    bool answerConfirm (bool ok);
    bool closeAlert();
    /** Closes the oldest open dialog without an answer, as the desktop's do once the window
        they sit over leaves the screen; false when there is none. */
    bool closeUnanswered();
    bool answerFile (const juce::File& chosen);  // a save or folder dialog; File() = cancel

    /** What the seam answers for links, folders and the display. */
    bool linksOpen = true;
    bool foldersOpen = true;
    juce::Rectangle<int> usableArea { 0, 0, 1920, 1080 };

private:
    struct Pending;
    struct Handle;

    DialogHandle open (Kind kind, std::function<void (bool, const juce::File&)> answer);
    bool answer (std::initializer_list<Kind> kinds, bool ok, const juce::File& file);

    std::vector<Call> recorded;
    std::vector<std::shared_ptr<Pending>> pending;
    // Shared with the handles, which may outlive this.
    std::shared_ptr<int> liveHandles = std::make_shared<int> (0);
};
} // namespace wavelorn::test
