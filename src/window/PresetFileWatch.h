#pragma once
#include <cstdint>
#include <juce_core/juce_core.h>

namespace verindal
{
/**
    Notices a preset file changed on disk (saved over by another instance, copied in by hand)
    by its status alone: which file it is, its size and its times, one stat a look. Reading
    and comparing the file is left to the caller, and only for a file that changed, so a
    window can look every second without reading anything while nothing happens.
*/
class PresetFileWatch
{
public:
    /** Watches the file at path from now on (empty: none). A path already watched keeps what
        was last seen of it, so a change made meanwhile is still noticed. */
    void follow (const juce::String& path);

    /** Whether the watched file changed since it was last seen (also when it came or went);
        what is seen now becomes the last seen. False while nothing is watched. */
    bool changedSinceLastLook();

    const juce::String& watchedPath() const noexcept { return path; }

private:
    struct Stamp
    {
        bool exists = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, modifiedNs = 0, changedNs = 0;

        bool operator== (const Stamp&) const = default;
    };

    static Stamp stampOf (const juce::String& path);

    juce::String path;
    Stamp lastSeen;
};
} // namespace verindal
