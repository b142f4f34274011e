/*
 * Checks the wavetable oscillator from its tables upward. It covers fixed entries of each
 * 4096-entry shape table, the linear read of advance and the four-point read of advanceWithRate,
 * and the phase step that setRate and prepare derive from a rate in Hz. It also covers the seeded
 * random shapes, which draw a new value only when the phase wraps, and a block read through
 * advanceOnTable that must match one-sample reads exactly. Order of calls matters inside each
 * test, because output comes from the phase before the step.
 */
#include "dsp/QX_QuadratureOsc.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using verindal::QX_QuadratureOsc;

namespace
{

// One table entry and the value it must hold; shape is passed to getTable and printed in the
// trace.
struct TableCase
{
    int shape;
    int index;
    double expected;
};

// Corners and jumps of every table, where a wrong formula or an off-by-one shows.
constexpr std::array<TableCase, 20> tableCases {{
    { QX_QuadratureOsc::sine, 1024, 1.0 },
    { QX_QuadratureOsc::sine, 3072, -1.0 },
    { QX_QuadratureOsc::cosine, 2048, -1.0 },
    { QX_QuadratureOsc::triangle, 0, 0.0 },
    { QX_QuadratureOsc::triangle, 1024, 1.0 },
    { QX_QuadratureOsc::triangle, 2048, 0.0 },
    { QX_QuadratureOsc::triangle, 3072, -1.0 },
    { QX_QuadratureOsc::triangle, 4095, -1.0 / 1024.0 },
    { QX_QuadratureOsc::rampUp, 2047, 2047.0 / 2048.0 },
    { QX_QuadratureOsc::rampUp, 2048, -2047.0 / 2048.0 },
    { QX_QuadratureOsc::rampUp, 4095, 0.0 },
    { QX_QuadratureOsc::rampDown, 2047, -2047.0 / 2048.0 },
    { QX_QuadratureOsc::square, 2047, 1.0 },
    { QX_QuadratureOsc::square, 2048, -1.0 },
    { QX_QuadratureOsc::squareSmooth, 0, 0.005 },
    { QX_QuadratureOsc::squareSmooth, 2047, 0.99996519 },   // 1 - 0.995^2048, no wrap from the end
    { QX_QuadratureOsc::blipDown, 0, 0.0 },
    { QX_QuadratureOsc::blipDown, 2048, 0.27323954 },       // 4/pi - 1
    { QX_QuadratureOsc::blipUp, 4095, 0.0 },
    { QX_QuadratureOsc::blipUp, 2047, 0.27323954 },
}};

} // namespace

TEST (QX_QuadratureOsc, TablesHoldEachShapeAtItsCorners)
{
    // A default oscillator is enough here: the tables are read without prepare or setRate.
    const QX_QuadratureOsc lfo;
    for (const auto& c : tableCases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << " index " << c.index);
        // Checked before indexing, so index 4095 in the cases stays inside the table.
        ASSERT_EQ (lfo.getTable (c.shape).size(), 4096);
        EXPECT_NEAR (lfo.getTable (c.shape)[c.index], c.expected, 1.0e-6); // "Square Smooth" is single precision
    }

    // Eleven names, one per shape constant; only two are spot-checked.
    ASSERT_EQ (lfo.shapeNames.size(), 11);
    EXPECT_EQ (lfo.shapeNames[6], "Square Smooth");
    EXPECT_EQ (lfo.shapeNames[10], "Rand Smooth");
}

