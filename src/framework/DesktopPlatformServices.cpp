#include "framework/DesktopPlatformServices.h"
#include "framework/OnScreen.h"

#include <limits>

namespace verindal
{
namespace
{
/** An alert window owned by its handle. The window's modal callback can outlive the handle
    inside JUCE's modal manager, so it reaches the caller's callback only through a flag the
    handle clears when it goes.

    A box over a component stays with it: it opens centred over where the component really
    is, follows it when the host moves its window, stays above it as its window's dialog, and
    once the component leaves the screen (the host closes, hides or minimises the plug-in's
    window) it is closed unanswered and destroyed, as with a destroyed handle, so no window
    manager can bring it back without its answer. */
class AlertDialog final : public PlatformServices::Dialog,
                          private juce::Timer
{
public:
    AlertDialog (const juce::String& title, const juce::String& message,
                 juce::MessageBoxIconType icon, bool withCancel, juce::Component* over,
                 std::function<void (int buttonResult)> onResult)
        : overComponent (over)
    {
        // The look-and-feel lays the window out as JUCE's own asynchronous boxes do:
        // OK answers 1, Cancel 0. The window stays on top when the host keeps its windows there.
        // The component is not JUCE's associated one: JUCE would draw the box at that
        // component's scale (a small panel's, too small to read) and place it by JUCE's own
        // idea of where the component is.
        window.reset (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
            title, message, TRANS ("OK"), withCancel ? TRANS ("Cancel") : juce::String(), {},
            over != nullptr ? juce::MessageBoxIconType::NoIcon : icon, withCancel ? 2 : 1, nullptr));

        if (over != nullptr)
        {
            takeColoursOf (*over);
            followOver();
        }

        window->enterModalState (true, juce::ModalCallbackFunction::create (
            [alive = std::weak_ptr<bool> (alive), shown = juce::Component::SafePointer<juce::Component> (window.get()),
             under = juce::Component::SafePointer<juce::Component> (over), onResult = std::move (onResult)] (int result)
            {
                if (alive.lock() == nullptr)
                    return;
                if (shown != nullptr)
                    shown->setVisible (false);

                // Without a compositor the window below may wait for its next event to show
                // again where the box was.
                if (under != nullptr)
                    under->getTopLevelComponent()->repaint();

                if (onResult != nullptr)
                    onResult (result);
            }), false);

        if (over != nullptr)
        {
            makeDialogOf (*window, *over);
            startTimer (followIntervalMs);
        }
    }

    ~AlertDialog() override
    {
        stopTimer();
        alive.reset();
        if (window != nullptr)
            window->exitModalState (0);
    }

private:
    static constexpr int followIntervalMs = 100;

    /** A box over a component wears the colours of that component's menus, without the
        framework's large corner icon, so it reads as part of the window it comes from. */
    void takeColoursOf (const juce::Component& component)
    {
        auto& look = component.getLookAndFeel();
        const auto background = look.findColour (juce::PopupMenu::backgroundColourId).withAlpha (1.0f);
        const auto text = look.findColour (juce::PopupMenu::textColourId);

        window->setColour (juce::AlertWindow::backgroundColourId, background);
        window->setColour (juce::AlertWindow::textColourId, text);
        window->setColour (juce::AlertWindow::outlineColourId, text.withAlpha (0.5f));

        for (auto* child : window->getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                button->setColour (juce::TextButton::buttonColourId, background.brighter (0.15f));
                button->setColour (juce::TextButton::textColourOffId, text);
                button->setColour (juce::ComboBox::outlineColourId, text.withAlpha (0.5f));
            }
        }

        // The text was laid out in the framework's colour before.
        window->sendLookAndFeelChange();
    }

    void timerCallback() override
    {
        if (overComponent == nullptr || ! isOnScreen (*overComponent))
        {
            // Destroyed, not hidden: a window manager that minimised it with its owner would
            // show a hidden one again on restoring, a box no click reaches.
            stopTimer();
            alive.reset();
            window->exitModalState (0);
            window.reset();
            return;
        }

        followOver();
    }

    /** Centred over where the component really is, within the screen it is on. */
    void followOver()
    {
        const auto over = screenBoundsOf (*overComponent);

        if (over.getCentre() == placedCentre)
            return;

        placedCentre = over.getCentre();
        const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (over);
        auto bounds = window->getBounds().withCentre (placedCentre);

        if (screen != nullptr)
            bounds = bounds.constrainedWithin (screen->userArea.reduced (12));

        window->setBounds (bounds);
    }

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    juce::Component::SafePointer<juce::Component> overComponent;
    juce::Point<int> placedCentre { std::numeric_limits<int>::min(), 0 };
    std::unique_ptr<juce::AlertWindow> window;
};

