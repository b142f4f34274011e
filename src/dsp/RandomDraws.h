#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>

namespace verindal
{

/** n successive random.nextFloat() values, bit for bit, leaving the generator where n
    calls would leave it, but without a call per value.

    It steps juce::Random's generator (a 48-bit linear congruential one) and converts as
    its nextFloat does. Even and odd draws run as two streams that each jump two steps at
    a time, so neither waits for the other. The tests hold this to juce::Random draw for
    draw, which guards against a change of its generator.
*/
inline void drawUniform (juce::Random& random, float* out, int n) noexcept
{
    if (n <= 0)
        return;

    constexpr juce::uint64 mask = 0xffffffffffffULL, a = 0x5deece66dULL, c = 11;
    constexpr juce::uint64 a2 = (a * a) & mask, c2 = (a * c + c) & mask;

    const auto toFloat = [] (juce::uint64 state) noexcept
    {
        const auto bits = (juce::uint32) (int) (state >> 16);
        const auto result = (float) bits / ((float) std::numeric_limits<juce::uint32>::max() + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    };

    auto even = ((juce::uint64) random.getSeed() * a + c) & mask;
    auto odd = (even * a + c) & mask;
    auto last = even;

    for (int i = 0; i < n; i += 2)
    {
        out[i] = toFloat (even);
        last = even;
        if (i + 1 < n)
        {
            out[i + 1] = toFloat (odd);
            last = odd;
        }
        even = (even * a2 + c2) & mask;
        odd = (odd * a2 + c2) & mask;
    }

    random.setSeed ((juce::int64) last);
}

/** n items of two successive draws each (two nextFloat() calls per item, in order),
    handed to use (index, first, second), drawn a piece at a time. */
template <typename Use>
void drawPairs (juce::Random& random, int n, Use&& use) noexcept
{
    constexpr int piece = 64;
    float draws[2 * piece];
    for (int start = 0; start < n; start += piece)
    {
        const auto count = std::min (piece, n - start);
        drawUniform (random, draws, 2 * count);
        for (int i = 0; i < count; ++i)
            use (start + i, draws[2 * i], draws[2 * i + 1]);
    }
}

} // namespace verindal