namespace
{

// One interpolated read: phase is placed directly, and cubic selects advanceWithRate rather than
// advance.
struct ReadCase
{
    int shape;
    float phase;
    bool cubic;
    double expected;
};

// Triangle around its peak tells linear from Catmull-Rom; the last cases read across
// the table's end and from a phase below 0.
constexpr std::array<ReadCase, 8> readCases {{
    { QX_QuadratureOsc::triangle, 0.25f, false, 0.25 / 1024.0 },
    { QX_QuadratureOsc::triangle, 1023.5f, false, 1023.5 / 1024.0 },
    { QX_QuadratureOsc::triangle, 1023.5f, true, 1023.625 / 1024.0 },
    { QX_QuadratureOsc::triangle, 1022.5f, true, 1022.5 / 1024.0 },   // straight part: both agree
    { QX_QuadratureOsc::triangle, 4095.5f, false, -0.5 / 1024.0 },
    { QX_QuadratureOsc::triangle, 4095.5f, true, -0.5 / 1024.0 },
    { QX_QuadratureOsc::sine, -1024.0f, false, -1.0 },
    { QX_QuadratureOsc::sine, -1024.0f, true, -1.0 },
}};

} // namespace

TEST (QX_QuadratureOsc, InterpolatesLinearlyOrWithFourPoints)
{
    for (const auto& c : readCases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << " phase " << c.phase << " cubic " << c.cubic);
        QX_QuadratureOsc lfo;
        lfo.shape = c.shape;
        lfo.phase = c.phase;
        // Both calls read from the phase set above. At 1023.5 the four-point read uses entries
        // 1022, 1023, 1024 and 1023 over 1024, and (-1022 + 9*1023 + 9*1024 - 1023) / 16 gives
        // 1023.625, where the linear read gives 1023.5.
        if (c.cubic)
            lfo.advanceWithRate (1.0f);
        else
            lfo.advance();
        EXPECT_NEAR (lfo.output, c.expected, 1.0e-6);
    }
}

TEST (QX_QuadratureOsc, PhaseFollowsRateAndWrapsOncePerCycle)
{
    QX_QuadratureOsc lfo;
    lfo.prepare (48000.0);
    lfo.setRate (2.0f);
    // The step counts table entries per sample: 4096 * 2 / 48000 is about 0.1707, so one cycle
    // takes 24000 samples.
    EXPECT_FLOAT_EQ (lfo.increment, 4096.0f * 2.0f / 48000.0f);

    // The value is read before the step: the first output is the table at phase 0.
    lfo.shape = QX_QuadratureOsc::sine;
    lfo.advance();
    EXPECT_EQ (lfo.output, 0.0);
    EXPECT_FLOAT_EQ (lfo.phase, lfo.increment);

    // A quarter of a 2 Hz cycle later the sine is at its top.
    for (int i = 1; i < 6000; ++i)
        lfo.advance();
    // After 6000 steps the phase is 6000 * 0.1707 = 1024, the sine's peak entry, and this advance
    // reads it; the tolerance absorbs rounding in the summed phase.
    lfo.advance();
    EXPECT_NEAR (lfo.output, 1.0, 1.0e-3);

    lfo.unipolar = true;
    EXPECT_NEAR (lfo.getValue(), 1.0f, 1.0e-3f);
    lfo.unipolar = false;

    // A new sample rate keeps the rate in Hz, and advanceWithRate scales the step.
    lfo.prepare (96000.0);
    EXPECT_FLOAT_EQ (lfo.increment, 4096.0f * 2.0f / 96000.0f);
    const float before = lfo.phase;
    // A negative multiplier runs the phase backwards by that many increments.
    lfo.advanceWithRate (-3.0f);
    EXPECT_FLOAT_EQ (lfo.phase, before - 3.0f * lfo.increment);
}

