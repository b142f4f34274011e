#pragma once
#include <memory>
#include <juce_core/juce_core.h>

/**
    The one reader for XML that comes from outside: host states, preset files, the settings
    file and the news store. The framework's parser recurses once per nesting level and reads
    a file to its end whatever it is, so a deeply nested text overflows the stack and a FIFO
    in place of a file blocks the caller. Everything we write is flat (at most 3 levels), so
    texts deeper than a small limit or larger than a few MiB are refused before parsing, and
    only regular files are opened.

    Besides depth and size, the text must keep to the plain XML our writers produce: no
    document type declaration and no entity references other than the five predefined ones
    and character references (the framework expands declared entities into elements the
    depth check could not see). A refused text is treated as one that does not parse.
*/
namespace verindal::safexml
{
    /** Parses XML text only when it is at most maxBytes long and nested at most maxDepth elements deep; else nullptr (as text that does not parse). */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int maxDepth = 32, size_t maxBytes = 4 * 1024 * 1024);

    /** True for an existing regular file (not a FIFO, device, socket or directory). */
    bool isRegularFile (const juce::File& file);

    /** Reads and parses a regular file of at most maxBytes; else nullptr. Never blocks on a FIFO. */
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, int maxDepth = 32, juce::int64 maxBytes = 4 * 1024 * 1024);
}
