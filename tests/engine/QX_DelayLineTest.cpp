#include <gtest/gtest.h>

#include "engine/QX_DelayLine.h"

// The dry line trails its input by the read delay + 1 samples, spread linearly over the
// two samples around a fractional delay.
TEST (QX_DelayLine, AnImpulseComesOutDelayPlusOneSamplesLater)
{
    struct Case { float delay; int firstTap; float firstWeight; };
    const Case cases[] = {
        { 0.0f,  1, 1.0f },
        { 2.0f,  3, 1.0f },
        { 2.25f, 3, 0.75f },  // 3.25 samples: 0.75 at 3, 0.25 at 4
        { 5.5f,  6, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delay);
        verindal::QX_DelayLine line;
        line.prepare (88200.0, 882);
        EXPECT_EQ (line.size, 882);
        EXPECT_EQ (line.sampleRate, 88200.0);

        std::vector<float> out;
        for (int n = 0; n < 2000; ++n)  // wraps the line twice
        {
            const auto input = (n == 0 || n == 1000) ? 1.0f : 0.0f;
            out.push_back (line.read (c.delay));
            line.write (input);
        }

        for (const int start : { 0, 1000 })
        {
            for (int n = start; n < start + 20; ++n)
            {
                const auto expected = n - start == c.firstTap     ? c.firstWeight
                                    : n - start == c.firstTap + 1 ? 1.0f - c.firstWeight
                                                                  : 0.0f;
                EXPECT_FLOAT_EQ (out[(size_t) n], expected) << "sample " << n;
            }
        }
    }
}

TEST (QX_DelayLine, PreparingAgainClearsItAndAnEmptyLineReadsSilence)
{
    verindal::QX_DelayLine line;
    EXPECT_EQ (line.read (1.0f), 0.0f);
    line.write (1.0f);  // ignored: nothing allocated yet

    line.prepare (44100.0, 441);
    for (int n = 0; n < 10; ++n)
        line.write (1.0f);

    line.prepare (44100.0, 441);
    EXPECT_EQ (line.writeIndex, 0);
    EXPECT_EQ (line.read (0.0f), 0.0f);
    EXPECT_EQ (line.read (3.0f), 0.0f);
}

// A block goes in as the same samples one by one would, also across the line's end and
// for blocks longer than the line.
TEST (QX_DelayLine, ABlockWriteIsTheSameAsSampleWrites)
{
    verindal::QX_DelayLine bySample, byBlock;
    bySample.prepare (48000.0, 100);
    byBlock.prepare (48000.0, 100);

    int next = 0;
    for (const int length : { 1, 37, 99, 100, 250, 0, 64 })
    {
        SCOPED_TRACE (length);
        std::vector<float> block ((size_t) length);
        for (auto& x : block)
            x = (float) ++next;

        for (const auto x : block)
            bySample.write (x);
        byBlock.writeBlock (block.data(), length);

        EXPECT_EQ (byBlock.writeIndex, bySample.writeIndex);
        EXPECT_EQ (byBlock.writeIndexFloat, bySample.writeIndexFloat);
        for (int d = 0; d < 99; ++d)
            ASSERT_EQ (byBlock.read ((float) d), bySample.read ((float) d)) << "delay " << d;
    }
}
