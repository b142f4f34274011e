#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/PresetFolder.h"
#include "window/QX_PresetMenu.h"
#include "support/Display.h"
#include "support/FakePlatformServices.h"
#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/UnprivilegedFiles.h"

namespace
{
/** The popup as text: one line per entry, sub-menus indented under their folder. */
juce::String describe (const juce::PopupMenu& menu, int depth = 0)
{
    juce::String text;

    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
    {
        const auto& item = iterator.getItem();
        text << juce::String::repeatedString ("  ", depth);

        if (item.isSeparator)
            text << "---\n";
        else if (item.subMenu != nullptr)
            text << "[" << item.text << "]\n" << describe (*item.subMenu, depth + 1);
        else
            text << item.text << " #" << item.itemID << (item.isTicked ? " ticked" : "") << "\n";
    }

    return text;
}

/** The two lists, each path relative to the root. */
juce::String describeLists (const verindal::QX_PresetMenu& menu, const juce::File& root)
{
    juce::String text;

    for (int i = 0; i < menu.presetNames.size(); ++i)
        text << i << " " << menu.presetNames[i] << " = " << juce::File (menu.presetPaths[i]).getRelativePathFrom (root) << "\n";

    return text;
}

class PresetMenu : public ::testing::Test
{
protected:
    juce::File root = juce::File::createTempFile ("presets");

    // Readable by others: the scan reads as an ordinary user (an unreadable folder is then unreadable).
    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }

    void TearDown() override
    {
        ::chmod (root.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0755);
        root.deleteRecursively();
    }

    void addFile (const juce::String& relativePath)
    {
        const auto file = root.getChildFile (relativePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("<Wavelorn_Preset/>"));
    }
};
} // namespace

TEST_F (PresetMenu, ScansTheFolderTreeInNaturalOrderIntoMenuAndLists)
{
    for (const auto* path : { "a.vrp", "B.VRP", "c.txt", "Preset 10.vrp", "Preset 9.vrp", ".hidden.vrp",
                              "Factory/x.vrp", "Factory/Same.vrp", "Factory/notes.txt", "Factory/Deep/y.vrp",
                              "User/Same.vrp", "Locked/z.vrp" })
        addFile (path);

    ASSERT_TRUE (root.getChildFile ("Empty").createDirectory());
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("Factory/Loop"), true));
    ASSERT_EQ (::chmod (root.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0), 0);

    verindal::QX_PresetMenu menu;
    menu.presetsRootPath = root.getFullPathName();
    menu.selectedPresetIndex = 2;

    juce::PopupMenu popup;
    {
        wavelorn::test::ScopedUnprivilegedFiles unprivileged;
        popup = menu.createPopupMenu();
    }

    EXPECT_EQ (describe (popup),
               ".hidden #1\n"
               "a #2\n"
               "B #3 ticked\n"
               "[Empty]\n"
               "[Factory]\n"
               "  [Deep]\n"
               "    y #4\n"
               "  Same #5\n"
               "  x #6\n"
               "[Locked]\n"
               "Preset 9 #7\n"
               "Preset 10 #8\n"
               "[User]\n"
               "  Same #9\n"
               "---\n"
               "Open presets folder #-1\n");

    EXPECT_EQ (describeLists (menu, root),
               "0 .hidden = .hidden.vrp\n"
               "1 a = a.vrp\n"
               "2 B = B.VRP\n"
               "3 y = Factory/Deep/y.vrp\n"
               "4 Same = Factory/Same.vrp\n"
               "5 x = Factory/x.vrp\n"
               "6 Preset 9 = Preset 9.vrp\n"
               "7 Preset 10 = Preset 10.vrp\n"
               "8 Same = User/Same.vrp\n");

    // A rescan after removals leaves no entry of the longer list behind.
    root.getChildFile ("User").deleteRecursively();
    root.getChildFile ("Factory").deleteRecursively();
    {
        wavelorn::test::ScopedUnprivilegedFiles unprivileged;
        menu.refreshPresetList (root.getFullPathName());
    }
    EXPECT_EQ (menu.presetNames.joinIntoString ("|"), ".hidden|a|B|Preset 9|Preset 10");
    EXPECT_EQ (menu.presetPaths.size(), 5);
}

