#include <gtest/gtest.h>

#include "framework/DesktopPlatformServices.h"
#include "framework/OnScreen.h"
#include "support/Display.h"
#include "support/FakePlatformServices.h"
#include "support/MessageLoop.h"
#include "support/NativeWindows.h"

namespace
{
using verindal::DesktopPlatformServices;
using verindal::PlatformServices;

struct LinkCase
{
    const char* url;
    bool opens;
};

// Links reach us from our own build settings and from the news service: anything a shell
// or the desktop's launcher could read as more than one plain address must be refused.
constexpr LinkCase linkCases[] {
    { "https://www.verindal.invalid/", true },
    { "http://verindal.invalid", true },
    { "HTTPS://Verindal.invalid/manual?lang=en&page=2#top", true },
    { "https://verindal.invalid:8443/a%20b/c-d_e.f~g", true },
    { "https://[::1]:8080/", true },
    { "", false },
    { "verindal.invalid", false },
    { "file:///etc/passwd", false },
    { "javascript:alert(1)", false },
    { "ftp://verindal.invalid/", false },
    { "mailto:support@verindal.invalid", false },
    { "https://", false },
    { "https:///path", false },
    { "https://-option.invalid/", false },
    { "https://verindal.invalid/$(touch /tmp/pwned)", false },
    { "https://verindal.invalid/`id`", false },
    { "https://verindal.invalid/\"; rm -rf ~; \"", false },
    { "https://verindal.invalid/'quoted'", false },
    { "https://verindal.invalid/a;b", false },
    { "https://verindal.invalid/a|b", false },
    { "https://verindal.invalid/a b", false },
    { "https://verindal.invalid/a\nb", false },
    { " https://verindal.invalid/", false },
    { "https://verindal.invalid/%zz", false },
    { "https://verindal.invalid/\\x", false },
    { "https://verindal.invalid/<script>", false },
};

struct RecordingLauncher
{
    std::vector<juce::StringArray> launches;
    DesktopPlatformServices::Launcher get()
    {
        return [this] (const juce::StringArray& arguments)
        {
            launches.push_back (arguments);
            return true;
        };
    }
};

TEST (PlatformServicesTest, LinksOpenOnlyAsOnePlainWebAddressArgument)
{
    for (const auto& c : linkCases)
    {
        SCOPED_TRACE (c.url);
        RecordingLauncher launcher;
        DesktopPlatformServices services (launcher.get());

        EXPECT_EQ (PlatformServices::isWebLink (c.url), c.opens);
        EXPECT_EQ (services.openLink (c.url), c.opens);

        if (c.opens)
        {
            ASSERT_EQ (launcher.launches.size(), 1u);
            EXPECT_EQ (launcher.launches[0], juce::StringArray ("xdg-open", c.url));
        }
        else
        {
            EXPECT_TRUE (launcher.launches.empty());
        }
    }
}

TEST (PlatformServicesTest, FoldersAreRevealedAsOneArgumentWhateverTheirName)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reveal-test");
    const auto folder = base.getChildFile ("presets $(touch pwned) `id` \"q\"");
    ASSERT_TRUE (folder.createDirectory());

    RecordingLauncher launcher;
    DesktopPlatformServices services (launcher.get());

    EXPECT_TRUE (services.revealFolder (folder));
    EXPECT_FALSE (services.revealFolder (base.getChildFile ("missing")));
    ASSERT_EQ (launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launches[0], juce::StringArray ("xdg-open", folder.getFullPathName()));

    base.deleteRecursively();
}

