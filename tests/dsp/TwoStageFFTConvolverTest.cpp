#include "dsp/TwoStageFFTConvolver.h"
#include "support/ConvolverSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

using verindal::TwoStageFFTConvolver;

constexpr size_t headSize = 128;
constexpr size_t tailSize = 8192;

/** Decaying noise with a strong first sample, like a room response. */
std::vector<float> makeResponse (size_t length, unsigned seed)
{
    auto h = wavelorn::test::decayingNoise (length, seed, 3.0f);
    if (length > 0)
        h[0] = 0.9f;
    return h;
}

/** Dense noise at the start, then scattered impulses of random size: every stage sees
    signal, and the exact double-precision reference stays cheap for long responses. */
std::vector<float> makeSparseInput (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<size_t> gap (1, 900);
    std::vector<float> x (length, 0.0f);
    for (size_t i = 0; i < std::min<size_t> (length, 300); ++i)
        x[i] = noise (rng);
    for (size_t i = 300; i < length; i += gap (rng))
        x[i] = noise (rng);
    return x;
}

std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t k = 0; k < x.size(); ++k)
    {
        if (x[k] == 0.0f)
            continue;
        const auto end = std::min (x.size(), k + h.size());
        for (size_t n = k; n < end; ++n)
            y[n] += static_cast<double> (x[k]) * static_cast<double> (h[n - k]);
    }
    return y;
}

enum class Calls { single, sevens, sixtyFours, headBlocks, random };

const char* callsName (Calls calls)
{
    switch (calls)
    {
        case Calls::single: return "1";
        case Calls::sevens: return "7";
        case Calls::sixtyFours: return "64";
        case Calls::headBlocks: return "head";
        case Calls::random: return "random";
    }
    return "";
}

/** Call lengths adding up to total; the random pattern includes empty calls. */
std::vector<size_t> callLengths (Calls calls, size_t total, size_t head)
{
    if (calls == Calls::random)
        return wavelorn::test::randomCallLengths (total, 3 * head, 7);

    const size_t n = calls == Calls::single ? 1 : calls == Calls::sevens ? 7 : calls == Calls::sixtyFours ? 64 : head;
    std::vector<size_t> lengths (total / n, n);
    if (total % n != 0)
        lengths.push_back (total % n);
    return lengths;
}

std::vector<float> render (TwoStageFFTConvolver& convolver, const std::vector<float>& x, const std::vector<size_t>& lengths)
{
    return wavelorn::test::renderInCalls (convolver, x, lengths);
}

/** Largest error relative to the reference's peak. */
double relativeError (const std::vector<float>& y, const std::vector<double>& reference)
{
    double worst = 0.0, peak = 1e-30;
    for (size_t i = 0; i < y.size(); ++i)
    {
        worst = std::max (worst, std::abs (y[i] - reference[i]));
        peak = std::max (peak, std::abs (reference[i]));
    }
    return worst / peak;
}

double energy (const std::vector<float>& y)
{
    double sum = 0.0;
    for (const auto v : y)
        sum += static_cast<double> (v) * v;
    return sum;
}

double energy (const std::vector<double>& y)
{
    double sum = 0.0;
    for (const auto v : y)
        sum += v * v;
    return sum;
}

//==============================================================================
struct EquivalenceCase
{
    size_t responseLength;
    Calls calls;
};

void PrintTo (const EquivalenceCase& c, std::ostream* os)
{
    *os << "response " << c.responseLength << ", calls " << callsName (c.calls);
}

class ConvolverEquivalence : public ::testing::TestWithParam<EquivalenceCase> {};

TEST_P (ConvolverEquivalence, MatchesDirectConvolution)
{
    const auto [length, calls] = GetParam();
    const auto h = makeResponse (length, 1);
    // Long enough to reach past the response, so every stage's last partition sounds.
    const auto x = makeSparseInput (length + 2 * tailSize + 500, 2);
    const auto reference = directConvolution (x, h);

    TwoStageFFTConvolver convolver;
    ASSERT_TRUE (convolver.init (headSize, tailSize, h.data(), h.size()));
    const auto y = render (convolver, x, callLengths (calls, x.size(), headSize));

    EXPECT_LT (relativeError (y, reference), 2e-6);
    EXPECT_NEAR (energy (y) / energy (reference), 1.0, 1e-6);
}

