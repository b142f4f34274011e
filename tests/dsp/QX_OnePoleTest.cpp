#include "dsp/QX_OnePole.h"
#include "support/Signals.h"

#include <limits>
#include <gtest/gtest.h>

namespace
{
using verindal::QX_OnePole;

TEST (OnePole, IsThreeDecibelsDownAtTheInverseOfItsPeriod)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const double period : { 1.3823007345199585, 0.01, 0.001 })
        {
            QX_OnePole filter;
            filter.period = period;
            filter.prepare (rate);
            const auto gainDb = wavelorn::test::probeGainDb ([&] (float x) { return (float) filter.processSample (x); },
                                                             1.0 / period, rate, 0.25, 8.0 * period, 4.0 * period);
            EXPECT_NEAR (gainDb, -3.0103, 0.01) << "period " << period << " s at " << rate;
        }
    }
}

TEST (OnePole, PrepareKeepsExactlyOneClearedState)
{
    QX_OnePole filter;
    filter.state = { 1.0, 2.0, 3.0 };
    filter.prepare (48000.0);
    ASSERT_EQ (filter.state.size(), 1u);
    EXPECT_EQ (filter.state[0], 0.0);
}

TEST (OnePole, UnusableRateKeepsTheGain)
{
    QX_OnePole filter;
    filter.period = 0.5;
    filter.prepare (48000.0);
    const double gain = filter.gain;
    for (const double rate : { 0.0, -48000.0, 3.0 })
    {
        filter.prepare (rate);
        EXPECT_EQ (filter.gain, gain) << rate;
    }
}

TEST (OnePole, RecoversFromANonFiniteInput)
{
    QX_OnePole filter;
    filter.period = 0.01;
    filter.prepare (48000.0);
    filter.processSample (std::numeric_limits<double>::quiet_NaN());
    double y = 0.0;
    for (int i = 0; i < 4800; ++i)
        y = filter.processSample (0.5);
    EXPECT_NEAR (y, 0.5, 1e-6);
}

} // namespace
