/*
 * Records every desktop call in order, and keeps each dialog it opens as a shared Pending record
 * until the test answers or closes it. open() pairs each record with a Handle that goes back to
 * the caller. Destroying the Handle marks the record dead, so answer() then skips it. A shared
 * counter keeps track of live Handles even after the fake is gone. The answer helpers pick the
 * oldest live record of the right kind, remove it and call its callback once. Construction
 * installs the fake as the process's platform services, and destruction removes it.
 */
#include "support/FakePlatformServices.h"

namespace wavelorn::test
{
// handleAlive turns false when the caller drops its Handle. open turns false once the dialog is
// answered or closed, and that is what the Handle reports through isOpen.
struct FakePlatformServices::Pending
{
    Kind kind;
    std::function<void (bool, const juce::File&)> answer;
    bool handleAlive = true;
    bool open = true;
};

struct FakePlatformServices::Handle final : verindal::PlatformServices::Dialog
{
    // Both pointers are shared. The Handle can outlive the record's removal from the fake's list,
    // and can also outlive the fake itself, and it still has a record to mark and a counter to
    // decrement.
    Handle (std::shared_ptr<Pending> p, std::shared_ptr<int> counter) : pending (std::move (p)), live (std::move (counter)) { ++*live; }
    ~Handle() override
    {
        pending->handleAlive = false;
        --*live;
    }

    bool isOpen() const override { return pending->open; }

    std::shared_ptr<Pending> pending;
    std::shared_ptr<int> live;
};

FakePlatformServices::FakePlatformServices()
{
    verindal::setPlatformServices (this);
}

FakePlatformServices::~FakePlatformServices()
{
    verindal::setPlatformServices (nullptr);
}

auto FakePlatformServices::callsOf (Kind kind) const -> std::vector<Call>
{
    std::vector<Call> result;
    for (const auto& call : recorded)
        if (call.kind == kind)
            result.push_back (call);
    return result;
}

// Only records still in the list are counted. Answered or closed dialogs were erased, so they drop
// out, and a record whose Handle died is skipped.
int FakePlatformServices::openDialogs() const
{
    int count = 0;
    for (const auto& p : pending)
        count += p->handleAlive ? 1 : 0;
    return count;
}

// Every dialog kind funnels through here. Its result callback is wrapped to one (ok, file)
// signature, so answer() can call any kind the same way.
verindal::PlatformServices::DialogHandle FakePlatformServices::open (Kind kind, std::function<void (bool, const juce::File&)> answerFn)
{
    auto p = std::make_shared<Pending>();
    p->kind = kind;
    p->answer = std::move (answerFn);
    pending.push_back (p);
    return std::make_unique<Handle> (p, liveHandles);
}

// Scans from the oldest record, so with two confirms open the first answerConfirm reaches the one
// opened first. p is a copy of the shared pointer, so the record stays alive through its callback
// although it was erased first. The loop returns right after, so the invalidated iterator is never
// used.
bool FakePlatformServices::answer (std::initializer_list<Kind> kinds, bool ok, const juce::File& file)
{
    for (auto it = pending.begin(); it != pending.end(); ++it)
    {
        auto p = *it;
        if (! p->handleAlive || std::find (kinds.begin(), kinds.end(), p->kind) == kinds.end())
            continue;

        pending.erase (it);
        p->open = false;
        if (p->answer != nullptr)
            p->answer (ok, file);
        return true;
    }
    return false;
}

verindal::PlatformServices::DialogHandle FakePlatformServices::confirm (const juce::String& title, const juce::String& message,
                                                                        std::function<void (bool ok)> onResult, juce::Component* over)
{
    // The message field is empty for file dialogs, and text holds the pattern or link, so a test
    // can read each argument back through calls().
    recorded.push_back ({ Kind::confirm, title, message, {}, {}, over });
    return open (Kind::confirm, [onResult] (bool ok, const juce::File&) { if (onResult) onResult (ok); });
}

verindal::PlatformServices::DialogHandle FakePlatformServices::alert (const juce::String& title, const juce::String& message,
                                                                      std::function<void()> onClosed, juce::Component* over)
{
    recorded.push_back ({ Kind::alert, title, message, {}, {}, over });
    return open (Kind::alert, [onClosed] (bool, const juce::File&) { if (onClosed) onClosed(); });
}

verindal::PlatformServices::DialogHandle FakePlatformServices::chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                                                                 const juce::String& pattern,
                                                                                 std::function<void (const juce::File&)> onResult,
                                                                                 juce::Component* over)
{
    recorded.push_back ({ Kind::chooseFileToSave, title, {}, pattern, initialFile, over });
    return open (Kind::chooseFileToSave, [onResult] (bool, const juce::File& f) { if (onResult) onResult (f); });
}

verindal::PlatformServices::DialogHandle FakePlatformServices::chooseFolder (const juce::String& title, const juce::File& initialFolder,
                                                                             std::function<void (const juce::File&)> onResult,
                                                                             juce::Component* over)
{
    recorded.push_back ({ Kind::chooseFolder, title, {}, {}, initialFolder, over });
    return open (Kind::chooseFolder, [onResult] (bool, const juce::File& f) { if (onResult) onResult (f); });
}

bool FakePlatformServices::openLink (const juce::String& url)
{
    recorded.push_back ({ Kind::openLink, {}, {}, url, {}, nullptr });
    // The link is recorded even when the call reports failure. It succeeds only when linksOpen is
    // set and isWebLink accepts the url.
    return linksOpen && isWebLink (url);
}

bool FakePlatformServices::revealFolder (const juce::File& folder)
{
    recorded.push_back ({ Kind::revealFolder, {}, {}, {}, folder, nullptr });
    return foldersOpen;
}

juce::Rectangle<int> FakePlatformServices::getUsableDisplayArea()
{
    recorded.push_back ({ Kind::usableArea, {}, {}, {}, {}, nullptr });
    return usableArea;
}

bool FakePlatformServices::answerConfirm (bool ok) { return answer ({ Kind::confirm }, ok, {}); }
bool FakePlatformServices::closeAlert() { return answer ({ Kind::alert }, true, {}); }

// Unlike answer(), this never calls the callback. The dialog simply stops being open, and its
// Handle's isOpen turns false.
bool FakePlatformServices::closeUnanswered()
{
    const auto open = std::find_if (pending.begin(), pending.end(), [] (const auto& p) { return p->handleAlive; });

    if (open == pending.end())
        return false;

    (*open)->open = false;
    pending.erase (open);
    return true;
}
// The file wrappers ignore the ok flag, so only the File reaches the callback. Passing File() is
// how a test cancels.
bool FakePlatformServices::answerFile (const juce::File& chosen) { return answer ({ Kind::chooseFileToSave, Kind::chooseFolder }, true, chosen); }
} // namespace wavelorn::test