/** A JUCE file chooser (never the native one) owned by its handle. */
class ChooserDialog final : public PlatformServices::Dialog
{
public:
    ChooserDialog (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                   int flags, std::function<void (const juce::File&)> onResult)
        : chooser (std::make_unique<juce::FileChooser> (title, initial, pattern, false))
    {
        chooser->launchAsync (flags,
            [alive = std::weak_ptr<bool> (alive), onResult = std::move (onResult)] (const juce::FileChooser& fc)
            {
                if (alive.lock() != nullptr && onResult != nullptr)
                    onResult (fc.getResult());
            });
    }

    ~ChooserDialog() override
    {
        alive.reset();
        chooser.reset();
    }

private:
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

/** Keeps started openers until they end, so none is left as a zombie of the host. */
class DesktopPlatformServices::ChildReaper final : private juce::Timer
{
public:
    ~ChildReaper() override
    {
        stopTimer();
        reap();
    }

    bool start (const juce::StringArray& arguments)
    {
        auto child = std::make_unique<juce::ChildProcess>();
        if (! child->start (arguments, 0))
            return false;

        children.push_back (std::move (child));
        if (! isTimerRunning())
            startTimer (500);
        return true;
    }

private:
    void reap()
    {
        // isRunning waits for an ended child without blocking.
        children.erase (std::remove_if (children.begin(), children.end(),
                                        [] (const auto& child) { return ! child->isRunning(); }),
                        children.end());
    }

    void timerCallback() override
    {
        reap();
        if (children.empty())
            stopTimer();
    }

    std::vector<std::unique_ptr<juce::ChildProcess>> children;
};

DesktopPlatformServices::DesktopPlatformServices (Launcher launcherToUse)
    : launcher (std::move (launcherToUse)),
      reaper (std::make_unique<ChildReaper>())
{
}

DesktopPlatformServices::~DesktopPlatformServices() = default;

PlatformServices::DialogHandle DesktopPlatformServices::confirm (const juce::String& title, const juce::String& message,
                                                                 std::function<void (bool ok)> onResult, juce::Component* over)
{
    return std::make_unique<AlertDialog> (title, message, juce::MessageBoxIconType::QuestionIcon, true, over,
        [onResult = std::move (onResult)] (int result)
        {
            if (onResult != nullptr)
                onResult (result == 1);
        });
}

PlatformServices::DialogHandle DesktopPlatformServices::alert (const juce::String& title, const juce::String& message,
                                                               std::function<void()> onClosed, juce::Component* over)
{
    return std::make_unique<AlertDialog> (title, message, juce::MessageBoxIconType::WarningIcon, false, over,
        [onClosed = std::move (onClosed)] (int)
        {
            if (onClosed != nullptr)
                onClosed();
        });
}

PlatformServices::DialogHandle DesktopPlatformServices::chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                                                          const juce::String& pattern,
                                                                          std::function<void (const juce::File&)> onResult)
{
    return std::make_unique<ChooserDialog> (title, initialFile, pattern,
                                            juce::FileBrowserComponent::saveMode
                                                | juce::FileBrowserComponent::canSelectFiles
                                                | juce::FileBrowserComponent::warnAboutOverwriting,
                                            std::move (onResult));
}

PlatformServices::DialogHandle DesktopPlatformServices::chooseFolder (const juce::String& title, const juce::File& initialFolder,
                                                                      std::function<void (const juce::File&)> onResult)
{
    return std::make_unique<ChooserDialog> (title, initialFolder, juce::String(),
                                            juce::FileBrowserComponent::openMode
                                                | juce::FileBrowserComponent::canSelectDirectories,
                                            std::move (onResult));
}

bool DesktopPlatformServices::openLink (const juce::String& url)
{
    if (! isWebLink (url))
        return false;

    return launch ({ opener, url });
}

bool DesktopPlatformServices::revealFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    return launch ({ opener, folder.getFullPathName() });
}

juce::Rectangle<int> DesktopPlatformServices::getUsableDisplayArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;

    return {};
}

bool DesktopPlatformServices::launch (const juce::StringArray& arguments)
{
    if (launcher != nullptr)
        return launcher (arguments);

    return reaper->start (arguments);
}
} // namespace verindal
