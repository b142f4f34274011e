#include "framework/SafeXml.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verindal::safexml
{
namespace
{
using Pointer = juce::String::CharPointerType;

/** The characters the framework's parser takes into tag and attribute names. */
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

/**
    Walks the text once, without recursion, and answers whether it is plain XML nested at
    most maxDepth elements deep. It accepts a subset of what the framework's parser accepts,
    so that the parser, given an accepted text, never nests deeper than counted here.
*/
class Scanner
{
public:
    Scanner (Pointer text, int maxDepthToAccept) noexcept : p (text), maxDepth (maxDepthToAccept) {}

    bool accepts() noexcept
    {
        if (! skipMisc() || ! startsWith ("<") || ! isNameCharacter (p[1]))
            return false;

        int depth = 0;

        for (;;)
        {
            // At the '<' of a start tag.
            bool selfClosing = false;

            if (depth + 1 > maxDepth || ! readStartTag (selfClosing))
                return false;

            if (! selfClosing)
                ++depth;

            // The root element is complete; the parser reads nothing after it.
            if (depth == 0)
                return true;

            // Content up to the next start tag, or up to the close that ends the root.
            for (;;)
            {
                const auto c = *p;

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! readReference())
                        return false;

                    continue;
                }

                if (c != '<')
                {
                    ++p;
                    continue;
                }

                if (const auto skipped = skipMarkup (true); skipped != Skipped::nothing)
                {
                    if (skipped == Skipped::unterminated)
                        return false;
                }
                else if (startsWith ("</"))
                {
                    p += 2;

                    if (! readName() || ! skipWhitespaceThen ('>'))
                        return false;

                    if (--depth == 0)
                        return true;
                }
                else if (isNameCharacter (p[1]))
                {
                    break;
                }
                else
                {
                    return false;
                }
            }
        }
    }

private:
    Pointer p;
    const int maxDepth;

    bool startsWith (const char* ascii) const noexcept
    {
        auto q = p;

        for (; *ascii != 0; ++ascii, ++q)
            if (*q != (juce::juce_wchar) (unsigned char) *ascii)
                return false;

        return true;
    }

    /** Moves past the next occurrence of the terminator; false when there is none. */
    bool skipPast (const char* terminator) noexcept
    {
        const auto index = p.indexOf (juce::CharPointer_ASCII (terminator));

        if (index < 0)
            return false;

        p += index + (int) std::strlen (terminator);
        return true;
    }

    enum class Skipped { nothing, markup, unterminated };

    /** A comment, a processing instruction or (in content) a CDATA section, if one starts here. */
    Skipped skipMarkup (bool inContent) noexcept
    {
        const auto skip = [this] (const char* terminator) { return skipPast (terminator) ? Skipped::markup : Skipped::unterminated; };

        if (startsWith ("<!--"))
            return skip ("-->");

        if (startsWith ("<?"))
            return skip ("?>");

        if (inContent && startsWith ("<![CDATA["))
            return skip ("]]>");

        return Skipped::nothing;
    }

    /** White space, comments and processing instructions before the root element. */
    bool skipMisc() noexcept
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            const auto skipped = skipMarkup (false);

            if (skipped != Skipped::markup)
                return skipped == Skipped::nothing;
        }
    }

    /** Moves past white space and then the given character; false when another follows. */
    bool skipWhitespaceThen (juce::juce_wchar expected) noexcept
    {
        p.incrementToEndOfWhitespace();

        if (*p != expected)
            return false;

        ++p;
        return true;
    }

    bool readName() noexcept
    {
        const auto start = p;

        while (isNameCharacter (*p))
            ++p;

        return p != start;
    }

    /** At a '<' followed by a name: the tag up to and including its '>' or "/>". */
    bool readStartTag (bool& selfClosing) noexcept
    {
        ++p;

        if (! readName())
            return false;

        for (;;)
        {
            p.incrementToEndOfWhitespace();

            if (startsWith ("/>"))
            {
                p += 2;
                selfClosing = true;
                return true;
            }

            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }

            if (! readName() || ! skipWhitespaceThen ('='))
                return false;

            p.incrementToEndOfWhitespace();

            if (! readQuotedValue())
                return false;
        }
    }

    bool readQuotedValue() noexcept
    {
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;

        for (;;)
        {
            const auto c = *p;

            if (c == quote)
            {
                ++p;
                return true;
            }

            if (c == 0 || c == '<')
                return false;

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    /** At a '&': one of the five predefined entities or a character reference. */
    bool readReference() noexcept
    {
        ++p;

        for (const auto* entity : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (entity);

            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (entity), length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const bool hex = *p == 'x' || *p == 'X';

        if (hex)
            ++p;

        // The parser reads at most 8 hex or 12 decimal digits; beyond Unicode nothing is a
        // character.
        const int maxDigits = hex ? 8 : 12;
        juce::int64 code = 0;
        int digits = 0;

        for (; *p != ';'; ++p, ++digits)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*p)
                                   : (juce::CharacterFunctions::isDigit (*p) ? (int) (*p - '0') : -1);

            if (value < 0 || digits >= maxDigits)
                return false;

            code = code * (hex ? 16 : 10) + value;
        }

        ++p;
        return digits > 0 && code > 0 && code <= 0x10ffff;
    }
};

/** The text of a file's bytes: UTF-16 with a byte-order mark, or UTF-8 (with or without
    one); bytes that are neither are refused, as no XML writer of ours produces them. */
std::optional<juce::String> textOf (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    if (size == 0)
        return std::nullopt;

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                      || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        return juce::String::createStringFromData (data, (int) size);

    auto offset = (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data)) ? (size_t) 3 : (size_t) 0;

    if (! juce::CharPointer_UTF8::isValidString (data + offset, (int) (size - offset)))
        return std::nullopt;

    return juce::String::fromUTF8 (data + offset, (int) (size - offset));
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int maxDepth, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() > maxBytes)
        return nullptr;

    if (! Scanner (text.getCharPointer(), maxDepth).accepts())
        return nullptr;

    return juce::parseXML (text);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, int maxDepth, juce::int64 maxBytes)
{
    // Checked before opening, since opening a device can have effects of its own; opened
    // without blocking and checked again on the open file, in case the path changed between.
    if (! isRegularFile (file) || maxBytes < 0)
        return nullptr;

    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return nullptr;

    juce::MemoryBlock bytes;
    bool complete = false;
    struct stat info {};

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= maxBytes)
    {
        // One byte more than the file held when checked: a file that grows meanwhile is refused.
        const auto limit = (size_t) info.st_size + 1;
        bytes.setSize (limit);
        size_t total = 0;

        for (;;)
        {
            const auto count = ::read (fd, static_cast<char*> (bytes.getData()) + total, limit - total);

            if (count < 0 && errno == EINTR)
                continue;

            if (count <= 0)
            {
                complete = count == 0;
                break;
            }

            total += (size_t) count;

            if (total == limit)
                break;
        }

        complete = complete && (juce::int64) total <= maxBytes;
        bytes.setSize (total);
    }

    ::close (fd);

    if (! complete)
        return nullptr;

    const auto text = textOf (bytes);
    return text.has_value() ? parse (*text, maxDepth, (size_t) maxBytes) : nullptr;
}
} // namespace verindal::safexml
