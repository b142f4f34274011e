/*
 * Tests a sample processor whose small-signal path runs through three state-variable filters (high
 * pass, low pass, bell), a DC blocker and a saturator, with a dithered quantiser whose level count
 * each test sets. The fixture prepares one stage at 48 kHz with a fixed drive and dither seed.
 * Most tests then copy that stage, so that each probe or reference starts from the same filter,
 * DC-blocker and dither-generator state. The checks cover small-signal gain against the filter
 * chain, the saturator's ceiling, quantiser steps and limits, seeded dither, non-finite input, and
 * the two-track block form against processSample. The last tests cover what prepare resets and the
 * cutoffs it sets.
 */
#include "dsp/QX_SaturationStage.h"
#include "support/Signals.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <gtest/gtest.h>

namespace
{
using verindal::QX_SaturationStage;
using verindal::QX_SVF;

struct SaturationStageTest : ::testing::Test
{
    static constexpr double rate = 48000.0;
    // Shared by every TEST_F; prepare runs again before each test, so state left by one test never
    // reaches the next.
    QX_SaturationStage stage;

    void SetUp() override
    {
        stage.prepare (rate);
        stage.drive = 0.996004045009613f;
        stage.setDitherSeed (1234);
    }
};

// Small signals see the three filters, the DC blocker and the saturator's slope at 0,
// 2 / (sqrt(pi) erf(1)), in series.
TEST_F (SaturationStageTest, SmallSignalGainIsTheFilterChainTimesTheSaturatorSlope)
{
    // About 2 / (1.7725 × 0.8427) ≈ 1.339, roughly +2.54 dB; the expectation below does not depend
    // on the drive.
    const double slope = 2.0 / (std::sqrt (std::numbers::pi) * std::erf (1.0));
    for (const double hz : { 100.0, 1000.0, 8000.0 })
    {
        // A fresh copy for every frequency, so each filter is probed from the fixture's untouched
        // state and not from what the previous frequency left in it.
        auto filters = stage;
        std::complex<double> chain (1.0);
        for (auto* f : { &filters.highPass, &filters.lowPass, &filters.bell })
            chain *= wavelorn::test::probeResponse ([f] (float x) { return f->processSample (x); }, hz, rate);
        auto dc = stage.dcBlocker;
        chain *= wavelorn::test::probeResponse ([&dc] (float x) { return dc.process (x); }, hz, rate);

        auto probe = stage;
        // The 0.01 amplitude keeps the saturator near its slope at 0, so the measured gain can be
        // compared with the linear prediction to within 0.01 dB.
        const double measuredDb = wavelorn::test::probeGainDb ([&] (float x) { return probe.processSample (x); }, hz,
                                                               rate, 0.01);
        EXPECT_NEAR (measuredDb, wavelorn::test::toDb (slope * std::abs (chain)), 0.01) << hz << " Hz";
    }
}

TEST_F (SaturationStageTest, SaturatorStaysBelowDriveOverErfOfOne)
{
    for (const float drive : { 0.1f, 0.5f })
    {
        // Re-prepared for each drive, so the second drive does not start from the first one's
        // filter and DC-blocker state.
        stage.prepare (rate);
        stage.drive = drive;
        // Without the DC blocker, whose droop on a squared-off wave adds a little.
        stage.dcBlocker.g = 0.0f;
        stage.dcBlocker.invOnePlusG = 1.0f;
        const auto out = wavelorn::test::render ([&] (float x) { return stage.processSample (x); },
                                                 wavelorn::test::makeSine (1000.0, rate, 24000, 0.9f));
        // For drive 0.5 the ceiling is 0.5 / 0.8427 ≈ 0.593; the 1e-6 margin below only allows for
        // rounding.
        const double ceiling = drive / std::erf (1.0);
        EXPECT_LE (wavelorn::test::peak (out), ceiling * (1.0 + 1e-6)) << drive;
        // The 0.9 sine must push the output to at least 95% of the ceiling, so the bound above is
        // actually approached and not met trivially.
        EXPECT_GT (wavelorn::test::peak (out, 12000), ceiling * 0.95) << drive;
    }
}

// With the filters bypassed, the DC blocker neutral and a very large drive, the output is
// the quantiser's output times the saturator's slope.
TEST_F (SaturationStageTest, QuantiserRoundsToStepsOfItsHalfRangeAndLimitsToOne)
{
    for (auto* f : { &stage.highPass, &stage.lowPass, &stage.bell })
        f->mode = QX_SVF::bypassed;
    stage.dcBlocker.g = 0.0f;
    stage.dcBlocker.invOnePlusG = 1.0f;
    // A drive this large keeps the erf in its near-linear part, so the output is the quantised
    // value times the slope.
    stage.drive = 1000.0f;
    stage.quantiserLevels = 4096;
    const double slope = 2.0 / (std::sqrt (std::numbers::pi) * std::erf (1.0));
    // The half range for 4096 levels: 4096 / 2 − 1 = 2047 steps per unit of input.
    const double steps = 2047.0;

    struct Case
    {
        float input;
        double lowestStep, highestStep;
    };
    // The dither adds 0 .. 4/N, that is up to 2 steps.
    const std::array cases { Case { 5.0f, steps, steps }, Case { -5.0f, -steps, -steps },
                             Case { 0.3f, 614.0, 616.0 }, Case { -0.3f, -614.0, -612.0 }, Case { 0.0f, 0.0, 2.0 } };
    for (const auto& c : cases)
    {
        for (int i = 0; i < 64; ++i)
        {
            // Undoes the slope and rescales by 2047, so an exact level gives a whole number; each
            // result must lie within 0.01 of one.
            const double step = stage.processSample (c.input) / slope * steps;
            EXPECT_NEAR (step, std::round (step), 0.01) << c.input;
            EXPECT_GE (std::round (step), c.lowestStep) << c.input;
            EXPECT_LE (std::round (step), c.highestStep) << c.input;
        }
    }
}

TEST_F (SaturationStageTest, DitherIsReproducibleFromItsSeed)
{
    // The copy already carries seed 1234, and setting it again leaves it equal to the fixture
    // stage. The copy called different gets 99 instead, so only the seed separates the three runs.
    auto other = stage;
    other.setDitherSeed (1234);
    auto different = stage;
    different.setDitherSeed (99);
    // Set on all three after copying, so the quantiser and its dither act and the level count
    // cannot account for any difference.
    stage.quantiserLevels = other.quantiserLevels = different.quantiserLevels = 4096;

    const auto input = wavelorn::test::makeSine (440.0, rate, 4800, 0.1f);
    const auto a = wavelorn::test::render ([&] (float x) { return stage.processSample (x); }, input);
    const auto b = wavelorn::test::render ([&] (float x) { return other.processSample (x); }, input);
    const auto c = wavelorn::test::render ([&] (float x) { return different.processSample (x); }, input);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

TEST_F (SaturationStageTest, NonFiniteInputDoesNotSilenceTheStage)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Each bad value is injected once, at sample 1000, into a copy, while a second copy of the
    // same stage runs on the clean sine as the reference.
    for (const float bad : { nan, inf, -inf })
    {
        QX_SaturationStage reference = stage;
        QX_SaturationStage hit = stage;
        const auto input = wavelorn::test::makeSine (1000.0, rate, 24000, 0.3f);

        std::vector<float> expected, out;
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            expected.push_back (reference.processSample (input[i]));
            const float y = hit.processSample (i == 1000 ? bad : input[i]);
            // A NaN sample must come out as exactly 0; infinities only have to leave every output
            // finite.
            if (i == 1000 && std::isnan (bad))
            {
                EXPECT_EQ (y, 0.0f);
            }
            out.push_back (y);
        }
        EXPECT_TRUE (wavelorn::test::allFinite (out)) << bad;
        // Comparing the RMS of the later part of both runs to within 0.1 dB shows that the hit
        // stage recovers to the same level and is not silenced.
        EXPECT_NEAR (wavelorn::test::toDb (wavelorn::test::rms (out, 12000)),
                     wavelorn::test::toDb (wavelorn::test::rms (expected, 12000)), 0.1)
            << bad;
    }
}

