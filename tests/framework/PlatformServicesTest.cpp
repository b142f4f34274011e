#include <gtest/gtest.h>

#include "framework/DesktopPlatformServices.h"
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
// dialog calls back once on the message thread.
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
    auto* window = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (window, nullptr);
    window->exitModalState (1);
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (calls, 10);
    EXPECT_FALSE (window->isVisible());

    auto chooser = services.chooseFolder ("Presets", juce::File::getSpecialLocation (juce::File::tempDirectory),
                                          [&] (const juce::File&) { ++calls; });
    wavelorn::test::runMessageLoop (50);
    chooser.reset();
    wavelorn::test::runMessageLoop (50);
    EXPECT_EQ (calls, 10);
    EXPECT_TRUE (launcher.launches.empty());
}

// A plug-in's window may be anywhere on the screen: its boxes come up over it, not over the
// middle of the screen, in its colours, and at the desktop's size whatever the scale its
// panel is drawn at; without a component, where and as they always did.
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
    pluginWindow.setBounds (40, 60, 830, 294);
    pluginWindow.addToDesktop (0);
    pluginWindow.setVisible (true);

    // The panel, drawn in its design size and scaled down to the window's, as the editor does.
    juce::Component panel;
    panel.setBounds (0, 0, 2264, 802);
    panel.setTransform (juce::AffineTransform::scale (830.0f / 2264.0f));
    pluginWindow.addAndMakeVisible (panel);
    wavelorn::test::runMessageLoop (50);
    const auto screenCentre = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getCentre();

    struct Case { const char* what; juce::Component* over; juce::Point<int> centre; };
    const Case cases[] = { { "over the window", &pluginWindow, pluginWindow.getScreenBounds().getCentre() },
                           { "over its scaled panel", &panel, pluginWindow.getScreenBounds().getCentre() },
                           { "without one", nullptr, screenCentre } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto open : { +[] (DesktopPlatformServices& s, juce::Component* over) { return s.confirm ("Reset preset", "Reset?", {}, over); },
                           +[] (DesktopPlatformServices& s, juce::Component* over) { return s.alert ("Load Preset", "Failed.", {}, over); } })
        {
            auto handle = open (services, c.over);
            auto* box = juce::Component::getCurrentlyModalComponent();
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->findColour (juce::AlertWindow::backgroundColourId),
                       c.over != nullptr ? menuColour : juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId))
                << "a box over a window wears its menus' colour";
            EXPECT_LE (box->getScreenBounds().getCentre().getDistanceFrom (c.centre), 2) << box->getScreenBounds().toString();
            EXPECT_EQ (box->getDesktopScaleFactor(), juce::Desktop::getInstance().getGlobalScaleFactor()) << "drawn at the desktop's size";
        }
        wavelorn::test::runMessageLoop (20);
    }
}

// A host closes a plug-in's window by hiding it, its own window with the plug-in's embedded:
// a box over it goes with it, unanswered, as when the window is destroyed. While the window
// stays, the box follows it.
TEST (PlatformServicesTest, ABoxFollowsItsWindowAndGoesUnansweredWhenTheWindowLeavesTheScreen)
{
    wavelorn::test::requireDisplay();
    RecordingLauncher launcher;
    DesktopPlatformServices services (launcher.get());

    // The host's window, and the plug-in's embedded in it as a host embeds an editor.
    juce::Component hostWindow, pluginWindow;
    hostWindow.setBounds (100, 100, 900, 400);
    hostWindow.addToDesktop (0);
    hostWindow.setVisible (true);
    wavelorn::test::runMessageLoop (50);
    pluginWindow.setBounds (0, 0, 830, 294);
    pluginWindow.addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
    pluginWindow.setVisible (true);
    wavelorn::test::runMessageLoop (100);

    int answers = 0;
    auto handle = services.confirm ("Reset preset", "Reset?", [&] (bool) { ++answers; }, &pluginWindow);
    juce::Component::SafePointer<juce::Component> box (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);

    EXPECT_EQ (wavelorn::test::transientForOf (*box), wavelorn::test::nativeWindowOf (hostWindow))
        << "a dialog of the window the plug-in's lies in, kept above it";

    // Moved by JUCE, and behind its back (a drag of the host's window by its title bar).
    hostWindow.setTopLeftPosition (300, 200);
    wavelorn::test::runMessageLoop (400);
    EXPECT_LE (box->getScreenBounds().getCentre().getDistanceFrom ({ 300 + 415, 200 + 147 }), 2) << "moved with the window";

    wavelorn::test::moveWindowNatively (hostWindow, 500, 350);
    wavelorn::test::runMessageLoop (400);
    EXPECT_LE (box->getScreenBounds().getCentre().getDistanceFrom ({ 500 + 415, 350 + 147 }), 2) << "moved with the window";

    hostWindow.setVisible (false);
    wavelorn::test::runMessageLoop (400);
    EXPECT_TRUE (pluginWindow.isShowing()) << "JUCE alone still takes it for shown";
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (box, nullptr) << "gone for good: a window manager cannot show it again";
    EXPECT_EQ (answers, 0);

    // Hidden within JUCE's own tree: the same.
    hostWindow.setVisible (true);
    wavelorn::test::runMessageLoop (100);
    auto alert = services.alert ("Load Preset", "Failed.", [&] { ++answers; }, &pluginWindow);
    box = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (box, nullptr);
    pluginWindow.setVisible (false);
    wavelorn::test::runMessageLoop (400);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (answers, 0);
}
} // namespace
