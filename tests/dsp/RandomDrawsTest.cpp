#include <gtest/gtest.h>

#include "dsp/RandomDraws.h"

namespace
{
// The block draws stand in for juce::Random in the product's dither and drift: they must
// be its values exactly, and leave the generator exactly where it would be.
TEST (RandomDraws, GiveJuceRandomsValuesDrawForDraw)
{
    for (const juce::int64 seed : { 0LL, 1LL, 12345LL, 0x7fffffffffffLL, -3LL })
        for (const int n : { 1, 2, 7, 64, 129 })
        {
            juce::Random block (seed), single (seed);
            float values[129];
            verindal::drawUniform (block, values, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (values[i], single.nextFloat()) << "seed " << seed << " draw " << i << " of " << n;
            EXPECT_EQ (block.getSeed(), single.getSeed()) << "seed " << seed << ", " << n << " draws";
        }
}

// The conversion's edges: the largest values round up to 1 and are held below it, and the
// bits on either side of each power of two. The generator is set so that its next state
// carries the bits asked for (the multiplier is odd, so it can be undone).
TEST (RandomDraws, ConvertEveryEdgeOfTheRangeAsJuceRandomDoes)
{
    constexpr juce::uint64 mask = 0xffffffffffffULL, a = 0x5deece66dULL, c = 11;
    auto inverse = a;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - a * inverse;

    for (const juce::uint64 bits : { 0xffffffffULL, 0xffffff80ULL, 0xffffff7fULL, 0xfffffe00ULL, 0x80000000ULL,
                                     0x7fffffffULL, 0x01000001ULL, 0x00ffffffULL, 0x00010000ULL, 0x0000ffffULL,
                                     1ULL, 0ULL })
    {
        const auto next = (bits << 16) | 0x1234;
        const auto seed = (juce::int64) (((next - c) * inverse) & mask);
        juce::Random block (seed), single (seed);
        float values[8];
        verindal::drawUniform (block, values, 8);
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ (values[i], single.nextFloat()) << "bits " << bits << " draw " << i;
    }
}
} // namespace