TEST (PlatformServicesTest, ServicesInPlaceReplaceTheDesktopUntilTheyGo)
{
    auto* desktop = &verindal::platformServices();
    {
        wavelorn::test::FakePlatformServices fake;
        EXPECT_EQ (&verindal::platformServices(), &fake);

        bool answered = false;
        auto kept = verindal::platformServices().confirm ("Delete", "Delete?", [&] (bool ok) { answered = ok; });
        auto dropped = verindal::platformServices().confirm ("Reset", "Reset?", [] (bool) { FAIL() << "a dismissed dialog answered"; });
        dropped.reset();

        EXPECT_EQ (fake.openDialogs(), 1);
        EXPECT_TRUE (fake.answerConfirm (true));
        EXPECT_TRUE (answered);
        EXPECT_FALSE (fake.answerConfirm (true));
        EXPECT_EQ (fake.callsOf (wavelorn::test::FakePlatformServices::Kind::confirm).size(), 2u);
    }
    EXPECT_EQ (&verindal::platformServices(), desktop);
}

// The real dialogs: a destroyed handle closes its window and never calls back; an answered
// dialog calls back once on the message thread, its window gone.
TEST (PlatformServicesTest, DesktopDialogsAreAsynchronousAndQuietOnceDismissed)
{
    wavelorn::test::requireDisplay();
    RecordingLauncher launcher;
    DesktopPlatformServices services (launcher.get());

    int calls = 0;
    {
        auto handle = services.confirm ("Delete Preset", "Delete?", [&] (bool) { ++calls; });
        ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
        auto* window = juce::Component::getCurrentlyModalComponent();
        EXPECT_TRUE (window->isVisible());
    }
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    auto handle = services.confirm ("Delete Preset", "Delete?", [&] (bool ok) { calls += ok ? 10 : 1; });
    juce::Component::SafePointer<juce::Component> window (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    window->exitModalState (1);
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (calls, 10);
    EXPECT_EQ (window, nullptr) << "destroyed once answered";

    auto chooser = services.chooseFolder ("Presets", juce::File::getSpecialLocation (juce::File::tempDirectory),
                                          [&] (const juce::File&) { ++calls; });
    wavelorn::test::runMessageLoop (50);
    chooser.reset();
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (calls, 10);
    EXPECT_TRUE (launcher.launches.empty());
}

/** Each kind of dialog, over a component or not, with a callback that takes any answer. */
struct PlatformDialogKind
{
    const char* what;
    std::function<PlatformServices::DialogHandle (DesktopPlatformServices&, juce::Component* over, std::function<void()> onAnswer)> open;
};

const juce::File platformDialogFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);

const PlatformDialogKind platformDialogKinds[] {
    { "confirm", [] (DesktopPlatformServices& s, juce::Component* over, std::function<void()> onAnswer)
      { return s.confirm ("Reset preset", "Reset?", [onAnswer] (bool) { onAnswer(); }, over); } },
    { "alert", [] (DesktopPlatformServices& s, juce::Component* over, std::function<void()> onAnswer)
      { return s.alert ("Load Preset", "Failed.", onAnswer, over); } },
    { "save chooser", [] (DesktopPlatformServices& s, juce::Component* over, std::function<void()> onAnswer)
      { return s.chooseFileToSave ("Save Preset", platformDialogFolder.getChildFile ("New.vrp"), "*.vrp",
                                   [onAnswer] (const juce::File&) { onAnswer(); }, over); } },
    { "folder chooser", [] (DesktopPlatformServices& s, juce::Component* over, std::function<void()> onAnswer)
      { return s.chooseFolder ("Presets", platformDialogFolder, [onAnswer] (const juce::File&) { onAnswer(); }, over); } },
};

/** Puts a top-level window at a place and waits until the window system has it there too: a
    window manager places a new window in its own time, and may first put it where it likes. */
bool placeWindowAt (juce::Component& window, juce::Point<int> topLeft)
{
    return wavelorn::test::runMessageLoopUntil ([&]
    {
        if (window.getScreenPosition() != topLeft)
            window.setTopLeftPosition (topLeft);

        return verindal::screenBoundsOf (window).getTopLeft() == topLeft;
    }, 2000);
}

/** A box's background: an alert window's colour, or a chooser window's. */
juce::Colour backgroundOfDialog (const juce::Component& box)
{
    if (auto* window = dynamic_cast<const juce::ResizableWindow*> (&box))
        return window->getBackgroundColour();

    return box.findColour (juce::AlertWindow::backgroundColourId);
}

