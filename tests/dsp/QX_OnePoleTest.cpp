#include "dsp/QX_OnePole.h"
#include "support/Signals.h"

#include <cmath>
#include <limits>
#include <string>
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

// A rate or period that is no number (a host's NaN, an infinite period) keeps the gain the
// filter had, also when it is the first prepare: the output stays finite and follows the input.
TEST (OnePole, ARateOrPeriodThatIsNoNumberKeepsAUsableGain)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    struct Case { const char* what; double rate, period; };
    const Case cases[] = {
        { "NaN rate", nan, 0.01 },
        { "NaN period", 48000.0, nan },
        { "both NaN", nan, nan },
        { "infinite rate", infinity, 0.01 },
        { "infinite period", 48000.0, infinity },
        { "NaN rate, infinite period", nan, infinity },
    };

    for (const auto& c : cases)
    {
        for (const bool preparedBefore : { true, false })
        {
            SCOPED_TRACE (std::string (c.what) + (preparedBefore ? ", after a usable prepare" : ", first prepare"));
            QX_OnePole filter;
            filter.period = 0.01;
            if (preparedBefore)
                filter.prepare (48000.0);
            const auto earlier = filter.gain;

            filter.period = c.period;
            filter.prepare (c.rate);
            EXPECT_TRUE (std::isfinite (filter.gain));

            if (preparedBefore)
            {
                EXPECT_EQ (filter.gain, earlier);
            }

            // The slowest gain here (the default rate and period, 1 Hz) settles within 1e-6 in two seconds.
            double y = 0.0;
            for (int i = 0; i < 96000; ++i)
            {
                y = filter.processSample (0.5);
                ASSERT_TRUE (std::isfinite (y)) << "at sample " << i;
            }
            EXPECT_NEAR (y, 0.5, 1e-6);
        }
    }
}

// One non-finite input costs that sample alone: the next output for a finite input is finite,
// and the filter goes on following its input.
TEST (OnePole, RecoversFromANonFiniteInputAtTheNextSample)
{
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        QX_OnePole filter;
        filter.period = 0.01;
        filter.prepare (48000.0);
        for (int i = 0; i < 100; ++i)
            filter.processSample (0.25);

        filter.processSample (bad);
        EXPECT_TRUE (std::isfinite (filter.processSample (0.5)));

        double y = 0.0;
        for (int i = 0; i < 4800; ++i)
            y = filter.processSample (0.5);
        EXPECT_NEAR (y, 0.5, 1e-6);
    }
}

} // namespace
