/*
 * Tests QX_TextButton's own look-and-feel, laf: the background alpha for each state, an optional
 * outline in the on colour, and a hover help bubble placed below the button in its help parent.
 * drawBackground calls the look-and-feel directly into a transparent image, with the colour the
 * button would choose for its toggle state. This lets pixels be checked without painting a window.
 */
#include <gtest/gtest.h>
#include "controls/QX_TextButton.h"
#include "support/HoverHelp.h"
#include "support/MouseEvents.h"

namespace
{
// The button's own look-and-feel drawn into a transparent image, as the button would paint.
juce::Image drawBackground (QX_TextButton& button, bool highlighted, bool down)
{
    // The image is cleared, so any pixel the look-and-feel leaves alone reads alpha 0.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    // Picks the on or off colour from the toggle state, as the button's own paint path would.
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                   : juce::TextButton::buttonColourId);
    button.laf.drawButtonBackground (g, button, colour, highlighted, down);
    return image;
}

const juce::Colour light (0xffe1dfde);
const juce::Colour dimmed = light.withAlpha ((juce::uint8) 0x80);
} // namespace

TEST (QX_TextButton, BackgroundIsInvisibleAtRestAndLightensWhenHoveredOrPressed)
{
    struct Case { bool highlighted, down; int expectedAlpha; };
    // Expected alphas: 0.1 x 255 = 25.5 rounds to 26, and 0.2 x 255 = 51.
    const Case cases[] {
        { false, false, 0 },                  // normal: transparent fill
        { true, false, juce::roundToInt (0.1f * 255.0f) },  // released with the pointer still over it
        { false, true, juce::roundToInt (0.2f * 255.0f) },  // pressed
    };

    QX_TextButton button (dimmed, light);
    button.setSize (100, 40);

    for (const auto& c : cases)
    {
        const auto pixel = drawBackground (button, c.highlighted, c.down).getPixelAt (50, 20);
        // A tolerance of 1 allows for rounding when the fill is blended.
        EXPECT_NEAR (pixel.getAlpha(), c.expectedAlpha, 1) << c.highlighted << c.down;

        if (c.expectedAlpha > 0)
        {
            EXPECT_EQ (pixel.getRed(), 255);  // white over the transparent colour
        }
    }
}

TEST (QX_TextButton, OutlineIsDrawnInTheOnColourInBothStatesAndTinyButtonsDrawNothing)
{
    QX_TextButton button (dimmed, light);
    button.laf.drawOutline = true;
    button.setSize (100, 40);

    for (const auto on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        const auto image = drawBackground (button, false, false);
        // t = 0.1 x min (15, 0.45 x 39) = 1.5: the first column is covered, the third is not.
        EXPECT_EQ (image.getPixelAt (0, 20).getRed(), light.getRed());
        EXPECT_GT (image.getPixelAt (0, 20).getAlpha(), 200);
        // Column 3 lies past the 1.5-pixel outline, so it stays untouched in both toggle states.
        EXPECT_EQ (image.getPixelAt (3, 20).getAlpha(), 0);
    }

    button.setSize (1, 40);
    // A 1-pixel-wide button draws nothing, even when pressed.
    EXPECT_EQ (drawBackground (button, false, true).getPixelAt (0, 20).getAlpha(), 0);
}

TEST (QX_TextButton, HelpBubbleWaitsItsDelayInTheHelpParentAndLeavesWithThePointer)
{
    juce::Component window;
    window.setSize (400, 300);
    QX_TextButton button (dimmed, light);
    window.addAndMakeVisible (button);
    button.setBounds (100, 20, 54, 54);
    button.helpEnabled = true;
    button.helpParent = &window;
    button.helpText = "Save Preset";

    // Hovers and checks that the bubble appears only after its 500 ms delay.
    ASSERT_TRUE (wavelorn::test::expectHoverHelpAfterItsDelay (button, [&] { return button.helpBubble != nullptr; }, 500));
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);  // entering alone never lights it
    EXPECT_FALSE (button.isTimerRunning());
    EXPECT_EQ (button.helpBubble->getParentComponent(), &window);
    EXPECT_TRUE (button.helpBubble->isVisible());
    EXPECT_EQ (button.helpBubble->text, "Save Preset");
    EXPECT_GT (button.helpBubble->getBounds().getCentreY(), button.getBottom());  // placed below the button

    int width = 0, height = 0;
    button.helpBubble->getContentSize (width, height);
    // The width is the text width rounded up plus 18. The height is 24 x 1.6 = 38.4, truncated to
    // 38.
    EXPECT_EQ (width, (int) std::ceil (button.helpBubble->font.getStringWidthFloat ("Save Preset")) + 18);
    EXPECT_EQ (height, (int) (24.0f * 1.6f));

    wavelorn::test::Mouse::exit (button);
    EXPECT_EQ (button.helpBubble, nullptr);
    // After the pointer leaves, the bubble is gone from the window and only the button remains as
    // a child.
    EXPECT_EQ (window.getNumChildComponents(), 1);
}
