#pragma once
#include <juce_core/juce_core.h>

/**
    The presets folder on disk, as the processor's start-up lookup and the preset menu read
    it. The folder's path comes from the settings file and may name anything, so a listing
    never follows a directory link, never runs deeper than maxFolderDepth below the presets
    folder and reads at most maxScanEntries entries in one scan: a path such as "/" costs a
    bounded moment, and link loops end.
*/
namespace verindal::presetFolder
{
inline constexpr int maxFolderDepth = 8;
inline constexpr int maxScanEntries = 5000;

/** The folder a presets path names: none (File()) when the path is empty or relative. */
juce::File fromPath (const juce::String& path);

/** A preset is a regular file whose extension is ".vrp" in any letter case. */
bool isPresetFile (const juce::File& file);

/** The folder's direct children, files and folders, hidden ones included and directory
    links left out, in natural order of their full paths ignoring case ("B" never before
    "a", "Preset 2" before "Preset 10"; names that differ only in case, then by case).
    Each entry read costs one of entryBudget; at 0 the listing stops. */
juce::Array<juce::File> list (const juce::File& folder, int& entryBudget);

/** Where a preset file really is: its full path with links and ".." resolved. A file that
    is gone resolves through its folder; a path that names nothing stays as it is. One file
    reached through a linked folder and through its own folder resolves to one path. */
juce::String resolvedPath (const juce::String& path);

/** A preset's name as the name of its file: as it is, "*" and all, but for leading blanks
    and "/", which would name a folder; empty for a name that names only a folder. */
juce::String fileNameFor (const juce::String& presetName);

/** Whether two full paths name one file (the same text, or the same resolved path). */
bool sameFile (const juce::String& a, const juce::String& b);

/** The index of the first entry of paths that names the file at path, -1 for none; an entry
    of the very same text first. */
int indexOfFile (const juce::StringArray& paths, const juce::String& path);
} // namespace verindal::presetFolder
