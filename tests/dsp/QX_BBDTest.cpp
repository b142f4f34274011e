/*
 * Tests a single QX_BBD delay line against tables of expected numbers. chip() looks a chip model
 * up by name for prepare. ClockCase rows pin clock, cutoff and delay target for a requested delay,
 * and PrepareCase rows pin memory length, quantiser levels and the reset state. ReferenceChain
 * copies a line's sections and DC blocker so that the delay the memory adds can be isolated.
 * Further tests cover non-finite input, a follower line taking a leader's tuning, and block
 * helpers matching their plain forms.
 */
#include "dsp/QX_BBD.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using verindal::QX_BBD;

namespace
{

// A missing name records a test failure but still returns bbdChipModels[2], so the remaining rows
// keep running.
const verindal::QX_BBDChip& chip (const char* name)
{
    const auto* row = verindal::findBBDChip (name);
    EXPECT_NE (row, nullptr) << name;
    return row != nullptr ? *row : verindal::bbdChipModels[2];
}

// One row: a chip, a rate and a requested delay, with the clock and section cutoff expected for
// them.
struct ClockCase
{
    const char* chipName;
    double sampleRate;
    float delayMs;
    double clockHz;
    double cutoffHz;
};

// Each MN3002_HDR row keeps clock × delay at 256 (51200 Hz × 5 ms, 208130 Hz × 1.23 ms), half the
// 512 stages checked below; the rows for 0 and -3 ms use 0.1 ms instead.
constexpr std::array<ClockCase, 13> clockCases {{
    { "MN3002_HDR", 44100.0, 5.0f, 51200.0, 6965.9864 },           // resting delay
    { "MN3002_HDR", 44100.0, 4.1f, 62439.024, 8495.1054 },         // longest chorus delay
    { "MN3002_HDR", 44100.0, 1.23f, 208130.08, 19000.0 },          // shortest: cutoff limited
    { "MN3002_HDR", 88200.0, 4.1f, 62439.024, 8495.1054 },         // HQ: same cutoff, same limit
    { "MN3002_HDR", 88200.0, 1.23f, 208130.08, 19000.0 },
    { "MN3002_HDR", 22050.0, 1.23f, 208130.08, 9481.5 },           // below 44.1 kHz: 0.43 x rate
    { "MN3002_HDR", 44100.0, 0.0f, 2560000.0, 19000.0 },           // 0 ms counts as 0.1 ms
    { "MN3002_HDR", 44100.0, -3.0f, 2560000.0, 19000.0 },
    { "RD5106A", 44100.0, 5.0f, 102400.0, 17066.667 },             // quarter clock law, f / 6
    { "RD5108A", 44100.0, 40.0f, 12800.0, 4266.6624 },             // f x 0.333333
    { "MN3005", 44100.0, 100.0f, 20480.0, 2321.9955 },
    { "- None -", 44100.0, 1000.0f, 2048.0, 1024.0 },
    { "MN3005", 44100.0, 1.0e6f, 2.048, 1.0 },                     // cutoff never below 1 Hz
}};

} // namespace

TEST (QX_BBD, ClockAndCutoffFollowTheDelay)
{
    for (const auto& c : clockCases)
    {
        SCOPED_TRACE (testing::Message() << c.chipName << " at " << c.sampleRate << " Hz, " << c.delayMs << " ms");
        QX_BBD line;
        line.prepare (c.sampleRate, chip (c.chipName));
        line.setDelay (c.delayMs);

        EXPECT_NEAR (line.clockForDelay (c.delayMs), c.clockHz, c.clockHz * 1.0e-6);
        EXPECT_NEAR (line.cutoffForClock (line.clockForDelay (c.delayMs)), c.cutoffHz, c.cutoffHz * 1.0e-6);
        // Every section must be a low-pass with its own sectionQs entry and the row's cutoff.
        for (size_t k = 0; k < line.filters.size(); ++k)
        {
            EXPECT_EQ (line.filters[k].mode, verindal::QX_SVF::lowPass);
            EXPECT_EQ (line.filters[k].q, QX_BBD::sectionQs[k]);
            EXPECT_NEAR (line.filters[k].cutoff, c.cutoffHz, c.cutoffHz * 1.0e-6);
        }
        // The target is in samples, with the delay floored at 0.1 ms. For example, -3 ms at 44.1
        // kHz gives 0.1 × 44.1 = 4.41 samples.
        const double expectedDelay = std::max (0.1f, c.delayMs) * c.sampleRate * 0.001;
        EXPECT_NEAR (line.delaySmoother.target, expectedDelay, expectedDelay * 1.0e-6);
    }
}

