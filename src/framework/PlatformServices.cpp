/*
 * Decides which text counts as a web link the desktop may open, and holds the process's services
 * pointer. isWebLink checks the length, the scheme, every character and every percent escape, then
 * passes the authority to isValidHost. platformServices returns the object put in place by
 * setPlatformServices, or else a desktop implementation built on first use.
 */
#include "framework/PlatformServices.h"
#include "framework/DesktopPlatformServices.h"

#include <atomic>

namespace verindal
{
namespace
{
// Written by setPlatformServices and read by platformServices; null means the desktop services are
// used.
std::atomic<PlatformServices*> servicesInPlace { nullptr };

bool isHexDigit (juce::juce_wchar c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/** Characters of an address that no shell, launcher or desktop file reads as anything but
    text: RFC 3986's unreserved and reserved characters, without the sub-delimiters a shell
    gives meaning to inside or outside quotes (! $ ' ( ) * ;). Query separators stay. */
bool isAllowedInLink (juce::juce_wchar c) noexcept
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    return juce::CharPointer_ASCII ("-._~:/?#[]@&=+,%").indexOf (c) >= 0;
}

// Takes the authority, the text between the scheme and the first '/', '?' or '#'; any user part up
// to the last '@' is dropped. A bracketed host may hold only hex digits, ':' and '.'; a name only
// letters, digits, '-' and '.', must not start with '-' or '.', and must not contain "..".
// Example: "user@[::1]:8080" gives host "::1" and port "8080".
bool isValidHost (const juce::String& authority) noexcept
{
    auto hostAndPort = authority.fromLastOccurrenceOf ("@", false, false);

    juce::String host, port;
    if (hostAndPort.startsWithChar ('['))
    {
        const auto close = hostAndPort.indexOfChar (']');
        // -1 means there is no closing bracket and 1 means "[]"; either leaves no host.
        if (close < 2)
            return false;
        host = hostAndPort.substring (1, close);
        const auto rest = hostAndPort.substring (close + 1);
        if (rest.isNotEmpty() && ! rest.startsWithChar (':'))
            return false;
        port = rest.substring (1);
        if (! host.containsOnly ("0123456789abcdefABCDEF:."))
            return false;
    }
    else
    {
        host = hostAndPort.upToFirstOccurrenceOf (":", false, false);
        port = hostAndPort.fromFirstOccurrenceOf (":", false, false);
        if (! host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-."))
            return false;
        if (host.startsWithChar ('-') || host.startsWithChar ('.') || host.contains (".."))
            return false;
    }

    if (host.isEmpty())
        return false;

    return port.isEmpty() || (port.containsOnly ("0123456789") && port.length() <= 5);
}
} // namespace

bool PlatformServices::isWebLink (const juce::String& url)
{
    constexpr int maximumLength = 4096;
    if (url.isEmpty() || url.length() > maximumLength)
        return false;

    const auto lower = url.toLowerCase();
    int schemeLength = 0;
    if (lower.startsWith ("https://"))
        schemeLength = 8;
    else if (lower.startsWith ("http://"))
        schemeLength = 7;
    else
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (! isAllowedInLink (*p))
            return false;

        // When '%' is the last character, p[1] is the terminator, so the && stops before p[2] is
        // read.
        if (*p == '%' && ! (isHexDigit (p[1]) && isHexDigit (p[2])))
            return false;
    }

    const auto rest = url.substring (schemeLength);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    return isValidHost (authority);
}

PlatformServices& platformServices()
{
    // Acquire pairs with the release store in setPlatformServices, so an object built before it
    // was put in place is seen whole.
    if (auto* services = servicesInPlace.load (std::memory_order_acquire))
        return *services;

    // A function-local static, so it is built once, on the first call that finds nothing in place.
    static DesktopPlatformServices desktop;
    return desktop;
}

void setPlatformServices (PlatformServices* services)
{
    servicesInPlace.store (services, std::memory_order_release);
}
} // namespace verindal
