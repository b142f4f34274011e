#include "engine/PresetFolder.h"
#include "framework/SafeXml.h"

#include <cstdlib>
#include <memory>
#include <vector>
#include <sys/stat.h>

namespace verindal::presetFolder
{
juce::File fromPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

namespace
{
bool hasPresetExtension (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".vrp");
}
} // namespace

bool isPresetFile (const juce::File& file)
{
    // A FIFO or device of that name is no preset: reading it would block.
    return hasPresetExtension (file) && safexml::isRegularFile (file);
}

juce::Array<juce::File> list (const juce::File& folder, ScanBudget& budget)
{
    // A count below 0 is an entry that found no room: the scan is over.
    auto& presets = budget.presets;
    auto& others = budget.others;
    juce::Array<juce::File> children;

    if (folder == juce::File() || presets < 0 || others < 0 || (presets == 0 && others == 0))
        return children;

    // Sorted by "/" and the name: the full paths share the folder's path up to that "/", so
    // their natural order is the same, and a comparison does not walk the folder's path again.
    struct Entry
    {
        juce::String key;
        juce::File file;
    };
    std::vector<Entry> entries;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto isDirectory = entry.isDirectory();
        auto& count = ! isDirectory && hasPresetExtension (entry.getFile()) ? presets : others;

        if (--count < 0)
            break;

        if (isDirectory && entry.getFile().isSymbolicLink())
            continue;

        entries.push_back ({ "/" + entry.getFile().getFileName(), entry.getFile() });
    }

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
    {
        const auto order = a.key.compareNatural (b.key, false);
        return order != 0 ? order < 0 : a.key < b.key;
    });

    children.ensureStorageAllocated ((int) entries.size());

    for (const auto& entry : entries)
        children.add (entry.file);

    return children;
}

namespace
{
juce::String realPath (const juce::String& path)
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? juce::String::fromUTF8 (resolved.get()) : juce::String();
}
} // namespace

juce::String resolvedPath (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return path;

    if (const auto resolved = realPath (path); resolved.isNotEmpty())
        return resolved;

    // Gone since it was listed or loaded: its folder may still be reached by a link.
    const juce::File file (path);

    if (const auto folder = realPath (file.getParentDirectory().getFullPathName()); folder.isNotEmpty())
        return juce::File (folder).getChildFile (file.getFileName()).getFullPathName();

    return file.getFullPathName();
}

juce::String fileNameFor (const juce::String& presetName)
{
    const auto name = presetName.trimStart().removeCharacters ("/");
    return name == "." || name == ".." ? juce::String() : name;
}

bool sameFile (const juce::String& a, const juce::String& b)
{
    if (a == b)
        return a.isNotEmpty();

    return a.isNotEmpty() && b.isNotEmpty() && resolvedPath (a) == resolvedPath (b);
}

int indexOfFile (const juce::StringArray& paths, const juce::String& path)
{
    if (path.isEmpty())
        return -1;

    if (const auto index = paths.indexOf (path); index >= 0)
        return index;

    const auto resolved = resolvedPath (path);

    for (int i = 0; i < paths.size(); ++i)
        if (paths[i].isNotEmpty() && resolvedPath (paths[i]) == resolved)
            return i;

    return -1;
}

juce::String resolvedChild (const juce::String& resolvedFolder, const juce::String& name)
{
    return resolvedFolder.endsWithChar ('/') ? resolvedFolder + name : resolvedFolder + "/" + name;
}

juce::String resolvedPresetFile (const juce::String& resolvedFolder, const juce::File& entry)
{
    if (! hasPresetExtension (entry))
        return {};

    struct stat info {};

    if (::lstat (entry.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    if (S_ISREG (info.st_mode))
        return resolvedChild (resolvedFolder, entry.getFileName());

    // A link to a preset is that preset, wherever it lies.
    return S_ISLNK (info.st_mode) && isPresetFile (entry) ? resolvedPath (entry.getFullPathName()) : juce::String();
}

void ListedFiles::add (const juce::String& path, const juce::String& resolved)
{
    // An empty path names no file, so nothing finds it.
    paths.add (path);
    resolvedPaths.add (path.isNotEmpty() ? resolved : juce::String());
}

void ListedFiles::clear()
{
    paths.clear();
    resolvedPaths.clear();
}

int ListedFiles::indexOf (const juce::String& path) const
{
    if (path.isEmpty())
        return -1;

    if (const auto index = paths.indexOf (path); index >= 0)
        return index;

    return indexOf (path, resolvedPath (path));
}

int ListedFiles::indexOf (const juce::String& path, const juce::String& resolvedForm) const
{
    if (path.isEmpty())
        return -1;

    if (const auto index = paths.indexOf (path); index >= 0)
        return index;

    return resolvedForm.isNotEmpty() ? resolvedPaths.indexOf (resolvedForm) : -1;
}

HashedFiles::HashedFiles (const ListedFiles& files)
{
    byText.reserve ((size_t) files.size());
    byResolved.reserve ((size_t) files.size());

    // The first entry of a text or of a resolved form is the one found; an empty path names none.
    for (int i = 0; i < files.size(); ++i)
    {
        if (const auto path = files.path (i); path.isNotEmpty())
        {
            byText.emplace (path, i);
            byResolved.emplace (files.resolved (i), i);
        }
    }
}

int HashedFiles::indexOf (const juce::String& path, const juce::String& resolvedForm) const
{
    if (path.isEmpty())
        return -1;

    if (const auto found = byText.find (path); found != byText.end())
        return found->second;

    const auto found = resolvedForm.isNotEmpty() ? byResolved.find (resolvedForm) : byResolved.end();
    return found != byResolved.end() ? found->second : -1;
}
} // namespace verindal::presetFolder
