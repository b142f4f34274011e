#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "host/Bundle.h"
#include "support/Display.h"

// The panel as a DAW shows it: two sessions whose knob and switch settings differ, each
// opened in an editor at the design width (one pixel per design unit), differ exactly in
// the regions of the controls that show those parameters.
namespace
{
using wavelorn::test::bundle;

juce::Image snapshotWith (const juce::StringArray& settings)
{
    juce::TemporaryFile png (".png");
    juce::StringArray command { WAVELORN_HOST_PROGRAM, "snapshot", bundle().getFullPathName(),
                                "--out", png.getFile().getFullPathName(), "--width", "2264", "--wait-ms", "300" };
    for (const auto& setting : settings)
        command.addArray ({ "--set", setting });

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    return juce::ImageFileFormat::loadFrom (png.getFile());
}

/** Whether two pixels differ visibly. */
bool differs (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 24;
}

struct Region
{
    const char* name;
    juce::Rectangle<int> bounds;  // design units of the panel
};
} // namespace

TEST (PanelStates, KnobAndSwitchSettingsShowInTheirControlsRegionsOnly)
{
    wavelorn::test::requireDisplay();
    // Echo intensity turned from 0 to full; chorus switched on; power switched off.
    const auto first = snapshotWith ({ "EINT=0", "CHPOWER=0", "POWER=1" });
    const auto second = snapshotWith ({ "EINT=1", "CHPOWER=1", "POWER=0" });
    ASSERT_TRUE (first.isValid() && second.isValid());
    ASSERT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 2264, 802));
    ASSERT_EQ (second.getBounds(), first.getBounds());

    // Where each parameter shows: CHPOWER in its switch, its lamp and the head-lamp strip;
    // POWER in its switch and its lamp.
    const Region changed[] {
        { "echo intensity knob", { 1534, 554, 99, 95 } },
        { "chorus switch", { 851, 565, 77, 50 } },
        { "chorus lamp", { 701, 194, 192, 45 } },
        { "head-lamp strip", { 799, 521, 350, 109 } },
        { "power switch", { 1942, 524, 122, 117 } },
        { "power lamp", { 1988, 485, 40, 34 } },
    };

    for (const auto& region : changed)
    {
        int changedPixels = 0;
        for (int y = region.bounds.getY(); y < region.bounds.getBottom(); ++y)
            for (int x = region.bounds.getX(); x < region.bounds.getRight(); ++x)
                changedPixels += differs (first.getPixelAt (x, y), second.getPixelAt (x, y)) ? 1 : 0;

        EXPECT_GT (changedPixels, 20) << region.name;
    }

    // Nothing else moves (a lamp's glow may reach a few units past its bounds).
    int strayPixels = 0;
    juce::Rectangle<int> firstStray;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            const auto inside = std::any_of (std::begin (changed), std::end (changed),
                                             [x, y] (const Region& r) { return r.bounds.expanded (6).contains (x, y); });
            if (! inside && differs (first.getPixelAt (x, y), second.getPixelAt (x, y)))
                if (strayPixels++ == 0)
                    firstStray = { x, y, 1, 1 };
        }

    EXPECT_EQ (strayPixels, 0) << "first at " << firstStray.toString();
}
