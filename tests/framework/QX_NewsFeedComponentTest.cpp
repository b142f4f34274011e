/*
 * Tests the news bell: how its unread badge is drawn, the popup menu it builds from newsItems and
 * readStates, which chosen ids lead to an openLink call, and its timer-driven states for counting
 * the menu as seen and for showing a help bubble. While the fixture's FakePlatformServices exists
 * it stands in for the desktop, so link requests are recorded instead of launched. Timers are
 * driven by calling timerCallback directly instead of waiting for them to fire.
 */
#include <gtest/gtest.h>

#include "framework/QX_NewsFeedComponent.h"
#include "support/Display.h"
#include "support/FakePlatformServices.h"
#include "support/MouseEvents.h"

namespace
{
using verindal::QX_NewsFeedComponent;
using wavelorn::test::FakePlatformServices;
using wavelorn::test::Mouse;

// The url defaults to empty, which gives an item with no link.
QX_NewsItem item (int id, bool mine, const juce::String& url = {})
{
    QX_NewsItem news;
    news.newsID = id;
    news.title = "News " + juce::String (id);
    news.url = url;
    news.isForThisPlugin = mine;
    return news;
}

/** A bell as the window sets it up, inside a parent that receives its help bubble. */
class NewsBellTest : public ::testing::Test
{
protected:
    juce::Component window;
    QX_NewsFeedComponent bell { juce::Colour (0xffe1dfde) };
    // As long as it lives, platformServices() answers with this fake, so openChosenItem's links
    // land in its call log.
    FakePlatformServices desktop;

    void SetUp() override
    {
        window.setBounds (0, 0, 400, 200);
        window.addAndMakeVisible (bell);
        bell.helpEnabled = true;
        bell.helpParent = &window;
        bell.helpText = "News";
        bell.bellSize = 24;
        bell.setBounds (10, 10, 80, 80);
    }

    // Mouse presses in these tests can leave a popup menu up, so every menu is closed before the
    // next test.
    void TearDown() override { juce::PopupMenu::dismissAllActiveMenus(); }
};

TEST_F (NewsBellTest, BadgeShowsTheUnreadCountInRedOnlyWhenThereIsOne)
{
    // The badge's bounds are local to the bell's 80 by 80 area.
    EXPECT_EQ (bell.badge.getBounds(), juce::Rectangle<int> (40, 4, 26, 26));

    for (const int count : { 0, 1, 12, 100 })
    {
        SCOPED_TRACE (count);
        bell.badge.unreadCount = count;
        const auto picture = bell.createComponentSnapshot (bell.getLocalBounds());
        // The point (43, 7) lies inside the badge's 40..66 by 4..30 area, so it is transparent
        // exactly when no badge is drawn.
        const auto corner = picture.getPixelAt (43, 7);

        EXPECT_EQ (corner.getARGB(), count == 0 ? 0u : 0xffb22c2cu);
    }
}

TEST_F (NewsBellTest, MenuListsTheItemsWithStarsDotsAndGreyForReadNews)
{
    bell.newsItems = { item (1, true), item (2, false), item (3, false), item (4, true) };
    // Item 4 has no read state at all, so the menu must cope with news that is absent from the
    // store.
    bell.readStates = { QX_NewsReadState { 1, true, true }, QX_NewsReadState { 2, true, false },
                        QX_NewsReadState { 3, false, false } };

    enum class Icon { none, star, dot };
    struct Expected { int id; const char* text; Icon icon; bool grey; };
    const Expected expected[] = {
        { 1, "News 1", Icon::star, false },  // this plug-in's, read: still a star
        { 2, "News 2", Icon::none, true },   // general news, read
        { 3, "News 3", Icon::dot, false },   // general news, unread
        { 4, "News 4", Icon::star, false },  // this plug-in's, not in the store
    };

    // Entries follow the order of newsItems, and each entry's itemID is its newsID, the id that
    // openChosenItem later receives.
    const auto menu = bell.createNewsMenu();
    juce::PopupMenu::MenuItemIterator entries (menu);

    for (const auto& each : expected)
    {
        SCOPED_TRACE (each.text);
        ASSERT_TRUE (entries.next());
        const auto& entry = entries.getItem();
        EXPECT_EQ (entry.itemID, each.id);
        EXPECT_EQ (entry.text, each.text);
        EXPECT_TRUE (entry.isEnabled);
        EXPECT_FALSE (entry.isTicked);
        // An entry with no colour of its own keeps the default Colour(); only read general news is
        // greyed.
        EXPECT_EQ (entry.colour, each.grey ? juce::Colour (0xffacacac) : juce::Colour());

        auto* icon = dynamic_cast<juce::DrawableImage*> (entry.image.get());
        ASSERT_EQ (icon != nullptr, each.icon != Icon::none);

        if (icon != nullptr)
        {
            const auto image = icon->getImage();
            const bool star = each.icon == Icon::star;
            EXPECT_EQ (image.getWidth(), star ? 15 : 8);
            EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getARGB(),
                       star ? 0xffc8c842u : 0xff42a2c8u);
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
            if (star)
            {
                EXPECT_GT (image.getPixelAt (7, 1).getAlpha(), 0);  // the first point straight up
            }
        }
    }

