#pragma once
#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PresetFolder.h"

namespace verindal
{
/**
    The preset menu at the top of the window. It keeps no items of its own: each time it
    opens it scans the presets folder tree into a fresh popup (a sub-menu per folder, an
    item per preset file, then "Open presets folder") and into two parallel lists, preset
    names and full paths, in scan order. The window's preset bar works on these lists by
    index; the menu only selects and shows, with a trailing "*" while the preset is modified.
*/
class QX_PresetMenu : public juce::ComboBox
{
public:
    QX_PresetMenu();
    ~QX_PresetMenu() override;

    /** Keys are ignored, so the box's arrow-key stepping is off. */
    bool keyPressed (const juce::KeyPress&) override;
    void showPopup() override;

    /** Scans one folder into the menu and the lists, sub-folders first where they sort
        first; appends "/" to the path. An empty or relative root names no folder. */
    void addPresetFolderToMenu (juce::PopupMenu& menu, juce::String& folderPath);
    static void popupMenuFinishedCallback (int result, QX_PresetMenu* presetMenu);
    /** Shows or removes the trailing "*" after the selected preset's name. */
    void setPresetModified (bool modified);
    /** Stores the root and rebuilds both lists without showing anything. */
    void refreshPresetList (const juce::String& rootPath);
    /** Rescans the root into both lists and returns the popup that showPopup shows. */
    juce::PopupMenu createPopupMenu();

    /** Selects a list index and shows its name (empty outside the lists), telling the
        listeners asynchronously. A listed preset reaches them even when its name is the one
        shown (the same preset, or a namesake in another folder). */
    void selectPreset (int index);
    /** The preset bar's arrows: rescans rootPath (refreshPresetList), then selects
        (selectPreset) the entry one step from the preset known by its file, origin, or from
        the selected entry's file when origin is empty (presetIndexAfterStep). Returns the
        index selected; -1, selecting nothing, when stepping back with nothing listed. */
    int stepSelection (const juce::String& rootPath, const juce::String& origin, bool forwards);
    /** Whether the change the listeners are being told of is a selection (selectPreset) and
        not only a new marker or text; true once per selection. */
    bool takeSelection();
    /** Shows a preset as selected without telling the listeners: its list index (outside the
        lists for none of them), its name, and the "*" when modified. */
    void showPreset (int index, const juce::String& name, bool modified);
    /** The name the box shows, without the marker: the box's own word for none (its text
        when nothing is selected) when it shows no preset's name. */
    juce::String getShownName() const;

    /** The listed paths with their resolved forms, as the last scan found them. */
    const presetFolder::ListedFiles& listedFiles() const noexcept { return listed; }
    /** The index of the first entry that names the file at path (presetFolder::indexOfFile over
        presetPaths), for the cost of one resolution at most; -1 for none. */
    int indexOfFile (const juce::String& path) const { return listed.indexOf (path); }

    int selectedPresetIndex = 1;
    juce::String presetsRootPath;
    int scanIndex = 0;
    juce::StringArray presetPaths;
    juce::StringArray presetNames;
    bool modifiedMarker = false;
    int popupMaxColumns = 1;
    bool popupUpwards = false;
    juce::Component* popupTarget = this;
    /** Called before the popup scans the presets folder and before "Open presets folder"
        shows it, so the owner can point the menu at the folder in force (refreshPresetList). */
    std::function<void()> beforeFolderUse;
    /** Called after every scan that rebuilt the lists, so the owner can find its entries
        again by their paths. */
    std::function<void()> listsRebuilt;

    static constexpr int openPresetsFolderId = -1;

private:
    void rescan (juce::PopupMenu& menu);
    void addFolder (juce::PopupMenu& menu, const juce::File& folder, const juce::String& resolvedFolder, int depth);

    /** The text the box shows: the shown name, then the marker once. A name's own "*" is
        part of the name, never taken for the marker. */
    juce::String displayText() const;

    presetFolder::ScanBudget budget;
    juce::String shownName;
    juce::String scanSelectedPath, scanSelectedResolved;
    presetFolder::ListedFiles listed;
    bool selectionPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QX_PresetMenu)
};
} // namespace verindal
