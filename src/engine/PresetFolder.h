#pragma once
#include <string_view>
#include <unordered_map>
#include <juce_core/juce_core.h>

/**
    The presets folder on disk, as the processor's start-up lookup and the preset menu read
    it. The folder's path comes from the settings file and may name anything, so a listing
    never follows a directory link, never runs deeper than maxFolderDepth below the presets
    folder and reads a bounded number of entries in one scan (ScanBudget): a path such as "/"
    costs a bounded moment, and link loops end.
*/
namespace verindal::presetFolder
{
inline constexpr int maxFolderDepth = 8;
/** Entries named as presets one scan reads: the most presets a menu lists. */
inline constexpr int maxScanPresets = 5000;
/** Every other entry one scan reads (folders, links, files of other kinds): a library's
    folders, and all a scan of "/" or a home folder finds beside presets, so that each entry
    read counts against one bound or the other. */
inline constexpr int maxScanOtherEntries = 5000;

/** What one scan may still read, by kind of entry. A scan reads at most
    maxScanPresets + maxScanOtherEntries + 1 entries: the one that finds its kind spent ends it. */
struct ScanBudget
{
    int presets = maxScanPresets;
    int others = maxScanOtherEntries;
};

/** The folder a presets path names: none (File()) when the path is empty or relative. */
juce::File fromPath (const juce::String& path);

/** A preset is a regular file whose extension is ".vrp" in any letter case. */
bool isPresetFile (const juce::File& file);

/** The folder's direct children, files and folders, hidden ones included and directory
    links left out, in natural order of their full paths ignoring case ("B" never before
    "a", "Preset 2" before "Preset 10"; names that differ only in case, then by case).
    Each entry read costs one of its kind's budget: one named as a preset (isPresetFile's
    extension, whatever it is) of presets, any other of others. An entry whose kind has none
    left ends the listing, and the scan: later listings read nothing. */
juce::Array<juce::File> list (const juce::File& folder, ScanBudget& budget);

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

/** resolvedPath of an entry of a folder whose own resolved path is known, for an entry that
    is no link (a folder that list() gives, for one): the two joined, with no resolution. */
juce::String resolvedChild (const juce::String& resolvedFolder, const juce::String& name);

/** For an entry that list() gave for a folder whose own resolved path is known: its
    resolvedPath when it is a preset file (isPresetFile), empty when it is none. A plain
    file costs one lstat and no resolution; only a link is resolved. */
juce::String resolvedPresetFile (const juce::String& resolvedFolder, const juce::File& entry);

/**
    Listed paths with the resolved form of each, taken once when it was listed: finding a file
    among them costs at most one resolution (of that file) and passes over text, where
    indexOfFile resolves every entry. It answers as indexOfFile would have answered when the
    entries were listed.
*/
class ListedFiles
{
public:
    /** Appends an entry; resolved is resolvedPath (path) as it is now. */
    void add (const juce::String& path, const juce::String& resolved);
    void clear();

    int size() const noexcept { return paths.size(); }
    /** The entry's path, empty outside the list. */
    juce::String path (int index) const { return paths[index]; }
    /** The entry's resolved form as it was listed, empty outside the list. */
    juce::String resolved (int index) const { return resolvedPaths[index]; }

    /** As indexOfFile (paths, path): an entry of the very same text first, then the first
        one that resolves where path does (path is resolved only when no text matches). */
    int indexOf (const juce::String& path) const;
    /** The same for a path whose resolved form is known. */
    int indexOf (const juce::String& path, const juce::String& resolvedForm) const;

private:
    juce::StringArray paths, resolvedPaths;
};

/**
    Listed files hashed by their text and by their resolved forms, for many lookups in one
    list: each then costs no pass over the entries. Building it costs more than a few passes,
    so a single lookup goes to the ListedFiles itself.
*/
class HashedFiles
{
public:
    explicit HashedFiles (const ListedFiles& files);

    /** As ListedFiles::indexOf (path, resolvedForm). */
    int indexOf (const juce::String& path, const juce::String& resolvedForm) const;

private:
    /** Over the UTF-8 bytes at once: juce::String's own hash decodes each character. */
    struct PathHash
    {
        size_t operator() (const juce::String& path) const noexcept
        {
            return std::hash<std::string_view>() (std::string_view (path.toRawUTF8(), path.getNumBytesAsUTF8()));
        }
    };

    std::unordered_map<juce::String, int, PathHash> byText, byResolved;
};
} // namespace verindal::presetFolder
