#include <gtest/gtest.h>

#include "window/QX_ScaledImage.h"

namespace
{
juce::Image solid (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

/** What the component paints into a clear canvas, at a device scale (the editor's zoom). */
juce::Image paintedBy (verindal::QX_ScaledImage& background, int width, int height, float deviceScale = 1.0f)
{
    juce::Image canvas (juce::Image::ARGB, width, height, true);
    juce::Graphics g (canvas);
    g.addTransform (juce::AffineTransform::scale (deviceScale));
    background.paint (g);
    return canvas;
}

bool isClear (const juce::Image& canvas)
{
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (canvas.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

bool isRed (juce::Colour c) { return c.getAlpha() == 255 && c.getRed() > 250 && c.getBlue() < 5; }
bool isBlue (juce::Colour c) { return c.getAlpha() == 255 && c.getBlue() > 250 && c.getRed() < 5; }
} // namespace

TEST (ScaledImage, ANullImagePaintsNothing)
{
    verindal::QX_ScaledImage background;
    background.scale = 0.5f;
    EXPECT_TRUE (isClear (paintedBy (background, 100, 50)));
    EXPECT_TRUE (background.getDeviceCopy().isNull());

    // Nor does the copy of the picture it held before.
    background.image = solid (200, 100, juce::Colours::red);
    ASSERT_TRUE (isRed (paintedBy (background, 100, 50).getPixelAt (50, 25)));
    background.image = {};
    EXPECT_TRUE (isClear (paintedBy (background, 100, 50)));
}

TEST (ScaledImage, TheCopyIsRebuiltWhenTheScaleOrTheImageChangesAndOnlyThen)
{
    // The panel's picture at the panel scale spans the design width and is about 723 high.
    verindal::QX_ScaledImage background;
    background.image = solid (3840, 1226, juce::Colours::red);
    background.scale = 0.58958334f;
    const auto panel = paintedBy (background, 2300, 760);
    EXPECT_EQ (background.getDeviceCopy().getBounds(), juce::Rectangle<int> (0, 0, 2264, 723));
    EXPECT_TRUE (isRed (panel.getPixelAt (2260, 719)));
    EXPECT_EQ (panel.getPixelAt (2264, 100).getAlpha(), 0);
    EXPECT_EQ (panel.getPixelAt (100, 723).getAlpha(), 0);

    background.image = solid (400, 200, juce::Colours::red);
    background.scale = 0.5f;
    paintedBy (background, 300, 150);
    auto copy = background.getDeviceCopy();
    EXPECT_EQ (copy.getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    const auto sameCopy = [&] { return background.getDeviceCopy() == copy; };

    // Nothing changed: the same copy (an image compares equal only to its own pixels).
    paintedBy (background, 300, 150);
    EXPECT_TRUE (sameCopy()) << "kept while nothing changed";

    // The editor drawn larger: a copy at the new device size, kept while that size holds.
    paintedBy (background, 450, 225, 1.5f);
    EXPECT_FALSE (sameCopy()) << "rebuilt for the change";
    EXPECT_EQ (background.getDeviceCopy().getBounds(), juce::Rectangle<int> (0, 0, 300, 150));
    copy = background.getDeviceCopy();
    paintedBy (background, 450, 225, 1.5f);
    EXPECT_TRUE (sameCopy()) << "kept while nothing changed";

    // Another scale.
    background.scale = 0.25f;
    const auto quarter = paintedBy (background, 300, 150);
    EXPECT_FALSE (sameCopy()) << "rebuilt for the change";
    EXPECT_EQ (background.getDeviceCopy().getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_TRUE (isRed (quarter.getPixelAt (96, 46)));
    EXPECT_EQ (quarter.getPixelAt (100, 10).getAlpha(), 0);
    copy = background.getDeviceCopy();

    // Another picture of the same size.
    background.image = solid (400, 200, juce::Colours::blue);
    const auto blue = paintedBy (background, 300, 150);
    EXPECT_FALSE (sameCopy()) << "rebuilt for the change";
    EXPECT_TRUE (isBlue (blue.getPixelAt (50, 25)));
    copy = background.getDeviceCopy();
    paintedBy (background, 300, 150);
    EXPECT_TRUE (sameCopy()) << "kept while nothing changed";
}