namespace
{

struct PrepareCase
{
    double sampleRate;
    const char* chipName;
    int bufferLength;
    int quantiserLevels;
};

// Quantiser levels are 2 to the power of the bits named in the comments; for example, 12 bits give
// 4096.
constexpr std::array<PrepareCase, 11> prepareCases {{
    { 22050.0, "MN3002_HDR", 1128, 65536 },
    { 44100.0, "MN3002_HDR", 2257, 65536 },
    { 48000.0, "MN3002_HDR", 2457, 65536 },
    { 88200.0, "MN3002_HDR", 4515, 65536 },
    { 96000.0, "MN3002_HDR", 4915, 65536 },
    { 192000.0, "MN3002_HDR", 9830, 65536 },
    { 0.0, "MN3002_HDR", 2257, 65536 },        // no rate yet: treated as 44.1 kHz
    { -48000.0, "MN3002_HDR", 2257, 65536 },
    { 44100.0, "MN3002", 2257, 4096 },         // 70 dB -> 12 bits
    { 44100.0, "MN3009", 1128, 32768 },        // 88 dB -> 15 bits
    { 44100.0, "- None -", 88200, 131072 },    // 100 dB -> 17 bits
}};

} // namespace

TEST (QX_BBD, PrepareSizesTheMemoryAndRestsAtFiveMilliseconds)
{
    for (const auto& c : prepareCases)
    {
        SCOPED_TRACE (testing::Message() << c.chipName << " at " << c.sampleRate << " Hz");
        QX_BBD line;
        // This earlier run puts audio into the memory and DC into the blocker, so the checks below
        // show that prepare clears both.
        line.setRandomSeed (1);

        // A previous life with DC in the blocker and audio in the memory.
        line.prepare (48000.0);
        for (int i = 0; i < 1000; ++i)
            line.processSample (0.9f);

        line.prepare (c.sampleRate, chip (c.chipName));
        line.updateClock();
        // Non-positive rates count as 44.1 kHz, as the rows for 0 and -48000 expect.
        const double rate = c.sampleRate > 0.0 ? c.sampleRate : 44100.0;

        EXPECT_EQ (line.bufferLength, c.bufferLength);
        EXPECT_EQ ((int) line.buffer.size(), c.bufferLength);
        EXPECT_EQ (line.quantiserLevels, c.quantiserLevels);
        EXPECT_EQ (line.dcBlocker.state, 0.0f);
        // The blocker's coefficient is tan(π × 10 / rate) and the smoother's coefficient is
        // exp(-2π × 100 / rate). The smoother starts at 0 and aims at 5 ms, which is 220.5 samples
        // at 44.1 kHz.
        EXPECT_NEAR (line.dcBlocker.g, std::tan (3.141592653589793 * 10.0 / rate), 1.0e-9);
        EXPECT_EQ (line.delaySmoother.state, 0.0f);
        EXPECT_FLOAT_EQ (line.delaySmoother.target, (float) (rate * 5.0 * 0.001));
        EXPECT_FLOAT_EQ (line.delaySmoother.coef, std::exp (-6.2831855f / (0.01f * (float) rate)));
        EXPECT_EQ (line.writeIndex, 0);
        EXPECT_EQ (line.clockScale, 1.0f / 44100.0f);
        for (float s : line.buffer)
            ASSERT_EQ (s, 0.0f);
    }

    QX_BBD hdr;
    hdr.prepare (44100.0);
    // Before updateClock the sections sit at 12 kHz; after it they take the 5 ms cutoff from the
    // first ClockCase row.
    EXPECT_NEAR (hdr.filters[0].cutoff, 12000.0, 0.01) << "the chip's bandwidth before the first clock";
    hdr.updateClock();
    EXPECT_FLOAT_EQ (hdr.distortion, 0.004f);
    EXPECT_EQ (hdr.stages, 512);
    EXPECT_FALSE (hdr.isRD5106A || hdr.isRD5108A);
    EXPECT_NEAR (hdr.filters[0].cutoff, 6965.9864, 0.01) << "rests at the 5 ms clock after updateClock";
}