// A plug-in's window may be anywhere on the screen: its boxes and choosers come up over it,
// not over the middle of the screen, in its colours, and at the desktop's size whatever the
// scale its panel is drawn at; without a component, where and as they always did.
TEST (PlatformServicesTest, DesktopBoxesAreCentredOverTheComponentTheyConcern)
{
    wavelorn::test::requireDisplay();
    RecordingLauncher launcher;
    DesktopPlatformServices services (launcher.get());

    const juce::Colour menuColour { 0xff242424 };
    juce::LookAndFeel_V4 look;
    look.setColour (juce::PopupMenu::backgroundColourId, menuColour.withAlpha (0.95f));
    juce::Component pluginWindow;
    pluginWindow.setLookAndFeel (&look);
    // Room around it for a chooser, which is taller than the window.
    pluginWindow.setBounds (400, 400, 830, 294);
    pluginWindow.addToDesktop (0);
    pluginWindow.setVisible (true);

    // The panel, drawn in its design size and scaled down to the window's, as the editor does.
    juce::Component panel;
    panel.setBounds (0, 0, 2264, 802);
    panel.setTransform (juce::AffineTransform::scale (830.0f / 2264.0f));
    pluginWindow.addAndMakeVisible (panel);
    ASSERT_TRUE (placeWindowAt (pluginWindow, { 400, 400 }));
    const auto screenCentre = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre();
    const auto frameworkBackground = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId);

    struct Case { const char* what; juce::Component* over; juce::Point<int> centre; };
    const Case cases[] = { { "over the window", &pluginWindow, pluginWindow.getScreenBounds().getCentre() },
                           { "over its scaled panel", &panel, pluginWindow.getScreenBounds().getCentre() },
                           { "without one", nullptr, screenCentre } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& kind : platformDialogKinds)
        {
            SCOPED_TRACE (kind.what);
            auto handle = kind.open (services, c.over, [] { FAIL() << "not answered here"; });
            auto* box = juce::Component::getCurrentlyModalComponent();
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (backgroundOfDialog (*box), c.over != nullptr ? menuColour : frameworkBackground)
                << "a box over a window wears its menus' colour";
            EXPECT_LE (box->getScreenBounds().getCentre().getDistanceFrom (c.centre), 2) << box->getScreenBounds().toString();
            EXPECT_EQ (box->getDesktopScaleFactor(), juce::Desktop::getInstance().getGlobalScaleFactor()) << "drawn at the desktop's size";
        }
        wavelorn::test::runMessageLoop (20);
    }
}

/** A host's window with the plug-in's embedded in it, as a host embeds an editor. */
struct EmbeddedPluginWindow
{
    juce::Component hostWindow, pluginWindow;

    EmbeddedPluginWindow()
    {
        // Room around it for a chooser, which is taller than the window.
        hostWindow.setBounds (300, 400, 900, 400);
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
        wavelorn::test::runMessageLoop (50);
        pluginWindow.setBounds (0, 0, 830, 294);
        pluginWindow.addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
        pluginWindow.setVisible (true);
        // A window manager places a new window in its own time.
        wavelorn::test::runMessageLoopUntil ([this] { return verindal::screenBoundsOf (pluginWindow).getTopLeft() == hostWindow.getScreenPosition(); }, 2000);
    }

    /** Where a box over the plug-in's window belongs with the host's window at a place. */
    static juce::Point<int> centreWithHostAt (int x, int y) { return { x + 415, y + 147 }; }
};

bool dialogCentredAt (const juce::Component::SafePointer<juce::Component>& box, juce::Point<int> centre)
{
    return wavelorn::test::runMessageLoopUntil ([&] { return box != nullptr && box->getScreenBounds().getCentre().getDistanceFrom (centre) <= 2; }, 2000);
}

