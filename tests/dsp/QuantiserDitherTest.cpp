#include "dsp/QX_BBD.h"
#include "dsp/QX_SaturationStage.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <gtest/gtest.h>

// The tape's playback colour and the BBD memory both quantise to N levels (steps of
// 1/h, h = N/2 - 1) after adding dither 2 (u1 + u2) / N of two uniform draws: from 0 up
// to two steps, one step on average, not centred on zero. On a value that lies on a
// level, every rounded result is that level plus 0, 1 or 2 steps: the triangular sum of
// the draws gives 0 for 1/8 of them, 2 for 1/8, and a mean of 2h/N steps (just under 1).
namespace
{
constexpr int draws = 40000;

struct Steps
{
    int counts[3] {};
    int outside = 0;
    double mean = 0.0;
};

/** Tallies how many steps above the level each result lies. */
Steps tally (const std::function<double()>& stepsAbove)
{
    Steps steps;
    for (int i = 0; i < draws; ++i)
    {
        const auto s = stepsAbove();
        const auto k = (int) std::lround (s);
        EXPECT_NEAR (s, (double) k, 1e-3) << "a result off the levels";
        if (k >= 0 && k <= 2)
            ++steps.counts[k];
        else
            ++steps.outside;
        steps.mean += k;
    }
    steps.mean /= draws;
    return steps;
}

void expectDitherOfTwoSteps (const Steps& steps, double levels, const char* where)
{
    const auto h = levels / 2.0 - 1.0;
    SCOPED_TRACE (where);
    EXPECT_EQ (steps.outside, 0) << "the dither never lowers the level nor reaches 3 steps";
    EXPECT_NEAR (steps.mean, 2.0 * h / levels, 0.02) << "a mean of 2/N";
    EXPECT_NEAR ((double) steps.counts[0] / draws, 0.125, 0.01);
    EXPECT_NEAR ((double) steps.counts[2] / draws, 0.125, 0.01);
}

// The stage with its filters out, a drive that leaves the erf in its linear part and a
// DC blocker that passes everything: the output is the quantised value times the
// saturator's slope at 0.
struct BareStage
{
    static constexpr int levels = 4096;
    static constexpr int level = 100; // the input lies on this level
    verindal::QX_SaturationStage stage;
    const double h = levels / 2.0 - 1.0;
    const double slope = 2.0 / (std::sqrt (std::numbers::pi) * (double) (float) std::erf (1.0));
    const float input = (float) (level / h);

    BareStage()
    {
        stage.prepare (44100.0);
        stage.setDitherSeed (99);
        for (auto* filter : { &stage.highPass, &stage.lowPass, &stage.bell })
            filter->mode = verindal::QX_SVF::bypassed;
        stage.drive = 1000.0f;
        stage.dcBlocker.g = 0.0f;
        stage.dcBlocker.invOnePlusG = 1.0f;
        stage.quantiserLevels = levels;
    }

    double stepsAbove (float output) const { return (double) output / slope * h - level; }
};

TEST (QuantiserDither, SaturationStageSampleBySample)
{
    BareStage bare;
    expectDitherOfTwoSteps (tally ([&] { return bare.stepsAbove (bare.stage.processSample (bare.input)); }),
                            BareStage::levels, "processSample");
}

TEST (QuantiserDither, SaturationStageBlockByBlock)
{
    BareStage left, right;
    constexpr int n = 61; // not a multiple of the four lanes
    float xL[n], xR[n], ditherL[n], ditherR[n];
    int levels[n];
    double tunings[3][n];
    for (auto& a : tunings)
        std::fill (a, a + n, 0.0);
    const verindal::QX_SaturationStage::PassTuning tuning { { tunings[0], tunings[1], tunings[2] },
                                                            { tunings[0], tunings[1], tunings[2] } };

    int i = n;
    expectDitherOfTwoSteps (tally ([&]
                            {
                                if (i == n)
                                {
                                    std::fill (xL, xL + n, left.input);
                                    std::fill (xR, xR + n, right.input);
                                    std::fill (levels, levels + n, BareStage::levels);
                                    left.stage.drawDitherSums (ditherL, n);
                                    right.stage.drawDitherSums (ditherR, n);
                                    verindal::QX_SaturationStage::processPairBlock (left.stage, right.stage, xL, xR, n,
                                                                                   ditherL, ditherR, levels, tuning);
                                    i = 0;
                                }
                                return left.stepsAbove (xL[i++]);
                            }),
                            BareStage::levels, "processPairBlock");
}

// The BBD line reading silence: the read is 0, so its output is the quantiser's share
// of the rounded dither alone.
TEST (QuantiserDither, BBDLine)
{
    verindal::QX_BBD line;
    line.prepare (44100.0);
    line.updateClock();
    line.setRandomSeed (5);
    const auto quantiser = line.getQuantiser();
    ASSERT_EQ (quantiser.levels, 65536.0f) << "the chip's 96 dB";

    expectDitherOfTwoSteps (tally ([&] { return (double) line.processSample (0.0f) / quantiser.mix * quantiser.h; }),
                            quantiser.levels, "processSample");

    // The chorus draws a block's dither at once.
    std::vector<float> dither (draws);
    line.nextDither (quantiser, dither.data(), draws);
    double sum = 0.0;
    for (const auto d : dither)
    {
        ASSERT_GE (d, 0.0f);
        ASSERT_LT (d, 4.0f / quantiser.levels);
        sum += d;
    }
    EXPECT_NEAR (sum / draws * quantiser.levels / 2.0, 1.0, 0.02) << "a mean of 2/N";
}
} // namespace