    EXPECT_FALSE (entries.next());

    // With no news the menu holds a single placeholder whose id is 1, the same as a real item's,
    // so a choice can only be resolved against the list that the menu showed.
    bell.newsItems.clear();
    const auto emptyMenu = bell.createNewsMenu();
    juce::PopupMenu::MenuItemIterator empty (emptyMenu);
    ASSERT_TRUE (empty.next());
    EXPECT_EQ (empty.getItem().itemID, 1);
    EXPECT_EQ (empty.getItem().text, "No news to display");
    EXPECT_FALSE (empty.next());
}

TEST_F (NewsBellTest, ChoosingAnEntryOpensOnlyAWebLinkOfTheListTheMenuShowed)
{
    // openChosenItem is static and looks the chosen id up only in the list passed to it.
    const juce::Array<QX_NewsItem> shown { item (1, true, "https://verindal.invalid/one"), item (2, false) };

    QX_NewsFeedComponent::openChosenItem (0, shown);   // dismissed
    QX_NewsFeedComponent::openChosenItem (2, shown);   // no link
    QX_NewsFeedComponent::openChosenItem (1, {});      // "No news to display"
    QX_NewsFeedComponent::openChosenItem (3, shown);   // not in the list shown
    EXPECT_TRUE (desktop.callsOf (FakePlatformServices::Kind::openLink).empty());

    // Item 1 is the only one with a web link, so exactly one request with its url is expected.
    QX_NewsFeedComponent::openChosenItem (1, shown);
    const auto links = desktop.callsOf (FakePlatformServices::Kind::openLink);
    ASSERT_EQ (links.size(), 1u);
    EXPECT_EQ (links[0].text, "https://verindal.invalid/one");
}

TEST_F (NewsBellTest, MenuCountsAsSeenOnlyWhenThePointerStaysTwoSeconds)
{
    wavelorn::test::requireDisplay();
    // A press sets menuOpened and starts a two-second timer; leaving before it fires stops the
    // timer, so the menu is not counted as seen.
    bell.mouseDown (Mouse::centre (bell, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (bell.hoverState, QX_NewsFeedComponent::menuOpened);
    EXPECT_EQ (bell.getTimerInterval(), 2000);
    Mouse::exit (bell);
    EXPECT_FALSE (bell.isTimerRunning());
    EXPECT_FALSE (bell.menuSeen);

    bell.mouseDown (Mouse::centre (bell, juce::ModifierKeys::rightButtonModifier));  // any button
    EXPECT_EQ (bell.getTimerInterval(), 2000);
    // The firing marks the menu seen, stops the timer and returns the bell to idle.
    bell.timerCallback();
    EXPECT_TRUE (bell.menuSeen);
    EXPECT_FALSE (bell.isTimerRunning());
    EXPECT_EQ (bell.hoverState, QX_NewsFeedComponent::idle);

    Mouse::enter (bell);
    bell.timerCallback();
    EXPECT_TRUE (bell.menuSeen);  // never cleared
}

TEST_F (NewsBellTest, RestingHalfASecondShowsTheHelpBelowTheBellAndLeavingRemovesIt)
{
    Mouse::enter (bell);
    // Entering starts the shorter help timer instead of the menu timer.
    EXPECT_EQ (bell.getTimerInterval(), 500);
    EXPECT_EQ (bell.helpBubble, nullptr);

    bell.timerCallback();
    ASSERT_NE (bell.helpBubble, nullptr);
    EXPECT_EQ (bell.helpBubble->text, "News");
    EXPECT_EQ (bell.helpBubble->getParentComponent(), &window);
    EXPECT_TRUE (bell.helpBubble->isVisible());
    // Bubble and bell share the window as parent, so their coordinates compare directly.
    EXPECT_GT (bell.helpBubble->getBounds().getCentreY(), bell.getBottom());
    EXPECT_FALSE (bell.isTimerRunning());

    Mouse::exit (bell);
    EXPECT_EQ (bell.helpBubble, nullptr);
}
} // namespace