// A host closes a plug-in's window by hiding it, its own window with the plug-in's embedded:
// a box or chooser over it goes with it, unanswered and destroyed, as when its handle is. While
// the window stays, it follows it, a dialog of the host's window (its client window under a
// reparenting window manager), which the window manager keeps above it.
TEST (PlatformServicesTest, ABoxFollowsItsWindowAndGoesUnansweredWhenTheWindowLeavesTheScreen)
{
    wavelorn::test::requireDisplay();
    RecordingLauncher launcher;
    DesktopPlatformServices services (launcher.get());
    EmbeddedPluginWindow windows;
    auto& hostWindow = windows.hostWindow;
    auto& pluginWindow = windows.pluginWindow;

    for (const auto& kind : platformDialogKinds)
    {
        SCOPED_TRACE (kind.what);
        hostWindow.setTopLeftPosition (300, 400);
        hostWindow.setVisible (true);
        wavelorn::test::runMessageLoop (50);

        int answers = 0;
        const auto count = [&answers] { ++answers; };
        auto handle = kind.open (services, &pluginWindow, count);
        juce::Component::SafePointer<juce::Component> box (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (dialogCentredAt (box, EmbeddedPluginWindow::centreWithHostAt (300, 400))) << box->getScreenBounds().toString();
        EXPECT_EQ (wavelorn::test::transientForOf (*box), wavelorn::test::nativeWindowOf (hostWindow))
            << "a dialog of the window the plug-in's lies in, kept above it";

        // Moved by JUCE, and behind its back (a drag of the host's window by its title bar).
        hostWindow.setTopLeftPosition (500, 350);
        EXPECT_TRUE (dialogCentredAt (box, EmbeddedPluginWindow::centreWithHostAt (500, 350))) << "moved with the window";

        wavelorn::test::moveWindowNatively (hostWindow, 700, 600);
        EXPECT_TRUE (dialogCentredAt (box, EmbeddedPluginWindow::centreWithHostAt (700, 600))) << "moved with the window";

        hostWindow.setVisible (false);
        EXPECT_TRUE (wavelorn::test::runMessageLoopUntil ([&] { return box == nullptr; }, 2000))
            << "gone for good: a window manager cannot show it again";
        EXPECT_FALSE (handle->isOpen()) << "its handle says so, for its owner to drop";
        EXPECT_TRUE (pluginWindow.isShowing()) << "JUCE alone still takes it for shown";
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

        // Hidden within JUCE's own tree: the same.
        hostWindow.setVisible (true);
        wavelorn::test::runMessageLoop (50);
        handle = kind.open (services, &pluginWindow, count);
        box = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (box, nullptr);
        pluginWindow.setVisible (false);
        EXPECT_TRUE (wavelorn::test::runMessageLoopUntil ([&] { return box == nullptr; }, 2000));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        pluginWindow.setVisible (true);

        wavelorn::test::runMessageLoop (50);
        EXPECT_EQ (answers, 0);
        EXPECT_EQ (DesktopPlatformServices::boxesFollowing(), 0);
    }
}

// An answered box or chooser is gone at once, whether its owner keeps the handle or not: its
// window destroyed, no longer asking the window system where the plug-in's window is. Its
// owner may drop the handle from within the answer, and the answer may open the next dialog
// (as a window keeps its open dialogs).
TEST (PlatformServicesTest, AnsweredDialogsAreDestroyedAndStopFollowingAtOnce)
{
    wavelorn::test::requireDisplay();
    RecordingLauncher launcher;
    DesktopPlatformServices services (launcher.get());
    EmbeddedPluginWindow windows;

    std::vector<PlatformServices::DialogHandle> kept, open;
    int answers = 0, unanswered = 0;

    // A kept handle stays after its answer; a chained one is dropped by its answer, which then
    // opens the next kind.
    std::function<void (size_t, bool)> openKind = [&] (size_t index, bool chained)
    {
        const auto own = std::make_shared<const PlatformServices::Dialog*>();
        auto handle = platformDialogKinds[index].open (services, &windows.pluginWindow, [&, own, index, chained]
        {
            ++answers;
            --unanswered;

            if (! chained)
                return;

            const auto found = std::find_if (open.begin(), open.end(), [&] (const auto& h) { return h.get() == *own; });
            ASSERT_NE (found, open.end());
            open.erase (found);

            if (index + 1 < std::size (platformDialogKinds))
                openKind (index + 1, true);
        });
        *own = handle.get();
        (chained ? open : kept).push_back (std::move (handle));
        ++unanswered;
    };

    openKind (1, false);
    openKind (3, false);
    openKind (0, true);
    EXPECT_EQ (DesktopPlatformServices::boxesFollowing(), 3);

    while (unanswered > 0)
    {
        juce::Component::SafePointer<juce::Component> box (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (box, nullptr);
        const auto before = answers;
        box->exitModalState (1);
        ASSERT_TRUE (wavelorn::test::runMessageLoopUntil ([&] { return answers > before; }, 2000));
        EXPECT_EQ (box, nullptr) << "destroyed once answered";
        EXPECT_EQ (DesktopPlatformServices::boxesFollowing(), unanswered) << "only open dialogs follow their window";
    }

    EXPECT_EQ (answers, 2 + (int) std::size (platformDialogKinds));
    EXPECT_EQ (kept.size(), 2u);
    EXPECT_TRUE (open.empty());
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

/** A button with that text anywhere in a window. */
juce::Button* buttonInDialog (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* inner = buttonInDialog (*child, text))
            return inner;
    }
    return nullptr;
}

// Saving over a file asks first: that question is the chooser's own dialog, over it in the
// same colours, and it goes with the chooser when the plug-in's window does.
TEST (PlatformServicesTest, TheSaveChoosersOverwriteQuestionIsItsDialogAndGoesWithIt)
{
    wavelorn::test::requireDisplay();
    RecordingLauncher launcher;
    DesktopPlatformServices services (launcher.get());
    EmbeddedPluginWindow windows;
    juce::TemporaryFile existing (".vrp");
    ASSERT_TRUE (existing.getFile().replaceWithText ("<Wavelorn_Preset/>"));

    for (const bool answered : { true, false })
    {
        SCOPED_TRACE (answered ? "answered" : "the window hidden");
        windows.hostWindow.setVisible (true);
        wavelorn::test::runMessageLoop (50);

        std::vector<juce::File> chosen;
        auto handle = services.chooseFileToSave ("Save Preset", existing.getFile(), "*.vrp",
                                                 [&] (const juce::File& file) { chosen.push_back (file); }, &windows.pluginWindow);
        juce::Component::SafePointer<juce::Component> chooser (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (chooser, nullptr);
        auto* save = buttonInDialog (*chooser, "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        ASSERT_TRUE (wavelorn::test::runMessageLoopUntil ([&] { return juce::Component::getCurrentlyModalComponent() != chooser; }, 2000));

        juce::Component::SafePointer<juce::Component> question (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dynamic_cast<juce::AlertWindow*> (question.getComponent()), nullptr);
        EXPECT_EQ (wavelorn::test::transientForOf (*question), wavelorn::test::nativeWindowOf (*chooser)) << "the chooser's dialog";
        EXPECT_EQ (backgroundOfDialog (*question), backgroundOfDialog (*chooser));
        EXPECT_TRUE (dialogCentredAt (question, chooser->getScreenBounds().getCentre()));

        if (answered)
        {
            question->exitModalState (1);
            ASSERT_TRUE (wavelorn::test::runMessageLoopUntil ([&] { return ! chosen.empty(); }, 2000));
            EXPECT_EQ (chosen, std::vector<juce::File> { existing.getFile() });
        }
        else
        {
            windows.hostWindow.setVisible (false);
            ASSERT_TRUE (wavelorn::test::runMessageLoopUntil ([&] { return chooser == nullptr && question == nullptr; }, 2000));
            EXPECT_TRUE (chosen.empty());
        }

        EXPECT_TRUE (wavelorn::test::runMessageLoopUntil ([&] { return chooser == nullptr && question == nullptr; }, 2000));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_EQ (DesktopPlatformServices::boxesFollowing(), 0);
    }
}
} // namespace