// The two-track block form against the per-sample one, over block lengths around its
// internal pieces, with a non-finite sample in one track of one block: only that track
// and block may take the careful path, and both tracks must come out as processSample
// gives them (the shaping's vector erf may differ from erff in the last places).
TEST_F (SaturationStageTest, PairBlockMatchesProcessSampleAlsoAroundANonFiniteSample)
{
    // A fine quantiser keeps the rounding steps well under the 1e-6 tolerance used below.
    stage.quantiserLevels = 1 << 20;
    const auto firstMode = stage.highPass.mode;
    for (const bool bypassFirst : { false, true })
    for (const float bad : { 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // A bypassed section passes its samples on in the same place in the chain.
        stage.highPass.mode = bypassFirst ? QX_SVF::bypassed : firstMode;
        // Both tracks start from the fixture's state, and the right track gets its own seed so its
        // dither differs from the left. The reference copies are taken before any processing, so
        // they replay the same dither sequences one sample at a time.
        auto left = stage, right = stage;
        right.setDitherSeed (77);
        auto referenceLeft = left, referenceRight = right;

        const auto inputL = wavelorn::test::makeSine (230.0, rate, 1200, 0.4f);
        const auto inputR = wavelorn::test::makeSine (3100.0, rate, 1200, 0.7f);
        // processPairBlock works in place, so the output buffers start as copies of the inputs.
        std::vector<float> outL (inputL), outR (inputR);
        // With bad = 0.0 the same run serves as the finite control case.
        outL[300] = bad;

        // Every sample gets the coefficients the prepared filters already hold, so the per-sample
        // tuning cannot make the block path differ from processSample.
        const double hp[3] { left.highPass.a1, left.highPass.a2, left.highPass.a3 };
        const double lp[3] { left.lowPass.a1, left.lowPass.a2, left.lowPass.a3 };
        std::vector<double> tuningArrays[6];
        for (int k = 0; k < 3; ++k)
        {
            tuningArrays[k].assign (1200, hp[k]);
            tuningArrays[3 + k].assign (1200, lp[k]);
        }

        int start = 0;
        // 1 + 63 + 64 + 65 + 128 + 200 + 679 = 1200, which the ASSERT_EQ below checks.
        for (const int length : { 1, 63, 64, 65, 128, 200, 679 })
        {
            std::vector<float> ditherL ((size_t) length), ditherR ((size_t) length);
            // Dither for each block is drawn from each stage's own generator before the call, in
            // the order processSample would consume it sample by sample.
            left.drawDitherSums (ditherL.data(), length);
            right.drawDitherSums (ditherR.data(), length);
            const std::vector<int> levels ((size_t) length, stage.quantiserLevels);
            QX_SaturationStage::PassTuning tuning {};
            for (int k = 0; k < 3; ++k)
            {
                tuning.highPass[k] = tuningArrays[k].data() + start;
                tuning.lowPass[k] = tuningArrays[3 + k].data() + start;
            }
            QX_SaturationStage::processPairBlock (left, right, outL.data() + start, outR.data() + start, length,
                                                  ditherL.data(), ditherR.data(), levels.data(), tuning);
            start += length;
        }
        ASSERT_EQ (start, 1200);

        for (int i = 0; i < 1200; ++i)
        {
            // The reference sees the same bad sample at 300, so the comparison includes what the
            // careful path gives there and afterwards.
            const auto expectedL = referenceLeft.processSample (i == 300 ? bad : inputL[(size_t) i]);
            const auto expectedR = referenceRight.processSample (inputR[(size_t) i]);
            ASSERT_NEAR (outL[(size_t) i], expectedL, 1e-6f) << "sample " << i << ", bad " << bad << ", bypassed " << bypassFirst;
            ASSERT_NEAR (outR[(size_t) i], expectedR, 1e-6f) << "sample " << i << ", bad " << bad << ", bypassed " << bypassFirst;
        }
    }
}

TEST_F (SaturationStageTest, PrepareClearsTheDCBlocker)
{
    // Let an offset through to the DC blocker, so its state has something to hold.
    stage.highPass.mode = QX_SVF::bypassed;
    // 4800 samples, 0.1 s at 48 kHz, of a constant 0.8 build up state in the DC blocker.
    for (int i = 0; i < 4800; ++i)
        stage.processSample (0.8f);
    ASSERT_GT (std::abs (stage.dcBlocker.state), 0.1f);

    stage.prepare (rate);
    // A near-zero output for silent input right after prepare shows that the DC blocker's held
    // offset was cleared.
    EXPECT_LT (std::abs (stage.processSample (0.0f)), 1e-3f);
}

TEST (SaturationStagePrepare, TapeEchoFiltersFollowTheRate)
{
    struct Case
    {
        double rate, lowPassHz;
    };
    // 0.43 × 44100 = 18963 Hz lies above 15900 Hz, but at 22050 Hz the expected cutoff drops to
    // 0.43 × 22050 = 9481.5 Hz.
    for (const auto& c : { Case { 44100.0, 15900.0 }, Case { 96000.0, 15900.0 }, Case { 22050.0, 0.43 * 22050.0 } })
    {
        QX_SaturationStage stage;
        stage.prepare (c.rate);
        EXPECT_NEAR (stage.lowPass.cutoff, c.lowPassHz, 1e-9) << c.rate;
        EXPECT_EQ (stage.highPass.cutoff, 15.9);
        EXPECT_EQ (stage.bell.cutoff, 415.0);
        EXPECT_EQ (stage.bell.mode, QX_SVF::bell);
        // The bilinear-transform prewarp tan(π fc / fs) for 15.9 Hz; at 44.1 kHz that is about
        // 0.00113.
        EXPECT_FLOAT_EQ (stage.dcBlocker.g, (float) std::tan (std::numbers::pi * 15.9 / c.rate));
    }
}

} // namespace
