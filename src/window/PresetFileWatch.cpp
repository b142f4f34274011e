#include "window/PresetFileWatch.h"

#include <sys/stat.h>

namespace verindal
{
void PresetFileWatch::follow (const juce::String& newPath)
{
    if (newPath == path)
        return;

    path = newPath;
    lastSeen = path.isNotEmpty() ? stampOf (path) : Stamp();
}

bool PresetFileWatch::changedSinceLastLook()
{
    if (path.isEmpty())
        return false;

    const auto now = stampOf (path);

    if (now == lastSeen)
        return false;

    lastSeen = now;
    return true;
}

PresetFileWatch::Stamp PresetFileWatch::stampOf (const juce::String& file)
{
    // Followed through links: a link pointed elsewhere is another file. A save through a
    // temporary file (as ours) gives the file a new identity; one written in place changes
    // its size or its times.
    struct stat info {};

    if (::stat (file.toRawUTF8(), &info) != 0)
        return {};

   #if defined (__APPLE__)
    const auto& modified = info.st_mtimespec;
    const auto& changed = info.st_ctimespec;
   #else
    const auto& modified = info.st_mtim;
    const auto& changed = info.st_ctim;
   #endif
    const auto nanoseconds = [] (const timespec& t) { return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec; };
    return { true, (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino, (std::int64_t) info.st_size,
             nanoseconds (modified), nanoseconds (changed) };
}
} // namespace verindal
