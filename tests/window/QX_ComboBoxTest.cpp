/*
 * Exercises the logo menu's combo box through a fixture that copies that menu's ids and sub-menus
 * and records each id the box reports to its listener. Wheel events are built by hand with a
 * chosen timestamp. After each event the message loop runs briefly, so that asynchronous change
 * notifications reach the selections list before the checks. The tests cover wheel stepping and
 * wrapping, the wheelMaySelect filter, the static popup-finished callback and the hover help
 * bubble.
 */
#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "window/QX_ComboBox.h"

namespace
{
/** A box with the logo menu's shape: ids 1, 2, 4 and 5, and two sub-menus. */
struct LogoShapedBox : juce::ComboBox::Listener
{
    // Items are added in menu order: 1, 2, then 100 to 103, then 4, 5, then 203 to 205. The wrap
    // test relies on 203 being reached near the end of that order.
    LogoShapedBox()
    {
        box.addItem ("Visit", 1);
        box.addItem ("Manual", 2);
        juce::PopupMenu online;
        for (int id = 100; id <= 103; ++id)
            online.addItem (id, "Link " + juce::String (id));
        box.getRootMenu()->addSubMenu ("Online", online);
        box.addItem ("About", 4);
        box.addItem ("Settings", 5);
        juce::PopupMenu size;
        for (int id = 203; id <= 205; ++id)
            size.addItem (id, "Size " + juce::String (id));
        box.getRootMenu()->addSubMenu ("Size", size);
        box.addListener (this);
    }

    // Unregisters before the box member is destroyed, so the box never calls back into a
    // half-destroyed fixture.
    ~LogoShapedBox() override { box.removeListener (this); }

    void comboBoxChanged (juce::ComboBox* changed) override { selections.add (changed->getSelectedId()); }

    // The same timeMs is used as both the event time and the mouse-down time, so calling this
    // twice with one value delivers an identical event, which the repeat check at the first test
    // depends on.
    void wheel (float deltaY, juce::int64 timeMs)
    {
        const juce::Time time (timeMs);
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &box, &box, time, {}, time, 1, false);
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        box.mouseWheelMove (event, details);
        // Change notifications are asynchronous, so without this pump the selections list would
        // still be empty at each expectation.
        wavelorn::test::runMessageLoop (10);
    }

    verindal::QX_ComboBox box;
    juce::Array<int> selections;
};
} // namespace

TEST (LogoComboBox, WheelStepsWrapOverTheIdsAndIgnoreRepeatedEvents)
{
    LogoShapedBox logo;

    // Eleven ids, sub-menus included, counted as 1..11: up from nothing selects 1.
    logo.wheel (0.1f, 1000);
    EXPECT_EQ (logo.box.getSelectedId(), 1);
    logo.wheel (0.1f, 1000);
    EXPECT_EQ (logo.box.getSelectedId(), 1) << "the same event delivered twice steps once";

    // Down from nothing wraps to 11, which no item has: the box then reads as nothing selected.
    logo.box.setSelectedId (0, juce::dontSendNotification);
    logo.wheel (-0.1f, 1001);
    EXPECT_EQ (logo.box.getSelectedId(), 0);

    logo.box.setSelectedId (0, juce::dontSendNotification);
    logo.wheel (0.0f, 1002);
    EXPECT_EQ (logo.box.getSelectedId(), 1) << "a purely horizontal scroll steps up";

    logo.box.setSelectedId (203, juce::dontSendNotification);
    logo.wheel (0.1f, 1003);
    EXPECT_EQ (logo.box.getSelectedId(), 1) << "past the last counted id wraps to the first";

    // One entry per change that was sent: 1 from the first step, nothing from the repeated event,
    // 0 from the downward wrap, 1 from the horizontal scroll and 1 from the wrap past 203.
    EXPECT_EQ (logo.selections, juce::Array<int> ({ 1, 0, 1, 1 }));
}

TEST (LogoComboBox, AWheelStepOntoARefusedIdDoesNothing)
{
    LogoShapedBox logo;
    // Each step from nothing aims at 1, which is refused, so the selection stays 0 through all
    // twenty distinct events.
    logo.box.wheelMaySelect = [] (int id) { return id != 1 && id != 2; };

    for (juce::int64 time = 1; time <= 20; ++time)
        logo.wheel (0.1f, time);

    EXPECT_EQ (logo.box.getSelectedId(), 0);
    EXPECT_TRUE (logo.selections.isEmpty());
}

TEST (LogoComboBox, ThePopupsResultSelectsAsynchronouslyAndADismissalNothing)
{
    LogoShapedBox logo;

    // A result of 0 is a dismissal, and a null box is ignored. Neither call may select anything or
    // notify the listener.
    verindal::QX_ComboBox::popupMenuFinishedCallback (0, &logo.box);
    verindal::QX_ComboBox::popupMenuFinishedCallback (4, nullptr);
    wavelorn::test::runMessageLoop (10);
    EXPECT_EQ (logo.box.getSelectedId(), 0);
    EXPECT_TRUE (logo.selections.isEmpty());

    verindal::QX_ComboBox::popupMenuFinishedCallback (204, &logo.box);
    EXPECT_EQ (logo.box.getSelectedId(), 204);
    EXPECT_TRUE (logo.selections.isEmpty()) << "told on a later turn of the message loop";
    wavelorn::test::runMessageLoop (10);
    EXPECT_EQ (logo.selections, juce::Array<int> ({ 204 }));
}

TEST (LogoComboBox, HoverHelpShowsItsBubbleOnlyWhenEnabled)
{
    juce::Component parent;
    LogoShapedBox logo;
    parent.setBounds (0, 0, 400, 200);
    parent.addAndMakeVisible (logo.box);
    logo.box.setBounds (10, 10, 100, 30);
    logo.box.helpText = "Menu";
    logo.box.helpParent = &parent;

    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &logo.box, &logo.box, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    // The bubble comes 500 ms after the pointer enters; a loaded machine may take longer.
    const auto hover = [&] (int patienceMs)
    {
        logo.box.mouseEnter (event);
        // Polls in 50-unit steps and stops as soon as the bubble exists, so a short patience
        // proves absence and a long one tolerates a slow machine.
        for (int waited = 0; waited < patienceMs && logo.box.helpBubble == nullptr; waited += 50)
            wavelorn::test::runMessageLoop (50);
    };

    hover (800);
    EXPECT_EQ (logo.box.helpBubble, nullptr) << "help is off by default";
    logo.box.mouseExit (event);

    logo.box.helpEnabled = true;
    hover (5000);
    ASSERT_NE (logo.box.helpBubble, nullptr);
    EXPECT_EQ (logo.box.helpBubble->text, "Menu");
    EXPECT_EQ (logo.box.helpBubble->getParentComponent(), &parent);

    // Leaving the box removes the bubble at once, with no message-loop turn needed.
    logo.box.mouseExit (event);
    EXPECT_EQ (logo.box.helpBubble, nullptr);
}
