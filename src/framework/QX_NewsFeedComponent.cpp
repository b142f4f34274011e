/*
 * Draws the news bell with its unread badge, shows a delayed help bubble and builds the menu of
 * news items, where choosing an item opens its link. A single timer serves two purposes, chosen by
 * hoverState. After the pointer enters, it waits helpDelayMs and shows the help bubble; after a
 * click, it waits menuSeenDelayMs and then sets menuSeen. Each firing sets hoverState back to idle
 * and stops the timer. The menu's answer goes to the static openChosenItem with a copy of the
 * items, so answering needs no bell.
 */
#include "framework/QX_NewsFeedComponent.h"

#include "controls/EmbeddedFonts.h"
#include "framework/PlatformServices.h"

namespace verindal
{
namespace
{
const juce::Colour readItemColour (0xffacacac);
const juce::Colour starColour (0xffc8c842);
const juce::Colour dotColour (0xff42a2c8);
const juce::Colour badgeColour (0xffb22c2c);

// A 15-pixel five-pointed star, drawn fresh on each call, marks the items for this plug-in.
juce::Image starIcon()
{
    constexpr float size = 15.0f;
    juce::Image image (juce::Image::ARGB, (int) size, (int) size, true);
    juce::Graphics g (image);
    juce::Path star;
    star.addStar ({ size * 0.5f, size * 0.5f }, 5, size * 0.2f, size * 0.45f);
    g.setColour (starColour);
    g.fillPath (star);
    return image;
}

juce::Image dotIcon()
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    g.setColour (dotColour);
    g.fillEllipse (0.0f, 0.0f, 8.0f, 8.0f);
    return image;
}
} // namespace

//==============================================================================
void QX_NewsFeedComponent::notificationIcon::paint (juce::Graphics& g)
{
    // A count of zero or less draws nothing, so the badge keeps its place but stays invisible.
    if (unreadCount <= 0)
        return;

    const auto w = getWidth(), h = getHeight();
    g.setColour (badgeColour);
    // The background is inset by one pixel and the text by three; jmax keeps the sizes from going
    // negative on a tiny badge.
    g.fillRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2), 4.0f);
    g.setColour (juce::Colours::white);
    g.drawFittedText (juce::String (unreadCount), 3, 3, juce::jmax (0, w - 6), juce::jmax (0, h - 6),
                      juce::Justification::centred, 1);
}

//==============================================================================
QX_NewsFeedComponent::newsHelpPopupDisplayComponent::newsHelpPopupDisplayComponent (QX_NewsFeedComponent& ownerBell)
    : TextBubble (ownerBell, juce::Font (24.0f, juce::Font::plain))
{
}

void QX_NewsFeedComponent::newsHelpPopupDisplayComponent::timerCallback()
{
    // The owner is the bell passed to the constructor. Resetting its helpBubble destroys this very
    // bubble, so nothing follows this line.
    static_cast<QX_NewsFeedComponent&> (owner).helpBubble.reset();
}

//==============================================================================
QX_NewsFeedComponent::QX_NewsFeedComponent (juce::Colour colour) : bellColour (colour)
{
    addAndMakeVisible (badge);
}

QX_NewsFeedComponent::~QX_NewsFeedComponent()
{
    // An open menu's answer must not arrive at a bell that is gone.
    juce::PopupMenu::dismissAllActiveMenus();
    helpBubble.reset();
}

void QX_NewsFeedComponent::resized()
{
    const auto w = getWidth();
    // Places the badge in the upper right: on a 36-pixel-wide bell it sits at x 18, y 4, 12 pixels
    // square.
    badge.setBounds (w / 2, 4, w / 3, w / 3);
}

void QX_NewsFeedComponent::paint (juce::Graphics& g)
{
    g.setColour (bellColour);
    g.setFont (juce::Font (getIconTypeface()).withHeight ((float) bellSize));
    g.drawFittedText (juce::String::charToString (bellGlyph), getLocalBounds(), juce::Justification::centred, 1);
}

void QX_NewsFeedComponent::mouseEnter (const juce::MouseEvent&)
{
    if (helpEnabled)
    {
        hoverState = resting;
        // Starts the help delay; a later mouseDown restarts the same timer with the menu delay
        // instead.
        startTimer (helpDelayMs);
    }
}

void QX_NewsFeedComponent::mouseExit (const juce::MouseEvent&)
{
    if (helpEnabled)
    {
        helpBubble.reset();
        // Stopping the timer also cancels a pending wait for menuSeen when the pointer leaves
        // early; with help disabled the timer keeps running.
        stopTimer();
    }
}

void QX_NewsFeedComponent::mouseDown (const juce::MouseEvent&)
{
    // Removes the bubble before the menu opens.
    if (helpEnabled)
        helpBubble.reset();

    showNewsMenu();
    // showMenuAsync returns at once, so the menu delay starts as the menu appears; it replaces any
    // pending help delay.
    hoverState = menuOpened;
    startTimer (menuSeenDelayMs);
}

void QX_NewsFeedComponent::timerCallback()
{
    if (hoverState == resting)
    {
        if (helpEnabled)
        {
            // A new bubble is made each time; assigning it destroys any previous one.
            auto bubble = std::make_unique<newsHelpPopupDisplayComponent> (*this);
            bubble->setAlwaysOnTop (true);
            bubble->setAllowedPlacement (juce::BubbleComponent::below);
            bubble->setLookAndFeel (&getLookAndFeel());
            helpBubble = std::move (bubble);
            helpBubble->attachTo (helpParent);
            helpBubble->setVisible (true);
        }

        if (helpBubble != nullptr)
            helpBubble->pointAt (*this, helpText);
    }
    else if (hoverState == menuOpened)
    {
        // Set only here and never cleared.
        menuSeen = true;
    }

    hoverState = idle;
    stopTimer();
}

juce::PopupMenu QX_NewsFeedComponent::createNewsMenu() const
{
    // No leading separator: JUCE drops a separator that would come first.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (newsItems.isEmpty())
    {
        menu.addItem (1, "No news to display");
        return menu;
    }

    // Menu ids are the index + 1, because 0 means the menu was dismissed.
    for (int i = 0; i < newsItems.size(); ++i)
    {
        const auto& item = newsItems.getReference (i);
        // Read state is matched by news id; an item with no stored entry counts as unread.
        const bool storedAsRead = std::any_of (readStates.begin(), readStates.end(), [&] (const auto& state)
                                               { return state.newsID == item.newsID && state.newsRead; });

        // Items for this plug-in keep their star even when read; only read general news is drawn
        // grey and without an icon.
        if (storedAsRead && ! item.isForThisPlugin)
            menu.addColouredItem (i + 1, item.title, readItemColour);
        else
            menu.addItem (i + 1, item.title, true, false, item.isForThisPlugin ? starIcon() : dotIcon());
    }

    return menu;
}

void QX_NewsFeedComponent::showNewsMenu()
{
    // The answer refers to the list the menu shows, not to whatever the bell holds by then.
    createNewsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withStandardItemHeight (40),
                                    [items = newsItems] (int result) { openChosenItem (result, items); });
}

void QX_NewsFeedComponent::openChosenItem (int result, const juce::Array<QX_NewsItem>& items)
{
    // result counts from 1. 0 and any id beyond the list open nothing, and that includes id 1 of
    // the "No news to display" menu, where the list is empty.
    if (result > 0 && result <= items.size())
    {
        const auto& url = items.getReference (result - 1).url;

        // An item whose link failed the web-link check has an empty url and opens nothing.
        if (url.isNotEmpty())
            platformServices().openLink (url);
    }
}
} // namespace verindal
