#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>

namespace verindal
{

/** n successive random.nextFloat() values, bit for bit, leaving the generator where n
    calls would leave it, but without a call per value.

    It steps juce::Random's generator (a 48-bit linear congruential one) and converts as
    its nextFloat does. Draws run as four interleaved streams that each jump four steps
    at a time, so no stream waits for another and the multiply chain of one jump is
    spread over four draws. The tests hold this to juce::Random draw for draw, which
    guards against a change of its generator.
*/
inline void drawUniform (juce::Random& random, float* out, int n) noexcept
{
    if (n <= 0)
        return;

    constexpr juce::uint64 mask = 0xffffffffffffULL, a = 0x5deece66dULL, c = 11;
    constexpr juce::uint64 a2 = (a * a) & mask, c2 = (a * c + c) & mask;
    constexpr juce::uint64 a4 = (a2 * a2) & mask, c4 = (a2 * c2 + c2) & mask;

    const auto toFloat = [] (juce::uint64 state) noexcept
    {
        const auto bits = (juce::uint32) (int) (state >> 16);
        const auto result = (float) bits / ((float) std::numeric_limits<juce::uint32>::max() + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    };

    auto s0 = ((juce::uint64) random.getSeed() * a + c) & mask;
    auto s1 = (s0 * a + c) & mask;
    auto s2 = (s1 * a + c) & mask;
    auto s3 = (s2 * a + c) & mask;

    juce::uint64 last = s0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        out[i] = toFloat (s0);
        out[i + 1] = toFloat (s1);
        out[i + 2] = toFloat (s2);
        out[i + 3] = toFloat (s3);
        last = s3;
        s0 = (s0 * a4 + c4) & mask;
        s1 = (s1 * a4 + c4) & mask;
        s2 = (s2 * a4 + c4) & mask;
        s3 = (s3 * a4 + c4) & mask;
    }

    // Up to three more draws from the streams in order.
    const juce::uint64 next[4] { s0, s1, s2, s3 };
    for (int k = 0; i < n; ++i, ++k)
    {
        out[i] = toFloat (next[k]);
        last = next[k];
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
