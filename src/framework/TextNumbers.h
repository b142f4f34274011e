#pragma once
#include <climits>
#include <cstdlib>
#include <juce_core/juce_core.h>

namespace verindal
{
/** The leading decimal integer of a text read from outside, by C atoi rules (leading blanks,
    optional sign, digits; anything else 0), except that out-of-range numbers saturate
    instead of wrapping round (the framework's getIntValue wraps, atoi's overflow is undefined).
*/
inline int readLeadingInt (const juce::String& text)
{
    const auto value = std::strtoll (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
}
} // namespace verindal
