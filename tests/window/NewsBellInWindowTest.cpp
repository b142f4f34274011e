/*
 * Builds a real processor whose news feed fetches two items from a loopback HTTP server, waits
 * until the feed reports ready, and only then creates the window. The tests check how the news
 * bell shows and marks the items, and that the logo menu opens the About overlay and the settings
 * window. TearDown destroys the window before the processor, then unhooks the service and removes
 * the folder.
 */
#include <gtest/gtest.h>

#include "engine/WavelornAudioProcessor.h"
#include "support/Display.h"
#include "support/FakePlatformServices.h"
#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "window/QX_Plugin_Window.h"

namespace
{
using verindal::QX_NewsfeedThread;
using wavelorn::test::LoopbackHttpServer;

// Two items with distinct ids and titles; the test reads the second by index, so their order
// matters.
juce::String twoItems()
{
    return R"([{"id": 7, "title": "A new release", "url": "https://news.verindal.invalid/7", "tags": "news"},
               {"id": 8, "title": "Wavelorn tips", "url": "https://news.verindal.invalid/8", "tags": "wavelorn"}])";
}

/** A real processor whose news feed asks a loopback server, and its window. */
class NewsInWindow : public ::testing::Test
{
protected:
    // Every request gets the same JSON answer, whatever it asks.
    LoopbackHttpServer server { [] (const auto&) { return LoopbackHttpServer::Reply::json (twoItems()); } };
    // Declared after server, so the server exists when its address is read.
    QX_NewsfeedThread::Service service { server.getAddress(), "news", {} };
    juce::TemporaryFile base;
    wavelorn::test::FakePlatformServices desktop;
    std::unique_ptr<WavelornAudioProcessor> processor;
    std::unique_ptr<verindal::QX_Plugin_Window> window;

    void SetUp() override
    {
        // Installed before the processor is made, so the feed asks the loopback server from its
        // first request.
        QX_NewsfeedThread::Service::putInPlace (&service);
        ASSERT_TRUE (base.getFile().createDirectory());
        processor = std::make_unique<WavelornAudioProcessor> (base.getFile());

        // The feed's own timer hands the answer over on the message thread.
        for (int waited = 0; ! processor->newsfeedProcessor.newsReady && waited < 15000; waited += 20)
            wavelorn::test::runMessageLoop (20);

        // If the feed is still not ready when the polling budget of 15000 runs out, the fixture
        // stops here instead of building a window with no news.
        ASSERT_TRUE (processor->newsfeedProcessor.newsReady);
        window = std::make_unique<verindal::QX_Plugin_Window> (*processor);
        window->setBounds (0, 0, 2264, 802);
    }

    void TearDown() override
    {
        // The window goes first because it holds a reference to the processor.
        window.reset();
        processor.reset();
        QX_NewsfeedThread::Service::putInPlace (nullptr);
        base.getFile().deleteRecursively();
    }
};

TEST_F (NewsInWindow, TheAnswerShowsInTheBellAndSeeingTheMenuMarksEveryItemRead)
{
    auto& bell = *window->newsBell;
    EXPECT_TRUE (bell.isVisible());
    EXPECT_EQ (bell.getBounds(), juce::Rectangle<int> (1499, 4, 80, 80));

    // The bell takes items and the unread count from the processor only on a refresh.
    window->refreshFromProcessor();
    ASSERT_EQ (bell.newsItems.size(), 2);
    EXPECT_EQ (bell.newsItems[1].title, "Wavelorn tips");
    EXPECT_EQ (bell.badge.unreadCount, 2);

    // The pointer stayed on the bell after the menu opened: the next tick writes the store.
    bell.menuSeen = true;
    window->refreshFromProcessor();
    EXPECT_EQ (bell.badge.unreadCount, 0);
    EXPECT_EQ (processor->newsfeedProcessor.unreadCount, 0);
    // Marking items read is checked in the feed's file as well as in memory.
    EXPECT_TRUE (juce::File (processor->newsfeedProcessor.newsfeedFile).loadFileAsString().contains ("newsRead=\"1\""));
}

TEST_F (NewsInWindow, TheLogoMenuOpensTheAboutBoxAndTheSettingsWindow)
{
    // Ends the program when no X display answers.
    wavelorn::test::requireDisplay();
    EXPECT_FALSE (window->aboutOverlay.isVisible());
    // Above every child but the always-on-top popups of the knobs.
    const auto aboutIndex = window->getIndexOfChildComponent (&window->aboutOverlay);
    // Each child after the overlay in z-order must be always-on-top, or it would draw over the
    // About box.
    for (int i = aboutIndex + 1; i < window->getNumChildComponents(); ++i)
        EXPECT_TRUE (window->getChildComponent (i)->isAlwaysOnTop()) << window->getChildComponent (i)->getName();

    // Synchronous notification runs the menu's handler before the next check.
    window->logoMenu.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_TRUE (window->aboutOverlay.isVisible());
    EXPECT_EQ (window->aboutOverlay.getBounds(), window->getLocalBounds());

    window->logoMenu.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_TRUE (window->settingsWindow.documentWindow.isVisible());
    window->settingsWindow.documentWindow.closeButtonPressed();
    EXPECT_FALSE (window->settingsWindow.documentWindow.isVisible());
}
} // namespace
