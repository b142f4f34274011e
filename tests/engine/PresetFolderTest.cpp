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

// The scan resolves no preset it lists: the folder's resolved path and the entry's name, but
// for an entry that is itself a link. Every kind of entry resolves as its own path does.
TEST_F (PresetFolderTree, AListedEntryResolvesFromItsFolderAsItsOwnPathDoes)
{
    addPresetFile ("Factory/Plain.vrp");
    addPresetFile ("Factory/Notes.txt");
    addPresetFile ("Elsewhere/Target.vrp");
    ASSERT_TRUE (real.getChildFile ("Factory/Plain.vrp").createSymbolicLink (real.getChildFile ("Factory/Link to plain.vrp"), true));
    ASSERT_TRUE (real.getChildFile ("Elsewhere/Target.vrp").createSymbolicLink (real.getChildFile ("Factory/Link out.vrp"), true));
    ASSERT_TRUE (real.getChildFile ("Factory/Missing.vrp").createSymbolicLink (real.getChildFile ("Factory/Dangling.vrp"), true));
    ASSERT_TRUE (real.getChildFile ("Factory/Folder.vrp").createDirectory());
    ASSERT_EQ (::mkfifo (real.getChildFile ("Factory/Fifo.vrp").getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& folder : { real.getChildFile ("Factory"), link.getChildFile ("Factory") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        const auto resolvedFolder = presetFolder::resolvedPath (folder.getFullPathName());
        presetFolder::ScanBudget budget;
        juce::StringArray presets;

        for (const auto& entry : presetFolder::list (folder, budget))
        {
            SCOPED_TRACE (entry.getFileName());
            const auto resolved = presetFolder::resolvedPresetFile (resolvedFolder, entry);
            EXPECT_EQ (resolved, presetFolder::isPresetFile (entry) ? presetFolder::resolvedPath (entry.getFullPathName()) : juce::String());

            if (resolved.isNotEmpty())
                presets.add (entry.getFileName() + " = " + juce::File (resolved).getRelativePathFrom (juce::File (resolvedReal)));
        }

        EXPECT_EQ (presets.joinIntoString ("|"), "Link out.vrp = Elsewhere/Target.vrp|Link to plain.vrp = Factory/Plain.vrp|Plain.vrp = Factory/Plain.vrp");
        EXPECT_EQ (presetFolder::resolvedChild (resolvedFolder, "Folder.vrp"), resolvedReal + "/Factory/Folder.vrp");
    }

    EXPECT_EQ (presetFolder::resolvedChild ("/", "Presets"), "/Presets");
}

// Listed files answer as indexOfFile over their paths, each way: the very same text first,
// then the first entry that is the same file (a link to a listed preset is that preset).
TEST_F (PresetFolderTree, ListedFilesFindAFileAsIndexOfFileDoes)
{
    addPresetFile ("Factory/B.vrp");
    addPresetFile ("Factory/C.vrp");
    addPresetFile ("Factory/Gone.vrp");
    ASSERT_TRUE (real.getChildFile ("Factory/B.vrp").createSymbolicLink (real.getChildFile ("Factory/A link to B.vrp"), true));

    const auto realPath = [this] (const char* name) { return waysTo (juce::String ("Factory/") + name)[0]; };
    const auto linkedPath = [this] (const char* name) { return waysTo (juce::String ("Factory/") + name)[1]; };
    const auto dottedPath = [this] (const char* name) { return waysTo (juce::String ("Factory/") + name)[2]; };

    // Listed through the link, as a presets folder reached that way is.
    const juce::StringArray paths { linkedPath ("A link to B.vrp"), linkedPath ("B.vrp"), linkedPath ("C.vrp"), linkedPath ("Gone.vrp") };
    presetFolder::ListedFiles listed;
    for (const auto& path : paths)
        listed.add (path, presetFolder::resolvedPath (path));

    ASSERT_TRUE (real.getChildFile ("Factory/Gone.vrp").deleteFile());

    struct Case { juce::String path; int index; };
    const Case cases[] = {
        { linkedPath ("B.vrp"), 1 },            // the very text, though the link before it is B too
        { realPath ("B.vrp"), 0 },              // another way to B: the first entry that is B
        { dottedPath ("C.vrp"), 2 },
        { realPath ("A link to B.vrp"), 0 },
        { realPath ("Gone.vrp"), 3 },           // gone since it was listed
        { dottedPath ("Gone.vrp"), 3 },
        { realPath ("D.vrp"), -1 },
        { "relative/B.vrp", -1 },
        { {}, -1 },
    };

    const presetFolder::HashedFiles hashed (listed);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto resolved = presetFolder::resolvedPath (c.path);
        EXPECT_EQ (presetFolder::indexOfFile (paths, c.path), c.index);
        EXPECT_EQ (listed.indexOf (c.path), c.index);
        EXPECT_EQ (listed.indexOf (c.path, resolved), c.index);
        EXPECT_EQ (hashed.indexOf (c.path, resolved), c.index);
    }

    EXPECT_EQ (listed.path (4), juce::String());
    EXPECT_EQ (listed.resolved (1), resolvedReal + "/Factory/B.vrp");
    listed.clear();
    EXPECT_EQ (listed.size(), 0);
    EXPECT_EQ (listed.indexOf (linkedPath ("B.vrp")), -1);
}

// Natural order ignoring case, as the full paths sort: the names follow the same "/", so a
// leading blank or number compares as it does there.
TEST_F (PresetFolderTree, AListingSortsAsItsFullPathsDo)
{
    for (const auto* name : { "b.vrp", " c.vrp", "A.vrp", "a.vrp", "10.vrp", "9.vrp", "007.vrp", "7.vrp", "x 10.vrp", "x 9.vrp", "x9.vrp", "_z.vrp" })
        addPresetFile (juce::String ("Factory/") + name);

    presetFolder::ScanBudget budget;
    juce::StringArray names;
    for (const auto& entry : presetFolder::list (real.getChildFile ("Factory"), budget))
        names.add (entry.getFileName());

    EXPECT_EQ (names.joinIntoString ("|"), " c.vrp|_z.vrp|007.vrp|7.vrp|9.vrp|10.vrp|A.vrp|a.vrp|b.vrp|x 9.vrp|x 10.vrp|x9.vrp");
}

// Every entry a listing reads counts against one bound, the presets' or the others', so a
// scan's time stays bounded whatever the folder holds: an entry left out (a link to a folder)
// costs as much as one listed. An entry whose kind is spent ends this listing and the later ones.
TEST_F (PresetFolderTree, AListingCountsEachEntryItReadsByItsKind)
{
    addPresetFile ("Factory/A.vrp");
    addPresetFile ("Factory/B.VRP");
    addPresetFile ("Factory/Notes.txt");
    ASSERT_TRUE (real.getChildFile ("Factory/Folder.vrp").createDirectory());
    ASSERT_TRUE (real.createSymbolicLink (real.getChildFile ("Factory/Link to presets"), true));
    const auto factory = real.getChildFile ("Factory");

    presetFolder::ScanBudget budget;
    EXPECT_EQ (presetFolder::list (factory, budget).size(), 4);
    EXPECT_EQ (budget.presets, presetFolder::maxScanPresets - 2);
    EXPECT_EQ (budget.others, presetFolder::maxScanOtherEntries - 3);

    presetFolder::ScanBudget onePreset { 1, 100 };
    EXPECT_LE (presetFolder::list (factory, onePreset).size(), 3);
    EXPECT_EQ (onePreset.presets, -1);
    EXPECT_TRUE (presetFolder::list (real, onePreset).isEmpty()) << "the scan is over";
}
