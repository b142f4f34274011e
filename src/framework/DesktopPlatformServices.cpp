#include "framework/DesktopPlatformServices.h"
#include "framework/OnScreen.h"

#include <limits>
#include <optional>

namespace verindal
{
namespace
{
/** Boxes whose follower asks the window system now (boxesFollowing). */
int followingBoxes = 0;

/** The colours of a component's menus: a box over it wears them, so it reads as part of the
    window it comes from. */
struct MenuColours
{
    juce::Colour background, text, highlight, highlightedText;
};

MenuColours menuColoursOf (const juce::Component& component)
{
    auto& look = component.getLookAndFeel();
    return { look.findColour (juce::PopupMenu::backgroundColourId).withAlpha (1.0f),
             look.findColour (juce::PopupMenu::textColourId),
             look.findColour (juce::PopupMenu::highlightedBackgroundColourId),
             look.findColour (juce::PopupMenu::highlightedTextColourId) };
}

void dressAlert (juce::AlertWindow& window, const MenuColours& colours)
{
    window.setColour (juce::AlertWindow::backgroundColourId, colours.background);
    window.setColour (juce::AlertWindow::textColourId, colours.text);
    window.setColour (juce::AlertWindow::outlineColourId, colours.text.withAlpha (0.5f));

    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setColour (juce::TextButton::buttonColourId, colours.background.brighter (0.15f));
            button->setColour (juce::TextButton::textColourOffId, colours.text);
            button->setColour (juce::ComboBox::outlineColourId, colours.text.withAlpha (0.5f));
        }
    }

    // The text was laid out in the framework's colour before.
    window.sendLookAndFeelChange();
}

/** The same colours as a scheme for every part of a file browser (list, path box, name box,
    buttons, scroll bars). */
juce::LookAndFeel_V4::ColourScheme schemeOf (const MenuColours& colours)
{
    const auto widget = colours.background.brighter (0.15f);
    return { colours.background, widget, colours.background, colours.text.withAlpha (0.5f), colours.text,
             colours.highlight.withAlpha (0.6f), colours.highlightedText, colours.highlight, colours.text };
}

/** A file browser's look in those colours, its window outlined as a box is. */
class ChooserLook final : public juce::LookAndFeel_V4
{
public:
    explicit ChooserLook (const MenuColours& menuColours) : juce::LookAndFeel_V4 (schemeOf (menuColours)) {}

    /** The browser's overwrite question is made here: as a box over a window, it has no large
        corner icon. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associated) override
    {
        return juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3,
                                                        juce::MessageBoxIconType::NoIcon, numButtons, associated);
    }

    void drawResizableWindowBorder (juce::Graphics& g, int width, int height, const juce::BorderSize<int>&, juce::ResizableWindow&) override
    {
        g.setColour (getCurrentColourScheme().getUIColour (ColourScheme::UIColour::outline));
        g.drawRect (0, 0, width, height);
    }
};

/** Keeps a top-level box with the component it concerns: centred over where the component
    really is (within its screen), a dialog of the window the component lies in, moved with
    it, and told once the component has left the screen. It asks the window system ten times
    a second, so it lives only while its box is open. */
class BoxFollower final : private juce::Timer
{
public:
    BoxFollower (juce::Component& boxToPlace, juce::Component& overComponent, std::function<void()> whenGone)
        : box (&boxToPlace), over (&overComponent), onGone (std::move (whenGone))
    {
        follow();
        // Before its box is shown where it can be, so the window manager takes it for a dialog
        // from the start.
        makeDialogOf (boxToPlace, overComponent);
        startTimer (intervalMs);
        ++followingBoxes;
    }

    ~BoxFollower() override { stop(); }

private:
    static constexpr int intervalMs = 100;

    void stop()
    {
        if (! isTimerRunning())
            return;

        stopTimer();
        --followingBoxes;
    }

    void timerCallback() override
    {
        if (box == nullptr)
        {
            stop();
            return;
        }

        if (over == nullptr || ! isOnScreen (*over))
        {
            stop();
            // A copy: the call may destroy this follower.
            const auto gone = onGone;
            gone();
            return;
        }

        follow();
    }

