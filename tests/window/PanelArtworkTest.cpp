/*
 * Checks the embedded panel artwork against the layout that places it. Each picture must decode at
 * its declared size, strip frames and button states must differ, edges must fade out, and the
 * head-lamp strip must light the right lamps. The SVG logo may use black only, and layout
 * rectangles must fit the design area. decode finds a picture's embedded data by name, and frameOf
 * cuts a strip into frames; brightness and meanDifference measure the pixels. When the generator
 * is built, one test runs it twice and compares both outputs byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "window/PanelLayout.h"

#include "embedded/aboutLogo.h"
#include "embedded/chorusLampOff.h"
#include "embedded/chorusLampOn.h"
#include "embedded/directOff.h"
#include "embedded/directOn.h"
#include "embedded/echoLampOff.h"
#include "embedded/echoLampOn.h"
#include "embedded/echoModeKnobStrip.h"
#include "embedded/headLampStrip.h"
#include "embedded/largeKnobStrip.h"
#include "embedded/logoSvg.h"
#include "embedded/meterStrip.h"
#include "embedded/panelBackground.h"
#include "embedded/powerLampOff.h"
#include "embedded/powerLampOn.h"
#include "embedded/powerOff.h"
#include "embedded/powerOn.h"
#include "embedded/repeatModeOff.h"
#include "embedded/repeatModeOn.h"
#include "embedded/sosLampOff.h"
#include "embedded/sosLampOn.h"
#include "embedded/syncOff.h"
#include "embedded/syncOn.h"

namespace
{
namespace panel = verindal::panel;

// One embedded resource: its name as text and its bytes.
struct Embedded
{
    std::string_view name;
    const char* data;
    std::size_t size;
};

// #n turns the resource name into text and n##Size builds the size function's name, so each
// entry's name must equal the layout picture's name for decode to find it.
#define WAVELORN_EMBEDDED(n) Embedded { #n, wavelorn::resources::n, wavelorn::resources::n##Size() }
const std::vector<Embedded> embedded {
    WAVELORN_EMBEDDED (panelBackground), WAVELORN_EMBEDDED (meterStrip), WAVELORN_EMBEDDED (headLampStrip),
    WAVELORN_EMBEDDED (largeKnobStrip), WAVELORN_EMBEDDED (echoModeKnobStrip),
    WAVELORN_EMBEDDED (powerOff), WAVELORN_EMBEDDED (powerOn), WAVELORN_EMBEDDED (directOff), WAVELORN_EMBEDDED (directOn),
    WAVELORN_EMBEDDED (syncOff), WAVELORN_EMBEDDED (syncOn), WAVELORN_EMBEDDED (repeatModeOff), WAVELORN_EMBEDDED (repeatModeOn),
    WAVELORN_EMBEDDED (chorusLampOff), WAVELORN_EMBEDDED (chorusLampOn), WAVELORN_EMBEDDED (echoLampOff), WAVELORN_EMBEDDED (echoLampOn),
    WAVELORN_EMBEDDED (sosLampOff), WAVELORN_EMBEDDED (sosLampOn), WAVELORN_EMBEDDED (powerLampOff), WAVELORN_EMBEDDED (powerLampOn),
    WAVELORN_EMBEDDED (aboutLogo),
};
#undef WAVELORN_EMBEDDED

/** Every picture the layout names: the background, the About logo and each control's. */
std::vector<const panel::Picture*> layoutPictures()
{
    // The background and About logo are not layout items and are added first; the std::find check
    // keeps a picture shared by several items to one entry, so the count can match the embedded
    // list.
    std::vector<const panel::Picture*> pictures { &panel::background, &panel::aboutLogo };
    for (const auto& item : panel::items)
        for (const auto* p : { item.off, item.on })
            if (p != nullptr && std::find (pictures.begin(), pictures.end(), p) == pictures.end())
                pictures.push_back (p);
    return pictures;
}

// Linear search by name; a name with no embedded data gives an invalid image, which callers ASSERT
// against.
juce::Image decode (const panel::Picture& picture)
{
    for (const auto& e : embedded)
        if (e.name == picture.name)
            return juce::ImageFileFormat::loadFrom (e.data, e.size);
    return {};
}

juce::Image frameOf (const juce::Image& strip, const panel::Picture& picture, int frame)
{
    // Frame k takes rows k * frameHeight up to the next frame: with a frame height of 100, frame 2
    // is rows 200 to 299.
    return strip.getClippedImage ({ 0, frame * picture.frameHeight(), picture.width, picture.frameHeight() });
}

/** Mean absolute difference of two equally sized images over all four channels, 0..255. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    // Each channel difference is 0..255, and dividing by four per pixel keeps the mean on that
    // scale.
    double sum = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                 + std::abs (p.getBlue() - q.getBlue()) + std::abs (p.getAlpha() - q.getAlpha());
        }
    // The loops run over a's size, so b must be at least as large; callers pass equal sizes.
    return sum / (4.0 * a.getWidth() * a.getHeight());
}

/** Mean brightness (alpha-weighted) of a region. */
double brightness (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Alpha weighting makes transparent pixels count as dark: white at half alpha adds
            // 127.5.
            sum += c.getFloatAlpha() * (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
        }
    return sum / area.getWidth() / area.getHeight();
}
} // namespace

