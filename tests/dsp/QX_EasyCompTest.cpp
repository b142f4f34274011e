#include "dsp/QX_EasyComp.h"
#include "support/Signals.h"

#include <array>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

namespace
{
using verindal::QX_EasyComp;

float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

// A compressor whose detector follows at once, so one sample shows the static curve.
QX_EasyComp makeInstant (float ratio, float knee, float threshold)
{
    QX_EasyComp comp;
    comp.ratio = ratio;
    comp.knee = knee;
    comp.halfKnee = knee / 2.0f;
    comp.threshold = threshold;
    comp.detector.attackCoef = comp.detector.releaseCoef = 0.0f;
    return comp;
}

TEST (EasyComp, GainComputerFollowsTheSoftKneeCurve)
{
    struct Case
    {
        float ratio, knee, threshold, rangeDb;
        bool rms;
        double keyDb, reductionDb;
    };
    const std::array cases {
        Case { 4, 3, -30, 30, false, -40, 0.0 },
        Case { 4, 3, -30, 30, false, -30, 0.28125 }, // inside the knee
        Case { 4, 3, -30, 30, false, -20, 7.5 },
        Case { 4, 3, -30, 30, true, -20, 7.5 },      // the RMS detector returns the root
        Case { 4, 0, -30, 30, false, -30, 0.0 },     // hard corner: nothing at the threshold
        Case { 4, 0, -30, 30, false, -26, 3.0 },
        Case { 4, 3, -60, 30, false, -60 + 160.0 / 3, 30.0 }, // 40 dB asked, range allows 30
        Case { 4, 3, -60, 50, false, -60 + 160.0 / 3, 40.0 },
        Case { 2, 6, -10, 30, false, -400, 0.0 },    // silence counts as -100 dB
    };
    for (const auto& c : cases)
    {
        auto comp = makeInstant (c.ratio, c.knee, c.threshold);
        comp.rangeDb = c.rangeDb;
        comp.rmsDetector = c.rms;
        const float key = c.keyDb < -300 ? 0.0f : dbToGain (c.keyDb);
        const float out = comp.processSidechainSample (key, 0.5f);

        EXPECT_NEAR (comp.getGainReduction(), c.reductionDb, 2e-3) << c.keyDb << " dB into ratio " << c.ratio;
        // The fixed make-up of 1 dB applies whatever the reduction.
        EXPECT_NEAR (wavelorn::test::toDb (out / 0.5f), 1.0 - c.reductionDb, 2e-3) << c.keyDb;
    }
}

TEST (EasyComp, AutomaticMakeupModes)
{
    struct Case
    {
        int mode;
        double makeupDb;
    };
    // Threshold -20 dB, ratio 4: q1 = 7.5, q2 = -7.5. Mode 0 reads the running average,
    // which with no averaging is the last reduction (0) plus q2.
    const std::array cases { Case { 0, 15.0 }, Case { 1, 7.5 }, Case { 2, 2.5 }, Case { 3, 5.0 }, Case { 9, 7.5 } };
    for (const auto& c : cases)
    {
        auto comp = makeInstant (4, 3, -20);
        comp.autoMakeup = true;
        comp.makeupMode = c.mode;
        const float out = comp.processSidechainSample (dbToGain (-60.0), 0.25f);
        EXPECT_NEAR (wavelorn::test::toDb (out / 0.25f), c.makeupDb, 1e-4) << "mode " << c.mode;
    }
}

TEST (EasyComp, ExpanderCurveIsContinuousThroughItsKnee)
{
    auto comp = makeInstant (3, 6, -40);
    comp.expanderMode = true;

    EXPECT_FLOAT_EQ (comp.computeOutputLevel (-30.0f), -30.0f);
    EXPECT_FLOAT_EQ (comp.computeOutputLevel (-50.0f), -50.0f + 2.0f * -10.0f);

    float previous = comp.computeOutputLevel (-60.0f);
    for (float db = -60.0f; db <= -20.0f; db += 0.01f)
    {
        const float y = comp.computeOutputLevel (db);
        EXPECT_NEAR (y, previous, 0.035f) << db;
        previous = y;
    }
}

TEST (EasyComp, DetectorRecoversFromNaN)
{
    QX_EasyComp comp;
    comp.detector.attackCoef = 0.5f;
    comp.detector.releaseCoef = 0.5f;

    comp.detector.state = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ (comp.detectLevel (false, 4.0f), 2.0f);

    // A NaN reduction leaves the state where it was.
    EXPECT_FLOAT_EQ (comp.detectLevel (false, std::numeric_limits<float>::quiet_NaN()), 2.0f);

    // A NaN sample passes through, but the next finite one is processed normally.
    auto ducker = makeInstant (4, 3, -30);
    ducker.processSidechainSample (0.5f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (ducker.processSidechainSample (0.5f, 0.5f)));
}

TEST (EasyComp, AutomaticTimingFollowsTheCrestFactor)
{
    QX_EasyComp comp;
    comp.averageCoef = QX_EasyComp::timeCoefficient (48000.0, 10.0);
    comp.autoAttackRelease = true;
    comp.detector.sampleRate = 48000.0;
    for (int i = 0; i < 48000; ++i)
        comp.processSample (0.5f);

    // A steady key has a crest factor of 1: twice the bases.
    EXPECT_NEAR (comp.attackMs, 160.0f, 0.1f);
    EXPECT_NEAR (comp.releaseMs, 1840.0f, 1.0f);
    EXPECT_FLOAT_EQ (comp.detector.attackCoef, QX_EasyComp::timeCoefficient (48000.0, comp.attackMs));
}

class Ducker : public ::testing::TestWithParam<double> {};

// Threshold -30 dB (Ducking at 0.5), key at -6 dB: the reduction settles at 18 dB,
// reached to 1 - 1/e after the 6 ms attack; silence lets the echo come back to +1 dB.
TEST_P (Ducker, LowersTheEchoUnderTheKeyAndReleasesIt)
{
    const double rate = GetParam();
    QX_EasyComp ducker;
    ducker.prepareAsDucker (rate);
    ducker.threshold = -60.0f * 0.5f;
    ducker.setReleaseMs (200.0f);

    const float key = dbToGain (-6.0);
    const int attackSamples = (int) std::lround (rate * 0.006);
    for (int i = 0; i < attackSamples; ++i)
        ducker.processSidechainSample (key, 0.5f);
    EXPECT_NEAR (ducker.getGainReduction(), 18.0 * (1.0 - std::exp (-1.0)), 0.1);

    float out = 0.0f;
    for (int i = 0; i < (int) rate; ++i)
        out = ducker.processSidechainSample (key, 0.5f);
    EXPECT_NEAR (wavelorn::test::toDb (out / 0.5f), 1.0 - 18.0, 0.01);

    for (int i = 0; i < (int) rate * 3; ++i)
        out = ducker.processSidechainSample (0.0f, 0.5f);
    EXPECT_NEAR (wavelorn::test::toDb (out / 0.5f), 1.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Rates, Ducker, ::testing::Values (48000.0, 96000.0));

TEST (EasyComp, UnusableTimesGiveAnInstantDetector)
{
    for (const auto& [rate, ms] : std::array { std::pair { 48000.0, 0.0 }, std::pair { 0.0, 6.0 }, std::pair { -1.0, 6.0 } })
        EXPECT_EQ (QX_EasyComp::timeCoefficient (rate, ms), 0.0f) << rate << " Hz, " << ms << " ms";
}

} // namespace