std::vector<EquivalenceCase> equivalenceCases()
{
    std::vector<EquivalenceCase> cases;
    // The last one is long enough for the tail's far level.
    for (const size_t length : { size_t (1), headSize - 1, headSize, 2 * tailSize - 1, 2 * tailSize,
                                 2 * tailSize + 1, 5 * tailSize + 37, size_t (219160), 33 * tailSize + 37 })
        for (const auto calls : { Calls::single, Calls::sevens, Calls::sixtyFours, Calls::headBlocks, Calls::random })
            cases.push_back ({ length, calls });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (ResponseLengthsAndCallPatterns, ConvolverEquivalence, ::testing::ValuesIn (equivalenceCases()),
                          [] (const auto& testInfo)
                          {
                              return "length" + std::to_string (testInfo.param.responseLength) + "_calls"
                                   + callsName (testInfo.param.calls);
                          });

//==============================================================================
// Block sizes the engine does not use as a pair: tiny, not a power of two, a tail
// barely larger than the head, a head close to the tail; and responses around the
// length from which the tail gets a far level of longer partitions.
struct LayoutCase
{
    size_t head, tail;
    size_t responseTailBlocks = 5;
};

void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << "head " << c.head << ", tail " << c.tail << ", response " << c.responseTailBlocks << " tail blocks + 37";
}

class ConvolverLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (ConvolverLayouts, MatchesDirectConvolution)
{
    const auto [head, tail, responseTailBlocks] = GetParam();
    const auto h = makeResponse (responseTailBlocks * tail + 37, 3);
    const auto x = makeSparseInput (h.size() + 3 * tail, 4);

    TwoStageFFTConvolver convolver;
    ASSERT_TRUE (convolver.init (head, tail, h.data(), h.size()));
    const auto y = render (convolver, x, callLengths (Calls::random, x.size(), std::max<size_t> (head, 16)));

    EXPECT_LT (relativeError (y, directConvolution (x, h)), 2e-6);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, ConvolverLayouts,
                          ::testing::Values (LayoutCase { 1, 512 }, LayoutCase { 100, 8192 }, LayoutCase { 64, 256 },
                                             LayoutCase { 4096, 8192 }, LayoutCase { 512, 300 },
                                             LayoutCase { 64, 256, 31 }, LayoutCase { 64, 256, 32 },
                                             LayoutCase { 1, 512, 40 }, LayoutCase { 100, 1024, 33 },
                                             LayoutCase { 512, 300, 45 }),
                          [] (const auto& testInfo)
                          {
                              return "head" + std::to_string (testInfo.param.head) + "_tail" + std::to_string (testInfo.param.tail)
                                   + (testInfo.param.responseTailBlocks == 5 ? "" : "_response" + std::to_string (testInfo.param.responseTailBlocks) + "TailBlocks");
                          });

//==============================================================================
TEST (TwoStageFFTConvolver, ImpulseAtSampleZeroGivesFirstResponseSampleAtOnce)
{
    const auto h = makeResponse (219160, 5);
    for (const auto calls : { Calls::single, Calls::headBlocks })
    {
        TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (headSize, tailSize, h.data(), h.size()));
        std::vector<float> x (4 * tailSize, 0.0f);
        x[0] = 1.0f;
        const auto y = render (convolver, x, callLengths (calls, x.size(), headSize));

        EXPECT_NEAR (y[0], h[0], 1e-6f) << callsName (calls);
        for (const size_t i : { size_t (1), headSize, 2 * tailSize - 1, 2 * tailSize, 3 * tailSize + 5 })
            EXPECT_NEAR (y[i], h[i], 1e-6f) << callsName (calls) << " at " << i;
    }
}

TEST (TwoStageFFTConvolver, RejectsZeroBlockSizesAndStaysSilent)
{
    const auto h = makeResponse (1000, 6);
    const std::vector<float> x (300, 0.5f);
    for (const auto& [head, tail] : std::array<std::pair<size_t, size_t>, 2> { { { 0, 8192 }, { 128, 0 } } })
    {
        TwoStageFFTConvolver convolver;
        EXPECT_FALSE (convolver.init (head, tail, h.data(), h.size()));
        const auto y = render (convolver, x, { 100, 0, 200 });
        EXPECT_EQ (energy (y), 0.0);
    }
}

TEST (TwoStageFFTConvolver, UninitialisedAndSilentResponsesWriteZeros)
{
    const std::vector<float> x = makeSparseInput (3 * tailSize, 8);
    const std::vector<float> silent (40000, 0.0f);

    TwoStageFFTConvolver neverInitialised, silentResponse, emptyResponse;
    ASSERT_TRUE (silentResponse.init (headSize, tailSize, silent.data(), silent.size()));
    ASSERT_TRUE (emptyResponse.init (headSize, tailSize, nullptr, 0));

    for (auto* convolver : { &neverInitialised, &silentResponse, &emptyResponse })
        EXPECT_EQ (energy (render (*convolver, x, callLengths (Calls::random, x.size(), headSize))), 0.0);
}

