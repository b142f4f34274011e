#pragma once
#include <climits>
#include <cmath>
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

/** A number from parsed outside data (JSON) as an int, saturating: a var holding a double
    converts with a plain cast, which is undefined for 1e300 or NaN (NaN gives 0). */
inline int readInt (const juce::var& value)
{
    if (value.isDouble())
    {
        const auto number = static_cast<double> (value);
        return std::isnan (number) ? 0 : (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, number);
    }

    return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, static_cast<juce::int64> (value));
}
} // namespace verindal
