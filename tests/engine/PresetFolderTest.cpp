#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/PresetFolder.h"

namespace
{
namespace presetFolder = verindal::presetFolder;

/** A presets folder with a "Factory" sub-folder, a link to the whole folder beside it, and
    the folder's path as the system resolves it (the temporary folder may itself be a link). */
class PresetFolderTree : public ::testing::Test
{
protected:
    juce::File base = juce::File::createTempFile ("preset-folder");
    juce::File real = base.getChildFile ("Presets");
    juce::File link = base.getChildFile ("Linked presets");
    juce::String resolvedReal;

    void SetUp() override
    {
        ASSERT_TRUE (real.getChildFile ("Factory").createDirectory());
        ASSERT_TRUE (real.createSymbolicLink (link, true));
        resolvedReal = presetFolder::resolvedPath (real.getFullPathName());
        ASSERT_TRUE (resolvedReal.isNotEmpty());
    }

    void TearDown() override { base.deleteRecursively(); }

    juce::File addPresetFile (const juce::String& relativePath)
    {
        const auto file = real.getChildFile (relativePath);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText ("<Wavelorn_Preset/>"));
        return file;
    }

    /** The same place written three ways: through the real folder, through the link, and
        with a ".." in it. */
    juce::StringArray waysTo (const juce::String& relativePath) const
    {
        return { real.getFullPathName() + "/" + relativePath, link.getFullPathName() + "/" + relativePath,
                 real.getFullPathName() + "/Factory/../" + relativePath };
    }
};
} // namespace

// A file gone since it was listed can no longer be resolved itself: its folder still can, so a
// path to it through a linked folder or a ".." still names the path through the real folder.
TEST_F (PresetFolderTree, AGoneFileStillMatchesItsPathThroughAnyFormOfItsFolder)
{
    const auto file = addPresetFile ("Factory/Gone.vrp");
    ASSERT_TRUE (file.deleteFile());
    const auto ways = waysTo ("Factory/Gone.vrp");

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way);
        EXPECT_EQ (presetFolder::resolvedPath (way), resolvedReal + "/Factory/Gone.vrp");
        EXPECT_TRUE (presetFolder::sameFile (way, ways[0]));
        EXPECT_EQ (presetFolder::indexOfFile ({ waysTo ("Factory/Other.vrp")[0], way }, ways[0]), 1);
        EXPECT_FALSE (presetFolder::sameFile (way, waysTo ("Factory/Other.vrp")[0])) << "another gone file";
    }

    // A folder gone as well leaves nothing to resolve: the path stays as it is.
    const auto inGoneFolder = link.getFullPathName() + "/Gone folder/x.vrp";
    EXPECT_EQ (presetFolder::resolvedPath (inGoneFolder), inGoneFolder);
    EXPECT_FALSE (presetFolder::sameFile (inGoneFolder, real.getFullPathName() + "/Gone folder/x.vrp"));
}

// Natural order ignoring case, as the full paths sort: the names follow the same "/", so a
// leading blank or number compares as it does there.
TEST_F (PresetFolderTree, AListingSortsAsItsFullPathsDo)
{
    for (const auto* name : { "b.vrp", " c.vrp", "A.vrp", "a.vrp", "10.vrp", "9.vrp", "007.vrp", "7.vrp", "x 10.vrp", "x 9.vrp", "x9.vrp", "_z.vrp" })
        addPresetFile (juce::String ("Factory/") + name);

    auto budget = presetFolder::maxScanEntries;
    juce::StringArray names;
    for (const auto& entry : presetFolder::list (real.getChildFile ("Factory"), budget))
        names.add (entry.getFileName());

    EXPECT_EQ (names.joinIntoString ("|"), " c.vrp|_z.vrp|007.vrp|7.vrp|9.vrp|10.vrp|A.vrp|a.vrp|b.vrp|x 9.vrp|x 10.vrp|x9.vrp");
}
