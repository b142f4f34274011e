#include <gtest/gtest.h>

#include "dsp/QX_Smoother.h"

namespace
{
using verindal::QX_Smoother;

// The block form must give exactly what process() gives, sample by sample, whether the
// smoother is moving, resting, or set moving again.
TEST (QX_Smoother, BlockFormGivesTheSampleBySampleValues)
{
    QX_Smoother block, single;
    for (auto* s : { &block, &single })
    {
        s->setPeriod (0.01f, 48000.0);
        s->target = 1.0f;
    }

    for (int round = 0; round < 40; ++round)
    {
        if (round % 10 == 5)
            block.target = single.target = 0.25f * (float) (round % 4);

        float out[64];
        block.processBlock (out, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out[i], single.process()) << "round " << round << " sample " << i;
        ASSERT_EQ (block.state, single.state);
    }
}
} // namespace
