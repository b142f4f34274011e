#include <gtest/gtest.h>

#include "window/PresetSteps.h"
#include "window/QX_PresetMenu.h"

namespace
{
/** Five presets in three folders, and a link to the presets folder beside it:
    0 "1 First/A", 1 "2 Mid/B", 2 "2 Mid/C", 3 "2 Mid/D", 4 "3 Last/E". */
class PresetSteps : public ::testing::Test
{
protected:
    juce::File base = juce::File::createTempFile ("preset-steps");
    juce::File real = base.getChildFile ("Presets");
    juce::File link = base.getChildFile ("Linked presets");

    void SetUp() override
    {
        ASSERT_TRUE (base.createDirectory());
        ASSERT_TRUE (real.createSymbolicLink (link, true));
    }

    void TearDown() override { base.deleteRecursively(); }

    void makeTree() const
    {
        real.deleteRecursively();

        for (const auto* path : { "1 First/A.vrp", "2 Mid/B.vrp", "2 Mid/C.vrp", "2 Mid/D.vrp", "3 Last/E.vrp" })
        {
            const auto file = real.getChildFile (path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.create());
        }
    }

    /** The presets folder as a root path: through the real folder, the link, or a "..". */
    juce::String rootFor (char way) const
    {
        switch (way)
        {
            case 'l': return link.getFullPathName() + "/";
            case '.': return real.getFullPathName() + "/2 Mid/../";
            default:  return real.getFullPathName() + "/";
        }
    }
};

/** One step: the lists scanned through one form of the folder, the tree changed (a folder or
    file removed, a file added), the lists scanned again through another form. */
struct StepCase
{
    const char* what;
    char earlierRoot, nowRoot;
    const char* origin;   // relative to the earlier root; empty for none
    const char* removed;  // relative to the folder; empty for none
    const char* added;
    bool forwards;
    const char* expected; // the entry stepped to, relative to the now root
};

void PrintTo (const StepCase& c, std::ostream* os)
{
    *os << c.what << (c.forwards ? " (next)" : " (previous)");
}
} // namespace

TEST_F (PresetSteps, AStepLandsOnTheNeighbourOfItsFileInTheListsAsTheyAreNow)
{
    const StepCase cases[] = {
        { "still listed, moved by a file added before it", 'r', 'r', "2 Mid/C.vrp", "", "2 Mid/0.vrp", true, "2 Mid/D.vrp" },
        { "still listed, moved by a file added before it", 'r', 'r', "2 Mid/C.vrp", "", "2 Mid/0.vrp", false, "2 Mid/B.vrp" },
        { "gone", 'r', 'r', "2 Mid/C.vrp", "2 Mid/C.vrp", "", true, "2 Mid/D.vrp" },
        { "gone", 'r', 'r', "2 Mid/C.vrp", "2 Mid/C.vrp", "", false, "2 Mid/B.vrp" },
        { "gone with its folder", 'r', 'r', "2 Mid/C.vrp", "2 Mid", "", true, "3 Last/E.vrp" },
        { "gone with its folder", 'r', 'r', "2 Mid/C.vrp", "2 Mid", "", false, "1 First/A.vrp" },
        { "the last, gone: round to the first", 'r', 'r', "3 Last/E.vrp", "3 Last", "", true, "1 First/A.vrp" },
        { "the first, gone: round to the last", 'r', 'r', "1 First/A.vrp", "1 First", "", false, "3 Last/E.vrp" },
        // The neighbours are found by their files, however the folder was reached either time.
        { "listed through the link, now through the folder, gone with its folder", 'l', 'r', "2 Mid/C.vrp", "2 Mid", "", true, "3 Last/E.vrp" },
        { "listed through the link, now through the folder, gone with its folder", 'l', 'r', "2 Mid/C.vrp", "2 Mid", "", false, "1 First/A.vrp" },
        { "from a path with a \"..\", now through the link, gone", '.', 'l', "2 Mid/C.vrp", "2 Mid/C.vrp", "", true, "2 Mid/D.vrp" },
        { "listed through the link, still listed through the folder", 'l', 'r', "2 Mid/C.vrp", "", "", true, "2 Mid/D.vrp" },
        { "no file: from the selected index", 'r', 'r', "", "", "", true, "2 Mid/C.vrp" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (c));
        makeTree();

        verindal::QX_PresetMenu menu;
        menu.refreshPresetList (rootFor (c.earlierRoot));
        ASSERT_EQ (menu.presetPaths.size(), 5);
        const auto earlier = menu.listedFiles();

        if (juce::String (c.removed).isNotEmpty())
        {
            ASSERT_TRUE (real.getChildFile (c.removed).deleteRecursively());
        }

        if (juce::String (c.added).isNotEmpty())
        {
            ASSERT_TRUE (real.getChildFile (c.added).create());
        }

        menu.refreshPresetList (rootFor (c.nowRoot));
        const auto origin = juce::String (c.origin).isNotEmpty() ? rootFor (c.earlierRoot) + c.origin : juce::String();
        const auto index = verindal::presetIndexAfterStep (earlier, menu.listedFiles(), origin, 1, c.forwards);

        EXPECT_EQ (menu.presetPaths[index], rootFor (c.nowRoot) + c.expected);
    }
}