TEST_F (PresetMenu, AnEmptyOrRelativePresetsPathNamesNoFolder)
{
    addFile ("a.vrp");

    for (const auto* path : { "", "presets", "./presets" })
    {
        SCOPED_TRACE (path);
        verindal::QX_PresetMenu menu;
        menu.presetsRootPath = path;
        EXPECT_EQ (describe (menu.createPopupMenu()), "Open presets folder #-1\n");
        EXPECT_TRUE (menu.presetNames.isEmpty());
        EXPECT_TRUE (menu.presetPaths.isEmpty());
    }
}

TEST_F (PresetMenu, TheScanStopsAtItsDepthAndEntryBounds)
{
    // One preset in each of ten nested folders (each folder's sub-folder sorts before its
    // preset): folders deeper than the cap are not entered.
    juce::String folder;
    for (int depth = 1; depth <= 10; ++depth)
    {
        folder << "n" << depth << "/";
        addFile (folder + "p" + juce::String (depth) + ".vrp");
    }

    verindal::QX_PresetMenu menu;
    menu.refreshPresetList (root.getFullPathName());
    EXPECT_EQ (menu.presetNames.joinIntoString (" "), "p8 p7 p6 p5 p4 p3 p2 p1");
    static_assert (verindal::presetFolder::maxFolderDepth == 8);

    // A folder with more presets than one scan reads.
    const auto big = juce::File::createTempFile ("many-presets");
    ASSERT_TRUE (big.createDirectory());
    for (int i = 0; i < verindal::presetFolder::maxScanPresets + 10; ++i)
        ASSERT_TRUE (big.getChildFile (juce::String (i) + ".vrp").create());

    menu.refreshPresetList (big.getFullPathName());
    EXPECT_EQ (menu.presetNames.size(), verindal::presetFolder::maxScanPresets);
    big.deleteRecursively();
}

// The bound on presets is the menu's size; folders and other files count against a bound of
// their own, so a full library in folders is listed whole, and a scan that meets more of
// either kind than that (a presets folder set to "/") still stops.
TEST_F (PresetMenu, ThePresetBoundCountsPresetsAloneAndTheOtherEntriesHaveTheirOwn)
{
    static_assert (verindal::presetFolder::maxScanPresets == 5000);
    const auto folderName = [] (int f) { return "Folder " + juce::String (f).paddedLeft ('0', 2); };
    const auto addEmptyFiles = [] (const juce::File& folder, int count, const char* extension)
    {
        ASSERT_TRUE (folder.createDirectory());
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE (folder.getChildFile ("File " + juce::String (i).paddedLeft ('0', 4) + extension).create());
    };

    for (int f = 1; f <= 50; ++f)
        addEmptyFiles (root.getChildFile (folderName (f)), 100, ".vrp");

    verindal::QX_PresetMenu menu;
    menu.refreshPresetList (root.getFullPathName());
    ASSERT_EQ (menu.presetPaths.size(), 5000);
    EXPECT_EQ (juce::File (menu.presetPaths[4999]).getRelativePathFrom (root), "Folder 50/File 0099.vrp");

    // One more preset is one more than a scan lists.
    addEmptyFiles (root.getChildFile (folderName (51)), 1, ".vrp");
    menu.refreshPresetList (root.getFullPathName());
    EXPECT_EQ (menu.presetPaths.size(), 5000);

    // Folders and other files, more than their bound, before a preset: the scan stops in them.
    static_assert (verindal::presetFolder::maxScanOtherEntries == 5000);
    const auto others = juce::File::createTempFile ("many-others");
    addEmptyFiles (others.getChildFile ("A notes"), 2500, ".txt");
    for (int f = 0; f < 2500; ++f)
        ASSERT_TRUE (others.getChildFile ("B folders/" + folderName (f)).createDirectory());
    addEmptyFiles (others.getChildFile ("C presets"), 1, ".vrp");

    menu.refreshPresetList (others.getFullPathName());
    EXPECT_EQ (menu.presetPaths.size(), 0);
    others.deleteRecursively();
}