TEST (TwoStageFFTConvolver, ResetForgetsTheSignalButKeepsTheResponse)
{
    // The longer response has a far level in its tail, whose blocks span 4 tail blocks.
    for (const size_t length : { 3 * tailSize + 11, 33 * tailSize + 11 })
    {
        const auto h = makeResponse (length, 9);
        const auto x = makeSparseInput (12 * tailSize, 10);
        const auto lengths = callLengths (Calls::random, x.size(), headSize);

        TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (headSize, tailSize, h.data(), h.size()));
        const auto first = render (convolver, x, lengths);

        // Stop mid-way through blocks of every stage, then start over.
        render (convolver, x, { 9 * tailSize + 77 });
        convolver.reset();
        EXPECT_EQ (render (convolver, x, lengths), first) << length;
    }
}

/** Counts the tail blocks handed to the hooks (computing them at once, as the base does). */
class CountingConvolver : public TwoStageFFTConvolver
{
public:
    int tailBlocks = 0;

protected:
    void startBackgroundProcessing() override
    {
        ++tailBlocks;
        TwoStageFFTConvolver::startBackgroundProcessing();
    }
};

TEST (TwoStageFFTConvolver, SilenceAtTheEndOfTheResponseCostsNothing)
{
    // A short sound in a long file, as a response recorded with room to spare: the output
    // is that of the sound alone, bit for bit, and no tail block is ever handed over.
    const auto sound = makeResponse (1000, 13);
    auto padded = sound;
    padded.resize (5 * tailSize + 37, 0.0f);
    const auto x = makeSparseInput (8 * tailSize, 14);
    const auto lengths = callLengths (Calls::random, x.size(), headSize);

    CountingConvolver withSilence, soundAlone;
    ASSERT_TRUE (withSilence.init (headSize, tailSize, padded.data(), padded.size()));
    ASSERT_TRUE (soundAlone.init (headSize, tailSize, sound.data(), sound.size()));
    const auto y = render (withSilence, x, lengths);

    EXPECT_EQ (y, render (soundAlone, x, lengths));
    EXPECT_LT (relativeError (y, directConvolution (x, padded)), 2e-6);
    EXPECT_EQ (withSilence.tailBlocks, 0);
}

TEST (TwoStageFFTConvolver, SilentStretchesInsideTheResponseChangeNothing)
{
    // A pre-delay, and gaps that silence the first partitions of the head, the medium
    // stage, the tail and its far level, and partitions further on.
    struct Gap { size_t start, end; };
    const struct
    {
        size_t length;
        std::vector<Gap> gaps;
    } cases[] {
        { 5 * tailSize + 37, { { 0, 700 } } },
        { 33 * tailSize + 37, { { 10, 2100 }, { 16000, 60000 }, { 62000, 140000 } } },
    };

    for (const auto& c : cases)
    {
        auto h = makeResponse (c.length, 15);
        for (const auto& gap : c.gaps)
            std::fill (h.begin() + (std::ptrdiff_t) gap.start, h.begin() + (std::ptrdiff_t) gap.end, 0.0f);
        const auto x = makeSparseInput (h.size() + 2 * tailSize + 500, 16);

        TwoStageFFTConvolver convolver;
        ASSERT_TRUE (convolver.init (headSize, tailSize, h.data(), h.size()));
        const auto y = render (convolver, x, callLengths (Calls::random, x.size(), headSize));
        EXPECT_LT (relativeError (y, directConvolution (x, h)), 2e-6) << c.length;
    }
}

//==============================================================================
/** Hooks of a computing thread that never runs: process must compute every tail
    block itself when its result is due. */
class NeverComputingConvolver : public TwoStageFFTConvolver
{
protected:
    void startBackgroundProcessing() override {}
};

TEST (TwoStageFFTConvolver, TailBlocksNobodyComputedAreComputedWhenDue)
{
    for (const size_t length : { 5 * tailSize + 37, 33 * tailSize + 37 })
    {
        const auto h = makeResponse (length, 11);
        const auto x = makeSparseInput (14 * tailSize, 12);
        const auto lengths = callLengths (Calls::random, x.size(), headSize);

        TwoStageFFTConvolver synchronous;
        NeverComputingConvolver neglected;
        ASSERT_TRUE (synchronous.init (headSize, tailSize, h.data(), h.size()));
        ASSERT_TRUE (neglected.init (headSize, tailSize, h.data(), h.size()));

        EXPECT_EQ (render (neglected, x, lengths), render (synchronous, x, lengths)) << length;
    }
}

} // namespace