namespace
{

// The BBD's own filters and DC blocker, outside the line: what is left between the two
// is what the delay memory adds.
struct ReferenceChain
{
    // Copies the line's tuned sections and blocker, then resets them, so this chain filters the
    // same way but starts from silence.
    explicit ReferenceChain (const QX_BBD& line) : filters (line.filters), dcBlocker (line.dcBlocker)
    {
        for (auto& f : filters)
            f.reset();
        dcBlocker.reset();
    }

    float process (float x)
    {
        for (auto& f : filters)
            x = f.processSample (x);
        return dcBlocker.process (x);
    }

    std::array<verindal::QX_SVF, 4> filters;
    verindal::DCBlocker dcBlocker;
};

struct DelayCase
{
    double sampleRate;
    float delayMs;
};

constexpr std::array<DelayCase, 6> delayCases {{
    { 44100.0, 1.23f }, { 44100.0, 4.1f }, { 48000.0, 2.665f },
    { 96000.0, 1.23f }, { 96000.0, 4.1f }, { 22050.0, 2.0f },
}};

} // namespace

TEST (QX_BBD, DelaysByTheSetDelayPlusOneSample)
{
    constexpr double probeHz = 100.0;
    for (const auto& c : delayCases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.delayMs << " ms");
        QX_BBD line;
        line.setRandomSeed (3);
        line.prepare (c.sampleRate);
        line.updateClock();
        line.setDelay (c.delayMs);

        ReferenceChain reference (line);

        const auto lineResponse = wavelorn::test::probeResponse ([&] (float x) { return line.processSample (x); },
                                                                 probeHz, c.sampleRate);
        const auto refResponse = wavelorn::test::probeResponse ([&] (float x) { return reference.process (x); },
                                                                probeHz, c.sampleRate);

        // The ratio cancels the filtering, so its phase delay at 100 Hz must equal the set delay
        // plus one sample and its magnitude must stay near 1. For example, 2.665 ms at 48 kHz
        // gives 127.92 + 1 = 128.92.
        const double added = wavelorn::test::phaseDelaySamples (lineResponse / refResponse, probeHz, c.sampleRate);
        EXPECT_NEAR (added, c.delayMs * c.sampleRate * 0.001 + 1.0, 0.02);
        EXPECT_NEAR (std::abs (lineResponse / refResponse), 1.0, 1.0e-3);
    }
}

TEST (QX_BBD, RecoversFromNonFiniteInput)
{
    const std::array<float, 3> badSamples { std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity() };
    constexpr double rate = 48000.0;

    for (float bad : badSamples)
    {
        SCOPED_TRACE (testing::Message() << "input " << bad);
        QX_BBD line;
        line.setRandomSeed (5);
        line.prepare (rate);
        line.updateClock();
        line.setDelay (2.0f);

        auto input = wavelorn::test::makeSine (1000.0, rate, 24000, 0.5f);
        input[4800] = bad;

        std::vector<float> output;
        output.reserve (input.size());
        for (float x : input)
            output.push_back (line.processSample (x));

        EXPECT_TRUE (wavelorn::test::allFinite (output));
        // Well after the bad sample has left the memory, the sine comes through at full level.
        EXPECT_NEAR (wavelorn::test::rms (output, 12000), wavelorn::test::rms (input, 12000), 0.01);
    }
}