TEST (PanelArtwork, EveryPictureDecodesAtItsSizeAndEveryStripFrameDiffersFromTheNext)
{
    const auto pictures = layoutPictures();
    // Layout pictures are distinct, so equal counts mean no embedded picture is left out of the
    // layout.
    EXPECT_EQ (pictures.size(), embedded.size()) << "every embedded picture is named in the layout";
    for (const auto* picture : pictures)
    {
        SCOPED_TRACE (std::string (picture->name));
        const auto image = decode (*picture);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), picture->width);
        EXPECT_EQ (image.getHeight(), picture->height);
        // A height that frames does not divide would shift every frame after the first.
        EXPECT_EQ (picture->height % picture->frames, 0) << "frames tile the strip exactly";
        if (picture->frames > 1)
        {
            // Each neighbour must differ at all, and the first and last frames by more than 0.25
            // on the 0..255 scale.
            for (int k = 1; k < picture->frames; ++k)
                EXPECT_GT (meanDifference (frameOf (image, *picture, k - 1), frameOf (image, *picture, k)), 0.0) << "frame " << k;
            EXPECT_GT (meanDifference (frameOf (image, *picture, 0), frameOf (image, *picture, picture->frames - 1)), 0.25);
        }
    }
}

TEST (PanelArtwork, OnAndOffPicturesOfEveryButtonDifferClearly)
{
    for (const auto& item : panel::items)
    {
        // Only image buttons are checked, and decode dereferences both off and on for them.
        if (item.kind != panel::Kind::imageButton)
            continue;
        SCOPED_TRACE (std::string (item.id));
        const auto off = decode (*item.off), on = decode (*item.on);
        ASSERT_TRUE (off.isValid() && on.isValid());
        // Equal sizes are required before meanDifference, which reads b at a's coordinates.
        ASSERT_EQ (off.getBounds(), on.getBounds());
        EXPECT_GT (meanDifference (off, on), 2.0);
    }
}

TEST (PanelArtwork, NothingDrawnOnAControlIsCutOffAtTheEdgeOfItsPictureOrFrame)
{
    // A glow or shadow that runs past the edge ends in a straight cut the user sees around the
    // control on the panel: every picture and every strip frame fades out before its edges.
    for (const auto* picture : layoutPictures())
    {
        // The background and About logo are left out of this check.
        if (picture == &panel::background || picture == &panel::aboutLogo)
            continue;
        SCOPED_TRACE (std::string (picture->name));
        const auto image = decode (*picture);
        ASSERT_TRUE (image.isValid());
        for (int k = 0; k < picture->frames; ++k)
        {
            const auto frame = frameOf (image, *picture, k);
            const auto w = frame.getWidth(), h = frame.getHeight();
            int worst = 0;
            // worst is the highest alpha found on the top and bottom rows and, below, on the left
            // and right columns; it may reach 12 out of 255.
            for (int x = 0; x < w; ++x)
                worst = std::max ({ worst, (int) frame.getPixelAt (x, 0).getAlpha(), (int) frame.getPixelAt (x, h - 1).getAlpha() });
            for (int y = 0; y < h; ++y)
                worst = std::max ({ worst, (int) frame.getPixelAt (0, y).getAlpha(), (int) frame.getPixelAt (w - 1, y).getAlpha() });
            EXPECT_LE (worst, 12) << "frame " << k;
        }
    }
}

TEST (PanelArtwork, HeadLampStripLightsExactlyTheLampsOfItsFrame)
{
    // Frame = 4 chorus + 2 echo + S-on-S. Each lamp sits above its switch: the column of the
    // switch's click area, from the strip's top down to the switch.
    const auto& strip = *panel::find ("chorusEchoButtonAnimation");
    const auto image = decode (panel::headLampStrip);
    ASSERT_TRUE (image.isValid());
    // Scale factors from layout units to strip pixels, one for width and one for frame height.
    const auto sx = double (panel::headLampStrip.width) / strip.width;
    const auto sy = double (panel::headLampStrip.frameHeight()) / strip.height;
    const std::string_view switches[] { "chorusPowerButton", "echoPowerButton", "sosPowerButton" };
    std::vector<juce::Rectangle<int>> lamps;
    for (auto id : switches)
    {
        const auto& s = *panel::find (id);
        // A lamp's area is its switch's column, from the top of the strip down to the switch's top
        // edge.
        lamps.push_back (juce::Rectangle<int> ((int) ((s.x - strip.x) * sx), 0, (int) (s.width * sx), (int) ((s.y - strip.y) * sy)));
    }

    // Eight frames cover every on and off mix of three lamps; lamp 0 owns bit 4 and lamp 2 bit 1,
    // so frame 5 lights lamps 0 and 2.
    for (int frame = 0; frame < 8; ++frame)
    {
        const auto f = frameOf (image, panel::headLampStrip, frame);
        for (int lamp = 0; lamp < 3; ++lamp)
        {
            const auto bit = 1 << (2 - lamp);
            // frame ^ bit is the same frame with only this lamp toggled, so the comparison
            // isolates that lamp.
            const auto other = frameOf (image, panel::headLampStrip, frame ^ bit);
            const auto lit = (frame & bit) != 0;
            const auto here = brightness (f, lamps[(size_t) lamp]), there = brightness (other, lamps[(size_t) lamp]);
            // The lit version must be brighter than the unlit one by more than 15, whichever of
            // the two frames it is.
            EXPECT_GT (lit ? here - there : there - here, 15.0) << "frame " << frame << ", lamp " << lamp;
        }
    }
}

