#include <gtest/gtest.h>
#include "controls/QX_ImageButton.h"
#include "support/HoverHelp.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"

using wavelorn::test::Mouse;
using wavelorn::test::runMessageLoop;

TEST (QX_ImageButton, HelpBubbleWaitsItsDelayThenFollowsTheTextTheOwnerSetsAfterAClick)
{
    juce::Component window;
    window.setSize (600, 400);
    verindal::QX_ImageButton button (nullptr);
    window.addAndMakeVisible (button);
    button.setBounds (250, 300, 77, 50);
    button.helpEnabled = true;
    button.helpParent = &window;
    button.helpFont = juce::Font (24.0f);
    button.helpText = "S on S: Off";

    ASSERT_TRUE (wavelorn::test::expectHoverHelpAfterItsDelay (button, [&] { return button.helpBubble != nullptr; }, 500));
    EXPECT_EQ (button.helpBubble->text, "S on S: Off");
    EXPECT_EQ (button.helpBubble->getParentComponent(), &window);
    EXPECT_LT (button.helpBubble->getBounds().getCentreY(), button.getY());  // above the button

    // The owner rewrites the text in answer to a click; 100 ms after the release the bubble shows it.
    button.helpText = "S on S: On";
    button.mouseUp (Mouse::centre (button));
    runMessageLoop (200);
    ASSERT_NE (button.helpBubble, nullptr);
    EXPECT_EQ (button.helpBubble->text, "S on S: On");

    Mouse::exit (button);
    EXPECT_EQ (button.helpBubble, nullptr);
    EXPECT_FALSE (button.isTimerRunning());

    // Without help, hovering is a plain image button's.
    button.helpEnabled = false;
    Mouse::enter (button);
    EXPECT_FALSE (button.isTimerRunning());
    runMessageLoop (600);
    EXPECT_EQ (button.helpBubble, nullptr);
}