    void follow()
    {
        const auto bounds = screenBoundsOf (*over);

        // Placed again only when the component moved: a box the user dragged stays put.
        if (bounds.getCentre() == placedCentre)
            return;

        placedCentre = bounds.getCentre();
        const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);
        auto placed = box->getBounds().withCentre (placedCentre);

        if (screen != nullptr)
            placed = placed.constrainedWithin (screen->userArea.reduced (12));

        box->setBounds (placed);
    }

    juce::Component::SafePointer<juce::Component> box, over;
    std::function<void()> onGone;
    juce::Point<int> placedCentre { std::numeric_limits<int>::min(), 0 };
};

/** A modal (asynchronous) dialog window owned by its handle. JUCE's modal manager calls back
    after the handle may have gone, so the answer reaches the caller only through a flag the
    handle clears when it goes.

    A box over a component stays with it (BoxFollower); once the component leaves the screen
    (the host closes, hides or minimises the plug-in's window) it is closed unanswered and
    destroyed, as with a destroyed handle, so no window manager can bring it back without its
    answer. Answered, its window is destroyed at once and stops following; the handle is then
    an empty shell its owner may drop, even from within the answer. */
class BoxDialog : public PlatformServices::Dialog
{
public:
    ~BoxDialog() override { close(); }

    bool isOpen() const override { return window != nullptr; }

protected:
    /** Shows the window modally; onAnswer gets JUCE's modal result once the window is gone. */
    void open (std::unique_ptr<juce::Component> box, juce::Component* over, std::function<void (int result)> onAnswer)
    {
        window = std::move (box);

        if (over != nullptr)
            followers.push_back (std::make_unique<BoxFollower> (*window, *over, [this] { close(); }));

        window->enterModalState (true, juce::ModalCallbackFunction::create (
            [this, alive = std::weak_ptr<bool> (alive), under = juce::Component::SafePointer<juce::Component> (over),
             onAnswer = std::move (onAnswer)] (int result)
            {
                if (alive.lock() == nullptr)
                    return;

                // JUCE has let go of the window: destroying it here is safe.
                close();

                // Without a compositor the window below may wait for its next event to show
                // again where the box was.
                if (under != nullptr)
                    under->getTopLevelComponent()->repaint();

                if (onAnswer != nullptr)
                    onAnswer (result);
            }), false);
    }

    /** A box that JUCE opened over this one (and owns) becomes its dialog: placed over it,
        following it, and closed with it. */
    void adopt (juce::Component& nested)
    {
        nestedBoxes.push_back (&nested);
        followers.push_back (std::make_unique<BoxFollower> (nested, *window, [box = juce::Component::SafePointer<juce::Component> (&nested)]
        {
            if (box != nullptr)
                box->exitModalState (0);
        }));
    }

    /** Closes the window unanswered, with any box it opened, and destroys it. */
    void close()
    {
        alive.reset();
        followers.clear();

        for (auto& nested : nestedBoxes)
            if (nested != nullptr)
                nested->exitModalState (0);  // JUCE deletes them

        nestedBoxes.clear();

        if (window != nullptr)
        {
            window->exitModalState (0);
            window.reset();
        }
    }

    std::unique_ptr<juce::Component> window;

private:
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::vector<std::unique_ptr<BoxFollower>> followers;
    std::vector<juce::Component::SafePointer<juce::Component>> nestedBoxes;
};

/** An OK or OK/Cancel box. OK answers 1, Cancel 0. */
class AlertDialog final : public BoxDialog
{
public:
    AlertDialog (const juce::String& title, const juce::String& message,
                 juce::MessageBoxIconType icon, bool withCancel, juce::Component* over,
                 std::function<void (int buttonResult)> onResult)
    {
        // The look-and-feel lays the window out as JUCE's own asynchronous boxes do. The
        // component is not JUCE's associated one: JUCE would draw the box at that
        // component's scale (a small panel's, too small to read) and place it by JUCE's own
        // idea of where the component is. A box over a window has no large corner icon.
        std::unique_ptr<juce::AlertWindow> box (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
            title, message, TRANS ("OK"), withCancel ? TRANS ("Cancel") : juce::String(), {},
            over != nullptr ? juce::MessageBoxIconType::NoIcon : icon, withCancel ? 2 : 1, nullptr));

