#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/PresetFolder.h"
#include "engine/WavelornAudioProcessor.h"
#include "window/PresetSteps.h"
#include "window/QX_PresetMenu.h"

// Preset lookups in a big library: 50 folders of 100 presets, each file a preset of the
// processor's sound, made in a temporary folder when the first of these benchmarks starts and
// removed when the program ends. Each benchmark times the window's own work and, in the same
// iterations, the same work with files compared by their path text alone (a reference that
// misses a presets folder reached another way; its step looks each gone entry up by a pass
// over the texts); the library lies as deep as the default presets folder of a home folder,
// since a resolution walks every part of a path.
// Counters: ms (ours), textMs (the reference), ratio (ours / reference, over all iterations).
//   BM_PresetMenuScan: opening the menu (a rescan of the 5,000 presets, the scan's bound on
//     presets, then finding the preset that sounds).
//   BM_PresetMenuScanAtItsBounds: the same in a tree that holds more than a scan reads, a
//     file of another kind beside each preset: the longest a scan takes (5,000 presets and
//     5,000 other entries read), as with a presets folder set to "/".
//   BM_PresetStepPastDeletedFolder: "next" on the first preset of folder 10, after folder 10
//     went from the disk, as the window does it (QX_PresetMenu::stepSelection: the rescan,
//     the preset that sounds found again (it is gone), the nearest entry after it that is
//     still listed), then the load of the preset it lands on, as the window's menu handler
//     loads it; the reference loads the same file. loadMs: the load alone, within ms.
namespace
{
using namespace verindal;

constexpr int libraryFolders = 50;
constexpr int presetsPerFolder = 100;
constexpr int deletedFolder = 10;

/** The library's files are the benchmarks' ground: without them no figure means anything. */
void ensure (bool done, const char* what)
{
    if (! done)
    {
        std::fprintf (stderr, "PresetLookupBench: could not %s\n", what);
        std::abort();
    }
}

struct PresetLibrary
{
    PresetLibrary()
    {
        // JUCE's list of what it deletes at shutdown is a static made by the first such object.
        // Made here, it outlives this library, whose framework deletes them when the program
        // ends; made later by the menu, it would be gone by then.
        juce::Desktop::getInstance();

        ensure (base.getChildFile ("settings").createDirectory(), "make the settings folder");
        processor = std::make_unique<WavelornAudioProcessor> (base.getChildFile ("settings"));
        juce::XmlElement xml (WavelornAudioProcessor::presetRootTag);
        processor->writePresetToXml (xml, true);
        const auto text = xml.toString();

        for (int f = 1; f <= libraryFolders; ++f)
        {
            ensure (folder (f).createDirectory(), "make a folder");

            for (int p = 1; p <= presetsPerFolder; ++p)
                ensure (preset (f, p).replaceWithText (text), "make a preset");
        }

        // More than a scan reads: another file beside each preset, and a folder more.
        for (int f = 1; f <= libraryFolders + 1; ++f)
        {
            const auto folder = beyondBounds.getChildFile ("Folder " + juce::String (f).paddedLeft ('0', 2));
            ensure (folder.createDirectory(), "make a folder");

            for (int p = 1; p <= presetsPerFolder; ++p)
            {
                ensure (folder.getChildFile ("Preset " + juce::String (p).paddedLeft ('0', 3) + ".vrp").create(), "make a preset");
                ensure (folder.getChildFile ("Preset " + juce::String (p).paddedLeft ('0', 3) + ".txt").create(), "make a file");
            }
        }
    }

    ~PresetLibrary()
    {
        processor.reset();
        base.deleteRecursively();
    }

    juce::File folder (int number) const { return root.getChildFile ("Folder " + juce::String (number).paddedLeft ('0', 2)); }
    juce::File preset (int folderNumber, int number) const
    {
        return folder (folderNumber).getChildFile ("Preset " + juce::String (number).paddedLeft ('0', 3) + ".vrp");
    }

    // Deleted in the file manager: gone from the tree (moved out of it, so it comes back cheaply).
    void deleteFolder (int number) const { ensure (folder (number).moveFileTo (away), "delete a folder"); }
    void restoreFolder (int number) const { ensure (away.moveFileTo (folder (number)), "restore a folder"); }

    juce::ScopedJuceInitialiser_GUI framework;
    const juce::File base = juce::File::createTempFile ("wavelorn-bench-presets");
    const juce::File root = base.getChildFile ("home/musician/Documents/Maker/Presets/Wavelorn");
    const juce::File away = base.getChildFile ("deleted");
    const juce::File beyondBounds = base.getChildFile ("home/musician/Documents/Maker/Presets/Beyond bounds");
    std::unique_ptr<WavelornAudioProcessor> processor;
};

PresetLibrary& library()
{
    static PresetLibrary presets;
    return presets;
}

double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 1.0e-3;
}

/** The menu's scan with files compared by their text: the same folders, popup and lists. */
struct TextScan
{
    juce::StringArray names, paths;
    juce::String selectedPath, soundingPath;
    presetFolder::ScanBudget budget;
    int selectedIndex = -1, soundingIndex = -1;

    juce::PopupMenu scan (const juce::File& root)
    {
        names.clear();
        paths.clear();
        budget = {};

        juce::PopupMenu menu;
        addFolder (menu, root, 0);
        menu.addSeparator();
        menu.addItem (QX_PresetMenu::openPresetsFolderId, "Open presets folder", true, false);
        selectedIndex = paths.indexOf (selectedPath);
        soundingIndex = paths.indexOf (soundingPath);
        return menu;
    }

