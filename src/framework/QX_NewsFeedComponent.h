#pragma once
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QX_ResizableComboBox.h"
#include "controls/QX_ResizableLabel.h"
#include "controls/TextBubble.h"
#include "framework/QX_NewsfeedThread.h"

namespace verindal
{
/**
    The news bell of the preset bar: a bell symbol with a red badge counting the unread
    news, the hover help "News", and a menu of the news items that opens an item's link in
    the browser (through the platform services, which accept only web addresses).

    The bell holds copies of the news data; the window hands them over. It notices that the
    user has looked at the news: when the pointer stays on the bell for two seconds after
    the click that opened the menu, `menuSeen` is set (and never cleared), and the window
    then marks every item read.
*/
class QX_NewsFeedComponent : public juce::Component,
                             public juce::Timer
{
public:
    /** The red badge with the unread count; nothing is drawn for 0. */
    class notificationIcon : public juce::Component
    {
    public:
        notificationIcon() = default;
        ~notificationIcon() override = default;

        void paint (juce::Graphics&) override;
        void resized() override {}

        int unreadCount = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (notificationIcon)
    };

    /** The hover help bubble. */
    class newsHelpPopupDisplayComponent : public TextBubble,
                                          public juce::Timer
    {
    public:
        explicit newsHelpPopupDisplayComponent (QX_NewsFeedComponent& ownerBell);
        ~newsHelpPopupDisplayComponent() override = default;

        void timerCallback() override;
    };

    explicit QX_NewsFeedComponent (juce::Colour bellColour);
    ~QX_NewsFeedComponent() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Builds the news menu and shows it asynchronously at the bell. */
    void showNewsMenu();

    /** The news menu: one entry per item (star for this plug-in's items,
        blue dot for unread general news, grey text for read general news), or "No news to
        display". */
    juce::PopupMenu createNewsMenu() const;

    /** What choosing entry `result` of a menu built from `items` does: opens the item's
        link; 0 (dismissed) and "No news to display" open nothing. */
    static void openChosenItem (int result, const juce::Array<QX_NewsItem>& items);

    static constexpr int menuSeenDelayMs = 2000;
    static constexpr int helpDelayMs = 500;
    static constexpr juce::juce_wchar bellGlyph = 0xf0a2;

    enum HoverState { idle = 0, menuOpened = 1, resting = 2 };

    juce::Array<QX_NewsItem> newsItems;
    juce::Array<QX_NewsReadState> readStates;
    juce::Colour bellColour;
    int hoverState = idle;
    juce::String helpText;
    bool menuSeen = false;
    std::unique_ptr<newsHelpPopupDisplayComponent> helpBubble;
    juce::Component* helpParent = nullptr;
    bool helpEnabled = false;
    int bellSize = 12;
    notificationIcon badge;

private:
    // Built and kept like the other panel controls' helpers, never shown.
    QX_ResizableLabel unusedLabel { {}, {} };
    QX_ResizableComboBox unusedComboBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_NewsFeedComponent)
};
} // namespace verindal