        if (over != nullptr)
            dressAlert (*box, menuColoursOf (*over));

        open (std::move (box), over, std::move (onResult));
    }
};

/** JUCE's own file browser in a window of ours (never the native dialog, see the class
    comment), so that it can stay with the window it concerns as a box does. Its own boxes
    (the overwrite question, a new folder's name) become its dialogs. */
class ChooserDialog final : public BoxDialog
{
public:
    ChooserDialog (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                   int flags, juce::Component* over, std::function<void (const juce::File&)> onResult)
        : filter ((flags & juce::FileBrowserComponent::canSelectFiles) != 0 ? pattern : juce::String(),
                  (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
          browser (flags, initial, &filter, nullptr)
    {
        const auto warn = (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0;
        const auto colours = over != nullptr ? std::optional<MenuColours> (menuColoursOf (*over)) : std::nullopt;
        const auto background = colours ? colours->background : browser.findColour (juce::AlertWindow::backgroundColourId);
        auto box = std::make_unique<juce::FileChooserDialogBox> (title, juce::String(), browser, warn, background, nullptr);

        if (colours)
        {
            look = std::make_unique<ChooserLook> (*colours);
            box->setLookAndFeel (look.get());
        }

        // JUCE's size for it; a box over a component is then placed over that.
        box->centreWithDefaultSize (nullptr);

        adoptWhatButtonsOpen (*box, colours);

        open (std::move (box), over, [this, onResult = std::move (onResult)] (int result)
        {
            const auto chosen = result != 0 && browser.getNumSelectedFiles() > 0 ? browser.getSelectedFile (0) : juce::File();

            if (onResult != nullptr)
                onResult (chosen);
        });
    }

    ~ChooserDialog() override
    {
        // The window holds the browser and the look.
        close();
    }

private:
    /** The box's buttons open JUCE's boxes (asynchronous, and the new one is then the front
        modal component): each becomes this one's dialog, in its colours. */
    void adoptWhatButtonsOpen (juce::FileChooserDialogBox& box, const std::optional<MenuColours>& colours)
    {
        auto* content = box.getContentComponent();

        for (auto* child : content != nullptr ? content->getChildren() : juce::Array<juce::Component*>())
        {
            auto* button = dynamic_cast<juce::TextButton*> (child);

            if (button == nullptr || button->onClick == nullptr)
                continue;

            button->onClick = [this, colours, click = button->onClick]
            {
                auto* before = juce::Component::getCurrentlyModalComponent();
                click();
                auto* opened = juce::Component::getCurrentlyModalComponent();

                if (opened == nullptr || opened == before || opened == window.get())
                    return;

                if (auto* alert = dynamic_cast<juce::AlertWindow*> (opened); alert != nullptr && colours)
                    dressAlert (*alert, *colours);

                adopt (*opened);
            };
        }
    }

    std::unique_ptr<ChooserLook> look;
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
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
                                                                          std::function<void (const juce::File&)> onResult,
                                                                          juce::Component* over)
{
    return std::make_unique<ChooserDialog> (title, initialFile, pattern,
                                            juce::FileBrowserComponent::saveMode
                                                | juce::FileBrowserComponent::canSelectFiles
                                                | juce::FileBrowserComponent::warnAboutOverwriting,
                                            over, std::move (onResult));
}

PlatformServices::DialogHandle DesktopPlatformServices::chooseFolder (const juce::String& title, const juce::File& initialFolder,
                                                                      std::function<void (const juce::File&)> onResult,
                                                                      juce::Component* over)
{
    return std::make_unique<ChooserDialog> (title, initialFolder, juce::String(),
                                            juce::FileBrowserComponent::openMode
                                                | juce::FileBrowserComponent::canSelectDirectories,
                                            over, std::move (onResult));
}

int DesktopPlatformServices::boxesFollowing()
{
    return followingBoxes;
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