    void addFolder (juce::PopupMenu& menu, const juce::File& folder, int depth)
    {
        for (const auto& child : presetFolder::list (folder, budget))
        {
            if (child.isDirectory())
            {
                if (depth >= presetFolder::maxFolderDepth)
                    continue;

                juce::PopupMenu subMenu;
                addFolder (subMenu, child, depth + 1);
                menu.addSubMenu (child.getFileName(), subMenu, true);
            }
            else if (presetFolder::isPresetFile (child))
            {
                menu.addItem (paths.size() + 1, child.getFileNameWithoutExtension(), true, child.getFullPathName() == selectedPath);
                names.add (child.getFileNameWithoutExtension());
                paths.add (child.getFullPathName());
            }
        }
    }
};

/** The step past a gone entry, with files compared by their text. */
int textIndexAfterStep (const juce::StringArray& earlierPaths, const juce::StringArray& paths, const juce::String& origin)
{
    if (const auto index = paths.indexOf (origin); index >= 0)
        return nextPresetIndex (index, paths.size());

    for (auto i = earlierPaths.indexOf (origin) + 1; i < earlierPaths.size(); ++i)
        if (const auto index = paths.indexOf (earlierPaths[i]); index >= 0)
            return index;

    return 0;
}

struct SideBySide
{
    double ours = 0.0, text = 0.0, load = 0.0;

    /** One iteration: its time is ours. */
    void add (benchmark::State& state, double oursSeconds, double textSeconds)
    {
        ours += oursSeconds;
        text += textSeconds;
        state.SetIterationTime (oursSeconds);
    }

    void report (benchmark::State& state) const
    {
        const auto iterations = (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
        state.counters["ms"] = ours * 1.0e3 / iterations;
        if (load > 0.0)
            state.counters["loadMs"] = load * 1.0e3 / iterations;
        state.counters["textMs"] = text * 1.0e3 / iterations;
        state.counters["ratio"] = text > 0.0 ? ours / text : 0.0;
    }
};

/** Opening the menu on a folder, with the preset that sounds found again. */
void scanMenu (benchmark::State& state, const juce::File& root, const juce::String& sounding)
{
    QX_PresetMenu menu;
    int found = -1;
    menu.listsRebuilt = [&] { found = menu.indexOfFile (sounding); };
    menu.refreshPresetList (root.getFullPathName());
    menu.selectedPresetIndex = menu.presetPaths.indexOf (sounding);

    TextScan text;
    text.selectedPath = text.soundingPath = sounding;

    SideBySide timing;

    for (auto _ : state)
    {
        const auto start = nowSeconds();
        const auto popup = menu.createPopupMenu();
        const auto middle = nowSeconds();
        const auto textPopup = text.scan (root);
        const auto end = nowSeconds();

        if (found != menu.selectedPresetIndex || found != text.soundingIndex || menu.presetPaths != text.paths)
        {
            state.SkipWithError ("the scans disagree");
            return;
        }

        timing.add (state, middle - start, end - middle);
    }

    timing.report (state);
    state.counters["presets"] = menu.presetPaths.size();
}

void BM_PresetMenuScan (benchmark::State& state)
{
    const auto& presets = library();
    scanMenu (state, presets.root, presets.preset (25, 50).getFullPathName());
}
BENCHMARK (BM_PresetMenuScan)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_PresetMenuScanAtItsBounds (benchmark::State& state)
{
    const auto& presets = library();
    scanMenu (state, presets.beyondBounds, presets.beyondBounds.getChildFile ("Folder 25/Preset 050.vrp").getFullPathName());
}
BENCHMARK (BM_PresetMenuScanAtItsBounds)->UseManualTime()->Unit (benchmark::kMillisecond);

void BM_PresetStepPastDeletedFolder (benchmark::State& state)
{
    const auto& presets = library();
    auto& processor = *presets.processor;
    const auto root = presets.root.getFullPathName();
    const auto sounding = presets.preset (deletedFolder, 1).getFullPathName();
    const auto expected = presets.preset (deletedFolder + 1, 1).getFullPathName();

    // The window finds the preset that sounds again after every scan.
    QX_PresetMenu menu;
    int found = -1;
    menu.listsRebuilt = [&] { found = menu.indexOfFile (sounding); };
    TextScan text;
    text.selectedPath = text.soundingPath = sounding;

    SideBySide timing;

    for (auto _ : state)
    {
        menu.refreshPresetList (root);
        menu.selectedPresetIndex = found;
        presets.deleteFolder (deletedFolder);

        // As the window's "nextButton" and then its menu handler do.
        const auto start = nowSeconds();
        const auto index = menu.stepSelection (root, {}, true);
        const auto selected = menu.takeSelection();
        const auto loadStart = nowSeconds();
        const auto loaded = selected && processor.loadPresetFile (menu.presetPaths[menu.selectedPresetIndex]);
        const auto middle = nowSeconds();

        presets.restoreFolder (deletedFolder);
        text.scan (presets.root);
        presets.deleteFolder (deletedFolder);

        const auto textStart = nowSeconds();
        const auto textEarlierPaths = text.paths;
        const auto textOrigin = textEarlierPaths[text.selectedIndex];
        text.scan (presets.root);
        const auto textIndex = textIndexAfterStep (textEarlierPaths, text.paths, textOrigin);
        const auto textLoaded = processor.loadPresetFile (text.paths[textIndex]);
        const auto end = nowSeconds();

        presets.restoreFolder (deletedFolder);

        if (menu.presetPaths[index] != expected || menu.selectedPresetIndex != index || ! loaded || processor.currentPresetPath.get() != expected
            || text.paths[textIndex] != expected || ! textLoaded || found != -1 || text.soundingIndex != -1)
        {
            state.SkipWithError ("the step went elsewhere");
            return;
        }

        timing.add (state, middle - start, end - textStart);
        timing.load += middle - loadStart;
    }

    timing.report (state);
}
BENCHMARK (BM_PresetStepPastDeletedFolder)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