TEST (QX_QuadratureOsc, RandomShapesChangeOnlyWhenThePhaseWraps)
{
    QX_QuadratureOsc lfo;
    lfo.setRandomSeed (7);
    lfo.prepare (1000.0);
    lfo.shape = QX_QuadratureOsc::randomHeld;

    // Increment 0: nothing ever changes.
    for (int i = 0; i < 5000; ++i)
        lfo.advance();
    EXPECT_EQ (lfo.output, 0.0);

    lfo.setRate (10.0f); // 100 samples a cycle
    int changes = 0;
    double last = lfo.output;
    for (int i = 0; i < 1000; ++i)
    {
        lfo.advance();
        if (lfo.output != last)
            ++changes;
        last = lfo.output;
        // Every held value must fall in [-1, 1).
        ASSERT_GE (lfo.output, -1.0);
        ASSERT_LT (lfo.output, 1.0);
    }
    // 1000 samples at 100 per cycle give ten wraps; the check accepts one fewer counted change.
    EXPECT_GE (changes, 9);
    EXPECT_LE (changes, 10);

    // "Rand Smooth" glides towards the cycle's value instead of jumping.
    lfo.shape = QX_QuadratureOsc::randomSmooth;
    lfo.smoothState = 0.0f;
    // Rate 0 stops the phase, so no wrap redraws randomTarget while the glide is measured.
    lfo.setRate (0.0f);
    const float target = lfo.randomTarget;
    lfo.advance();
    // One step from 0 covers the fraction 1 - exp(-2π / 1000) of the way to the target at this
    // 1000 Hz rate; 5000 more steps bring it within 1e-4.
    EXPECT_NEAR (lfo.output, target * (1.0f - std::exp (-6.2831855f / 1000.0f)), 1.0e-6);
    for (int i = 0; i < 5000; ++i)
        lfo.advance();
    EXPECT_NEAR (lfo.output, target, 1.0e-4);

    // Same seed, same sequence.
    QX_QuadratureOsc a, b;
    a.setRandomSeed (42);
    b.setRandomSeed (42);
    // Set up identically after seeding, so only a different seed could make them differ.
    for (auto* o : { &a, &b })
    {
        o->shape = QX_QuadratureOsc::randomHeld;
        o->prepare (1000.0);
        o->setRate (100.0f);
    }
    for (int i = 0; i < 200; ++i)
    {
        a.advance();
        b.advance();
        ASSERT_EQ (a.output, b.output);
    }
}

TEST (QX_QuadratureOsc, BlockReadGivesWhatSampleBySampleReadsGive)
{
    // Phases inside the table, across the wrap, running backwards (below 0, where the
    // index wraps the long way), far outside it, and NaN.
    struct Case
    {
        const char* what;
        float startPhase;
        float increment;
    };
    const Case cases[] = { { "slow, across the wrap", 4000.0f, 0.37f },
                           { "one step short of the end", 4094.5f, 1.0f },
                           { "fast", 0.0f, 97.3f },
                           { "backwards below zero", 3.0f, -0.61f },
                           { "far outside the table", 50000.25f, 3.0f },
                           { "NaN phase", std::numeric_limits<float>::quiet_NaN(), 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QX_QuadratureOsc block, single;
        // Both copies start from the same seed, phase and increment, and carry their state from
        // the triangle pass into the sine pass.
        for (auto* lfo : { &block, &single })
        {
            lfo->setRandomSeed (5);
            lfo->phase = c.startPhase;
            lfo->increment = c.increment;
        }

        for (int shape : { (int) QX_QuadratureOsc::triangle, (int) QX_QuadratureOsc::sine })
        {
            std::array<float, 300> out {};
            // One 300-sample block call is compared with 300 single calls, exactly, with NaN
            // matched only by NaN.
            block.advanceOnTable (shape, out.data(), (int) out.size());
            for (size_t i = 0; i < out.size(); ++i)
            {
                const float expected = single.advanceOnTable (shape);
                if (std::isnan (expected))
                    ASSERT_TRUE (std::isnan (out[i])) << i;
                else
                    ASSERT_EQ (out[i], expected) << i;
            }

            EXPECT_TRUE (block.phase == single.phase || (std::isnan (block.phase) && std::isnan (single.phase)));
            EXPECT_TRUE (block.output == single.output || (std::isnan (block.output) && std::isnan (single.output)));
            // randomValue and the generator seed agree only if the block path redraws on the same
            // wraps as the single path.
            EXPECT_EQ (block.randomValue, single.randomValue) << "as many new cycles";
            EXPECT_EQ (block.random.getSeed(), single.random.getSeed());
        }
    }
}
