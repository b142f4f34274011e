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
} // namespace
