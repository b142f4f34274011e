#include "window/QX_PresetMenu.h"

#include <utility>

#include "engine/PresetFolder.h"
#include "framework/PlatformServices.h"
#include "window/PresetSteps.h"

namespace verindal
{
QX_PresetMenu::QX_PresetMenu() = default;

QX_PresetMenu::~QX_PresetMenu() = default;

bool QX_PresetMenu::keyPressed (const juce::KeyPress&)
{
    return false;
}

juce::PopupMenu QX_PresetMenu::createPopupMenu()
{
    if (beforeFolderUse != nullptr)
        beforeFolderUse();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    rescan (menu);

    menu.addSeparator();
    menu.addItem (openPresetsFolderId, "Open presets folder", true, false);
    return menu;
}

void QX_PresetMenu::showPopup()
{
    auto menu = createPopupMenu();

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (popupTarget != nullptr ? popupTarget : this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (popupMaxColumns)
                             .withStandardItemHeight (40)
                             .withPreferredPopupDirection (popupUpwards ? juce::PopupMenu::Options::PopupDirection::upwards
                                                                        : juce::PopupMenu::Options::PopupDirection::downwards);

    menu.showMenuAsync (options, juce::ModalCallbackFunction::forComponent (popupMenuFinishedCallback, this));
}

void QX_PresetMenu::rescan (juce::PopupMenu& menu)
{
    // An index names an entry of one scan only: a file added or removed since moves every
    // entry after it. The selected entry is found again by its file (none when it is gone).
    scanSelectedPath = presetPaths[selectedPresetIndex];
    // Resolved once, as each entry is while it is listed: no comparison resolves anything.
    scanSelectedResolved = scanSelectedPath.isNotEmpty() ? presetFolder::resolvedPath (scanSelectedPath) : juce::String();

    // Cleared every time, so no entry of an earlier, longer scan outlives a file's removal.
    presetNames.clear();
    presetPaths.clear();
    listed.clear();
    scanIndex = 0;

    auto root = presetsRootPath;
    addPresetFolderToMenu (menu, root);

    if (scanSelectedPath.isNotEmpty())
        selectedPresetIndex = listed.indexOf (scanSelectedPath, scanSelectedResolved);

    scanSelectedPath.clear();
    scanSelectedResolved.clear();

    if (listsRebuilt != nullptr)
        listsRebuilt();
}

void QX_PresetMenu::addPresetFolderToMenu (juce::PopupMenu& menu, juce::String& folderPath)
{
    // An empty path would become "/", the whole disk: it names no presets folder.
    const auto folder = presetFolder::fromPath (folderPath);

    if (! folderPath.endsWith ("/"))
        folderPath << "/";

    budget = {};
    addFolder (menu, folder, presetFolder::resolvedPath (folder.getFullPathName()), 0);
}

void QX_PresetMenu::addFolder (juce::PopupMenu& menu, const juce::File& folder, const juce::String& resolvedFolder, int depth)
{
    for (const auto& child : presetFolder::list (folder, budget))
    {
        if (child.isDirectory())
        {
            if (depth >= presetFolder::maxFolderDepth)
                continue;

            // The listing leaves folder links out: a sub-folder lies where its name says.
            juce::PopupMenu subMenu;
            addFolder (subMenu, child, presetFolder::resolvedChild (resolvedFolder, child.getFileName()), depth + 1);
            menu.addSubMenu (child.getFileName(), subMenu, true);
        }
        else if (const auto resolved = presetFolder::resolvedPresetFile (resolvedFolder, child); resolved.isNotEmpty())
        {
            // Every entry that is the selected file is ticked, as sameFile says.
            const auto path = child.getFullPathName();
            const auto selected = scanSelectedPath.isNotEmpty() ? path == scanSelectedPath || resolved == scanSelectedResolved
                                                                : scanIndex == selectedPresetIndex;
            menu.addItem (scanIndex + 1, child.getFileNameWithoutExtension(), true, selected);
            presetNames.add (child.getFileNameWithoutExtension());
            presetPaths.add (path);
            listed.add (path, resolved);
            ++scanIndex;
        }
    }
}

void QX_PresetMenu::popupMenuFinishedCallback (int result, QX_PresetMenu* presetMenu)
{
    if (presetMenu == nullptr)
        return;

    // The box's own flag of an open popup is private: its hidePopup clears it, or the box
    // never opens again.
    presetMenu->hidePopup();

    if (result > 0)
    {
        presetMenu->selectPreset (result - 1);
    }
    else if (result == openPresetsFolderId)
    {
        if (presetMenu->beforeFolderUse != nullptr)
            presetMenu->beforeFolderUse();

        if (const auto folder = presetFolder::fromPath (presetMenu->presetsRootPath); folder != juce::File())
            platformServices().revealFolder (folder);
    }
}

void QX_PresetMenu::selectPreset (int index)
{
    const auto text = presetNames[index];

    // A listed preset chosen always reaches the listeners, also under the name already shown
    // (the preset shown, a namesake in another folder): whether it loads is theirs to say.
    if (text.isNotEmpty() && getText() == text)
        setText ({}, juce::dontSendNotification);

    // Only a new text reaches the listeners; until it does, the selection is pending. An index
    // outside the lists selects no file: it shows the empty text and tells no one.
    selectionPending = selectionPending || (text.isNotEmpty() && getText() != text);
    selectedPresetIndex = index;
    shownName = text;
    modifiedMarker = false;
    setText (text, juce::sendNotificationAsync);
}

int QX_PresetMenu::stepSelection (const juce::String& rootPath, const juce::String& origin, bool forwards)
{
    const auto earlier = listed;
    const auto from = origin.isNotEmpty() ? origin : earlier.path (selectedPresetIndex);

    refreshPresetList (rootPath);

    const auto index = presetIndexAfterStep (earlier, listed, from, selectedPresetIndex, forwards);

    // "prevButton" with nothing listed has nowhere to go; "nextButton" then selects the empty entry 0.
    if (index >= 0)
        selectPreset (index);

    return index;
}

bool QX_PresetMenu::takeSelection()
{
    return std::exchange (selectionPending, false);
}

void QX_PresetMenu::showPreset (int index, const juce::String& name, bool modified)
{
    selectedPresetIndex = index;
    shownName = name;
    modifiedMarker = modified;
    setText (displayText(), juce::dontSendNotification);
}

juce::String QX_PresetMenu::getShownName() const
{
    return shownName.isNotEmpty() ? shownName : getTextWhenNothingSelected();
}

juce::String QX_PresetMenu::displayText() const
{
    return getShownName() + (modifiedMarker ? "*" : "");
}

void QX_PresetMenu::setPresetModified (bool modified)
{
    // The name stays as it was shown (a listed preset's, one saved elsewhere, a host state's):
    // only the marker changes.
    modifiedMarker = modified;
    setText (displayText(), juce::sendNotificationAsync);
}

void QX_PresetMenu::refreshPresetList (const juce::String& rootPath)
{
    presetsRootPath = rootPath;

    juce::PopupMenu discarded;
    rescan (discarded);
}
} // namespace verindal
