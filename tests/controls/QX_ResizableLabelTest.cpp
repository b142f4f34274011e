/*
 * Tests that QX_ResizableLabel paints through its own look-and-feel, wraps onto no more than two
 * lines and halves its text alpha when disabled. It also tests that QX_ResizableComboBox writes
 * its help text into a help label while hovered, clears it on exit and consumes no navigation
 * keys. inkRows measures how tall the painted text is. BlockLabels turns any drawing done by the
 * window's look-and-feel into solid red, so it can be told apart.
 */
#include <gtest/gtest.h>
#include "controls/QX_ResizableComboBox.h"
#include "controls/QX_ResizableLabel.h"

namespace
{
/** Rows of an image that hold any ink. */
juce::Range<int> inkRows (const juce::Image& image)
{
    // -1 means no inked row has been found yet.
    int first = -1, last = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                if (first < 0)
                    first = y;
                last = y;
                // One inked pixel is enough for a row, so the scan moves on to the next row.
                break;
            }

    // Range ends are exclusive, hence last + 1. For example, ink in rows 3 to 22 gives (3, 23),
    // length 20. An image with no ink gives an empty range.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

/** A window look-and-feel that paints every label as a solid block. */
struct BlockLabels : juce::LookAndFeel_V4
{
    // Fills the whole label, so a red pixel at (0, 0) would show that the window's look had
    // painted it.
    void drawLabel (juce::Graphics& g, juce::Label&) override { g.fillAll (juce::Colours::red); }
};
} // namespace

TEST (QX_ResizableLabel, PaintsThroughItsOwnLookAndFeelInAtMostTwoLines)
{
    BlockLabels windowLook;
    juce::Component window;
    window.setLookAndFeel (&windowLook);

    QX_ResizableLabel label ("caption", "CHORUS LEVEL AND SOME MORE WORDS THAN FIT");
    window.addAndMakeVisible (label);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setFont (juce::Font (20.0f));
    // The 70-pixel width forces wrapping. The height would fit many lines, so any two-line cap
    // must come from the label itself.
    label.setBounds (0, 0, 70, 200);  // tall enough for many lines
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({});

    const auto image = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    EXPECT_NE (image.getPixelAt (0, 0), juce::Colours::red);  // not the window's drawing
    const auto rows = inkRows (image);
    // With a 20-point font, more than 20 inked rows means a second line, and at most 40 means
    // there is no third.
    EXPECT_GT (rows.getLength(), 20);      // wrapped onto a second line
    EXPECT_LE (rows.getLength(), 2 * 20);  // but never a third

    // Disabled: text at half its alpha.
    label.setText ("MIX", juce::dontSendNotification);
    label.setEnabled (false);
    const auto disabled = label.createComponentSnapshot (label.getLocalBounds(), true, 1.0f);
    // Antialiased edges are fainter, so the highest alpha is the text's full alpha. Halved, that
    // is about 128 of 255.
    int maxAlpha = 0;
    for (int y = 0; y < disabled.getHeight(); ++y)
        for (int x = 0; x < disabled.getWidth(); ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) disabled.getPixelAt (x, y).getAlpha());
    EXPECT_NEAR (maxAlpha, 128, 2);

    // Detaches the window from the local look-and-feel before either one is destroyed.
    window.setLookAndFeel (nullptr);
}

TEST (QX_ResizableComboBox, WritesItsHelpWhileHoveredAndIgnoresKeys)
{
    verindal::QX_ResizableComboBox box;
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    box.setSelectedId (1, juce::dontSendNotification);

    // One synthetic event with the box as its component is reused. It is handed straight to the
    // handlers rather than going through the desktop.
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                         1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &box, &box,
                                         juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    box.mouseEnter (event);  // no help label: nothing to write, nothing breaks

    juce::Label help;
    help.setText ("before", juce::dontSendNotification);
    box.helpLabel = &help;
    box.helpText = "Pick one";

    box.mouseEnter (event);
    EXPECT_EQ (help.getText(), "Pick one");
    box.mouseExit (event);
    // Leaving clears the label to empty rather than putting back "before".
    EXPECT_EQ (help.getText(), "");

    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::returnKey })
        EXPECT_FALSE (box.keyPressed (juce::KeyPress (key)));
    EXPECT_EQ (box.getSelectedId(), 1);
}
