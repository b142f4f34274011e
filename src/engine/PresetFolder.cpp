#include "engine/PresetFolder.h"
#include "framework/SafeXml.h"

namespace verindal::presetFolder
{
juce::File fromPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool isPresetFile (const juce::File& file)
{
    // A FIFO or device of that name is no preset: reading it would block.
    return file.getFileExtension().equalsIgnoreCase (".vrp") && safexml::isRegularFile (file);
}

juce::Array<juce::File> list (const juce::File& folder, int& entryBudget)
{
    juce::Array<juce::File> children;

    if (folder == juce::File() || entryBudget <= 0)
        return children;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        if (--entryBudget < 0)
            break;

        if (entry.isDirectory() && entry.getFile().isSymbolicLink())
            continue;

        children.add (entry.getFile());
    }

    std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto order = a.getFullPathName().compareNatural (b.getFullPathName(), false);
        return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
    });

    return children;
}
} // namespace verindal::presetFolder