TEST_F (PresetMenu, ModifiedMarkerAndSelectionText)
{
    addFile ("User/Same.vrp");
    addFile ("Factory/Same.vrp");
    addFile ("Factory/Other.vrp");

    struct Counter : juce::ComboBox::Listener
    {
        int changes = 0;
        void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    } counter;

    verindal::QX_PresetMenu menu;
    menu.addListener (&counter);
    menu.refreshPresetList (root.getFullPathName());
    ASSERT_EQ (menu.presetNames.joinIntoString ("|"), "Other|Same|Same");

    const auto settle = [] { wavelorn::test::runMessageLoop (20); };

    menu.selectPreset (1);
    settle();
    EXPECT_EQ (menu.getText(), "Same");
    EXPECT_EQ (counter.changes, 1);

    menu.setPresetModified (true);
    EXPECT_EQ (menu.getText(), "Same*");
    menu.setPresetModified (false);
    EXPECT_EQ (menu.getText(), "Same");
    settle();
    counter.changes = 0;

    // The namesake in the other folder still reaches the listeners, and so does the same
    // preset chosen again: the listener knows whether it sounds.
    menu.selectPreset (2);
    settle();
    EXPECT_EQ (menu.selectedPresetIndex, 2);
    EXPECT_EQ (menu.getText(), "Same");
    EXPECT_EQ (counter.changes, 1);

    menu.selectPreset (2);
    settle();
    EXPECT_EQ (counter.changes, 2);

    // Outside the lists: an empty text, and "*" alone when modified.
    menu.selectPreset (7);
    EXPECT_EQ (menu.getText(), "");
    menu.setPresetModified (true);
    EXPECT_EQ (menu.getText(), "*");

    // Keys are ignored.
    EXPECT_FALSE (menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    menu.removeListener (&counter);
}

TEST_F (PresetMenu, TheSelectionFollowsItsFileThroughEveryRescan)
{
    addFile ("b.vrp");
    addFile ("c.vrp");
    verindal::QX_PresetMenu menu;
    menu.refreshPresetList (root.getFullPathName());

    // Every choice of a listed preset is a selection, once; a marker is none, nor is an
    // entry outside the lists, which names no file.
    menu.selectPreset (0);
    EXPECT_TRUE (menu.takeSelection());
    EXPECT_FALSE (menu.takeSelection());
    menu.selectPreset (0);
    EXPECT_TRUE (menu.takeSelection()) << "chosen again";
    menu.setPresetModified (true);
    EXPECT_FALSE (menu.takeSelection());
    menu.selectPreset (5);
    EXPECT_FALSE (menu.takeSelection());
    EXPECT_EQ (menu.getText(), "");
    menu.selectPreset (0);

    // A file that sorts first moves b, and the selection and the tick with it.
    addFile ("a.vrp");
    EXPECT_EQ (describe (menu.createPopupMenu()), "a #1\nb #2 ticked\nc #3\n---\nOpen presets folder #-1\n");
    EXPECT_EQ (menu.selectedPresetIndex, 1);

    // Gone: none is selected, and the name shown stays.
    ASSERT_TRUE (root.getChildFile ("b.vrp").deleteFile());
    menu.refreshPresetList (root.getFullPathName());
    EXPECT_EQ (menu.selectedPresetIndex, -1);
    menu.setPresetModified (false);
    EXPECT_EQ (menu.getText(), "b");
}

// The selected file is found again, and ticked, through whichever form of the folder the scan
// takes; a preset that is a link to another listed preset is that preset, so both are ticked.
TEST_F (PresetMenu, TheSelectedFileIsFoundWhicheverWayTheFolderIsReached)
{
    addFile ("B.vrp");
    addFile ("C.vrp");
    addFile ("Sub/D.vrp");
    ASSERT_TRUE (root.getChildFile ("B.vrp").createSymbolicLink (root.getChildFile ("A link to B.vrp"), true));
    const auto link = root.getSiblingFile (root.getFileName() + " link");
    ASSERT_TRUE (root.createSymbolicLink (link, true));

    const auto real = root.getFullPathName() + "/";
    const auto linked = link.getFullPathName() + "/";
    const auto dotted = root.getFullPathName() + "/Sub/../";
    const juce::String forms[][2] = { { real, linked }, { linked, real } };

    for (const auto& [from, to] : forms)
    {
        SCOPED_TRACE (from + " then " + to);
        verindal::QX_PresetMenu menu;

        for (const auto& [chosen, ticked] : { std::pair { 1, "A link to B #1 ticked\nB #2 ticked\nC #3\n" },
                                              std::pair { 2, "A link to B #1\nB #2\nC #3 ticked\n" } })
        {
            menu.refreshPresetList (from);
            menu.showPreset (chosen, {}, false);
            const auto chosenPath = menu.presetPaths[chosen];

            menu.presetsRootPath = to;
            EXPECT_EQ (describe (menu.createPopupMenu()), juce::String (ticked) + "[Sub]\n  D #4\n---\nOpen presets folder #-1\n");

            // The first entry that is the file: B's link comes before B.
            EXPECT_EQ (menu.selectedPresetIndex, chosen == 1 ? 0 : 2);
            EXPECT_EQ (menu.indexOfFile (chosenPath), chosen == 1 ? 0 : 2);
            EXPECT_EQ (menu.indexOfFile (menu.presetPaths[chosen]), chosen) << "the very text first";
        }

        EXPECT_EQ (menu.indexOfFile (from + "Sub/D.vrp"), 3);
        EXPECT_EQ (menu.indexOfFile (dotted + "C.vrp"), 2);
        EXPECT_EQ (menu.indexOfFile (dotted + "B.vrp"), 0);
        EXPECT_EQ (menu.indexOfFile (from + "Sub/Gone.vrp"), -1);
    }

    link.deleteFile();
}

TEST_F (PresetMenu, ThePopupsChoiceSelectsOrOpensTheFolder)
{
    addFile ("Factory/Same.vrp");
    addFile ("User/Same.vrp");
    wavelorn::test::FakePlatformServices desktop;

    struct Counter : juce::ComboBox::Listener
    {
        juce::Array<int> selections;
        void comboBoxChanged (juce::ComboBox* box) override { selections.add (static_cast<verindal::QX_PresetMenu*> (box)->selectedPresetIndex); }
    } counter;

    verindal::QX_PresetMenu menu;
    menu.addListener (&counter);
    menu.refreshPresetList (root.getFullPathName());

    // Item ids are list indices + 1; a namesake in the other folder is told too.
    verindal::QX_PresetMenu::popupMenuFinishedCallback (1, &menu);
    wavelorn::test::runMessageLoop (20);
    verindal::QX_PresetMenu::popupMenuFinishedCallback (2, &menu);
    wavelorn::test::runMessageLoop (20);
    EXPECT_EQ (counter.selections, juce::Array<int> ({ 0, 1 }));
    EXPECT_EQ (menu.getText(), "Same");

    // "Open presets folder" and a dismissal change neither the selection nor the text.
    verindal::QX_PresetMenu::popupMenuFinishedCallback (verindal::QX_PresetMenu::openPresetsFolderId, &menu);
    verindal::QX_PresetMenu::popupMenuFinishedCallback (0, &menu);
    verindal::QX_PresetMenu::popupMenuFinishedCallback (1, nullptr);
    wavelorn::test::runMessageLoop (20);
    EXPECT_EQ (counter.selections.size(), 2);
    EXPECT_EQ (menu.selectedPresetIndex, 1);

    const auto reveals = desktop.callsOf (wavelorn::test::FakePlatformServices::Kind::revealFolder);
    ASSERT_EQ (reveals.size(), 1u);
    EXPECT_EQ (reveals[0].file, root);

    // Without a presets folder there is nothing to show.
    menu.refreshPresetList ({});
    verindal::QX_PresetMenu::popupMenuFinishedCallback (verindal::QX_PresetMenu::openPresetsFolderId, &menu);
    EXPECT_EQ (desktop.callsOf (wavelorn::test::FakePlatformServices::Kind::revealFolder).size(), 1u);
    menu.removeListener (&counter);
}

TEST_F (PresetMenu, OpensAgainAfterItsPopupCloses)
{
    wavelorn::test::requireDisplay();
    addFile ("a.vrp");
    juce::Component window;
    window.setBounds (0, 0, 600, 300);
    window.addToDesktop (0);
    window.setVisible (true);

    verindal::QX_PresetMenu menu;
    menu.refreshPresetList (root.getFullPathName());
    window.addAndMakeVisible (menu);
    menu.setBounds (10, 10, 300, 40);

    // The box's own flag of an open popup is set by the click and must be cleared when the
    // popup closes (however it closes), or the next click opens nothing.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        wavelorn::test::Mouse::click (menu);
        EXPECT_TRUE (menu.isPopupActive());
        wavelorn::test::runMessageLoop (20);
        juce::PopupMenu::dismissAllActiveMenus();
        wavelorn::test::runMessageLoop (50);
        EXPECT_FALSE (menu.isPopupActive());
    }
}