TEST (QX_BBD, ALineInStepWithAnotherSoundsExactlyAsItsOwnTuningWould)
{
    // One line tuned by itself, one taking the tuning of a leader on the same sweep; a
    // leader on another chip or rate must not lend its tuning.
    struct Case { const char* what; double leaderRate; const char* leaderChip; };
    const Case cases[] = { { "same chip and rate", 48000.0, "MN3002_HDR" },
                           { "leader at another rate", 96000.0, "MN3002_HDR" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        verindal::QX_BBD own, follower, leader;
        // own and follower share a seed and rate, so their dither matches; the leader is only
        // tuned and never processed.
        for (auto* line : { &own, &follower })
        {
            line->setRandomSeed (11);
            line->prepare (48000.0);
        }
        leader.prepare (c.leaderRate, chip (c.leaderChip));

        for (int i = 0; i < 4800; ++i)
        {
            const auto delayMs = 1.23f + 2.87f * (0.5f + 0.5f * std::sin ((float) i * 0.002f));
            const auto x = 0.3f * std::sin ((float) i * 0.07f);

            own.setDelay (delayMs);
            leader.setDelay (delayMs);
            follower.setDelayInStepWith (leader, delayMs);

            // The follower may borrow the tuning of the same-rate leader but must tune itself for
            // the 96 kHz one, and either way it must match own bit for bit.
            ASSERT_EQ (follower.processSample (x), own.processSample (x)) << i;
        }
    }
}

TEST (QX_BBD, BlockPiecesGiveWhatTheirPlainFormsGive)
{
    // The quantiser's floor is std::floor for everything it can meet (never -0).
    const float floorCases[] = { 0.0f, 0.5f, 0.9999999f, 1.0f, 1.5f, -0.25f, -1.0f, -1.5f, -32767.5f, 32767.4f,
                                 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 3.0e9f, -3.0e9f, 1.0e30f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min() };
    // The cases straddle ±2^23, where floats stop holding fractions, and also cover values past
    // the int range, infinities and denormals; floor(-denorm_min) is -1.
    for (float v : floorCases)
        EXPECT_EQ (verindal::floorExact (v), std::floor (v)) << v;
    EXPECT_TRUE (std::isnan (verindal::floorExact (std::numeric_limits<float>::quiet_NaN())));

    juce::Random sweep (9);
    for (int i = 0; i < 100000; ++i)
    {
        // 100000 values within ±35000, from a fixed seed so that a failing value repeats.
        const float v = (sweep.nextFloat() - 0.5f) * 70000.0f;
        ASSERT_EQ (verindal::floorExact (v), std::floor (v)) << v;
    }

    // The block dither draws what juce::Random draws, value for value, and leaves the
    // generator where the plain draws leave it.
    for (int n : { 1, 2, 63, 64 })
    {
        QX_BBD block, single;
        for (auto* line : { &block, &single })
        {
            line->prepare (48000.0);
            line->setRandomSeed (1234);
        }
        const auto quantiser = block.getQuantiser();
        std::array<float, 64> dither {};
        // One block call must give the same n values as n single calls, for n from 1 up to the 64
        // the array holds.
        block.nextDither (quantiser, dither.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (dither[(size_t) i], single.nextDither (quantiser)) << n << " values, value " << i;
        EXPECT_EQ (block.random.getSeed(), single.random.getSeed()) << n;
    }

    // The sections are tuned with the vector tangent: the coefficients are the sections'
    // own (std::tan) ones to within double rounding.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float delayMs : { 1.23f, 2.0f, 4.1f })
        {
            QX_BBD line;
            line.prepare (rate);
            line.setDelay (delayMs);
            for (size_t k = 0; k < line.filters.size(); ++k)
            {
                verindal::QX_SVF own;
                own.prepare (rate);
                own.q = QX_BBD::sectionQs[k];
                own.setCutoff (line.filters[k].cutoff);
                // The line's coefficients must match those of a QX_SVF tuned separately to the
                // same rate, q and cutoff, within a relative 1e-14.
                EXPECT_NEAR (line.filters[k].a1, own.a1, std::abs (own.a1) * 1.0e-14);
                EXPECT_NEAR (line.filters[k].a2, own.a2, std::abs (own.a2) * 1.0e-14);
                EXPECT_NEAR (line.filters[k].a3, own.a3, std::abs (own.a3) * 1.0e-14);
            }
        }
}