TEST (PanelArtwork, SvgLogoParsesAndIsSolidBlack)
{
    const auto size = wavelorn::resources::logoSvgSize();
    ASSERT_GT (size, 1u);
    // The size includes the trailing zero, which also ends the std::string built from the pointer.
    EXPECT_EQ (wavelorn::resources::logoSvg[size - 1], '\0') << "the text ends with a zero byte";
    const std::string text (wavelorn::resources::logoSvg);

    const auto drawable = juce::Drawable::createFromImageData (wavelorn::resources::logoSvg, size);
    ASSERT_NE (drawable, nullptr);
    // The drawable's size must fall within 30 of the expected width and height.
    EXPECT_NEAR (drawable->getWidth(), 858, 30);
    EXPECT_NEAR (drawable->getHeight(), 250, 30);
    EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

    // Every colour the document names is black, so replaceColour recolours all of it.
    const std::regex colour (R"((fill|stroke|stop-color|color)\s*[:=]\s*"?([^";\s/>]+))");
    int colours = 0;
    for (std::sregex_iterator it (text.begin(), text.end(), colour), end; it != end; ++it, ++colours)
    {
        const auto value = (*it)[2].str();
        EXPECT_TRUE (value == "#000000" || value == "#000" || value == "black" || value == "none") << value;
    }
    EXPECT_GT (colours, 0);
    // rgb() colours are rejected separately, since the captured value would not be the whole
    // colour.
    EXPECT_EQ (text.find ("rgb("), std::string::npos);
}

TEST (PanelArtwork, LayoutRectanglesLieInTheWindowAndStripControlsHaveTheirFrameSize)
{
    for (const auto& item : panel::items)
    {
        SCOPED_TRACE (std::string (item.id));
        EXPECT_GE (item.x, 0);
        EXPECT_GE (item.y, 0);
        EXPECT_LE (item.x + item.width, panel::designWidth);
        EXPECT_LE (item.y + item.height, panel::designHeight);
        if (item.off == nullptr)
            continue;
        const auto frameWidth = (float) item.off->width, frameHeight = (float) item.off->frameHeight();
        // Each strip control's rectangle is its frame size times panelScale, truncated to whole
        // pixels.
        EXPECT_EQ (item.width, (int) (frameWidth * panel::panelScale));
        EXPECT_EQ (item.height, (int) (frameHeight * panel::panelScale));
    }
}

#ifdef WAVELORN_ARTWORK_GENERATOR
TEST (PanelArtwork, GeneratorWritesTheSameBytesOnEveryRun)
{
    // The temporary path is turned into a folder holding both runs' outputs.
    const auto root = juce::File::createTempFile ("wavelorn-artwork");
    ASSERT_TRUE (root.createDirectory());
    const juce::File runs[] { root.getChildFile ("a"), root.getChildFile ("b") };

    // Both runs start at once, each writing into its own folder.
    juce::ChildProcess processes[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (processes[i].start (juce::StringArray { WAVELORN_ARTWORK_GENERATOR, runs[i].getFullPathName(),
                                                             WAVELORN_PT_SANS_REGULAR, WAVELORN_PT_SANS_BOLD },
                                         0));
    for (auto& p : processes)
    {
        EXPECT_TRUE (p.waitForProcessToFinish (240000));
        EXPECT_EQ (p.getExitCode(), 0u);
    }

    const auto files = runs[0].findChildFiles (juce::File::findFiles, false);
    // Every embedded picture plus the SVG, which is not in the embedded list.
    EXPECT_EQ ((int) files.size(), (int) embedded.size() + 1);   // the pictures and the SVG
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock a, b;
        ASSERT_TRUE (file.loadFileAsData (a));
        ASSERT_TRUE (runs[1].getChildFile (file.getFileName()).loadFileAsData (b));
        // Each file must match byte for byte between the two runs.
        EXPECT_TRUE (a == b);
    }
    root.deleteRecursively();
}
#endif
