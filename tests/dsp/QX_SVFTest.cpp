/*
 * Tests the state-variable filter against analog prototypes and against its guard rules. A
 * parameterised test probes each mode with sines at five multiples of the cutoff, at two sample
 * rates, and compares the measured gain with the pre-warped prototype's magnitude. Further tests
 * pin how setCutoff and prepare limit and store the cutoff. They also check that an unknown mode
 * or an unusable rate leaves the coefficients alone, that non-finite input and a decaying tail
 * leave usable state, and that a tuning taken from another filter matches a filter's own retune.
 */
#include "dsp/QX_SVF.h"
#include "support/Signals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <gtest/gtest.h>

namespace
{
using verindal::QX_SVF;
using cd = std::complex<double>;

// The trapezoidal filter is the bilinear image of an analog prototype with its cutoff
// pre-warped, so at frequency f it must answer exactly what the prototype answers at
// s = j tan(pi f / rate) / tan(pi fc / rate). The prototypes are written here from the
// textbook responses, independently of the filter's output mix.
struct ResponseCase
{
    // prototype is a plain function pointer, so the captureless lambdas below convert to it and
    // the table can be constexpr; it takes the normalised s, q and amplitude A.
    const char* name;
    int mode;
    double cutoffHz, q, gainDb;
    cd (*prototype) (cd s, double q, double A);
};

// With A = 10^(gainDb/40), the bell at s = j gives |(jA/q) / (j/(Aq))| = A², the full gain at the
// cutoff. The fixed-damping denominator (s + 1)² is the q = 0.5 response, whatever q holds.
constexpr std::array responseCases {
    ResponseCase { "lowPass", QX_SVF::lowPass, 1000.0, 1.05, 0.0,
                   [] (cd s, double q, double) { return 1.0 / (s * s + s / q + 1.0); } },
    ResponseCase { "highPass", QX_SVF::highPass, 200.0, 0.67, 0.0,
                   [] (cd s, double q, double) { return s * s / (s * s + s / q + 1.0); } },
    ResponseCase { "bandPass", QX_SVF::bandPass, 2000.0, 3.0, 0.0,
                   [] (cd s, double q, double) { return s / (s * s + s / q + 1.0); } },
    ResponseCase { "notch", QX_SVF::notch, 1500.0, 0.8, 0.0,
                   [] (cd s, double q, double) { return (s * s + 1.0) / (s * s + s / q + 1.0); } },
    ResponseCase { "allPass", QX_SVF::allPass, 700.0, 0.7, 0.0,
                   [] (cd s, double q, double) { return (s * s - s / q + 1.0) / (s * s + s / q + 1.0); } },
    ResponseCase { "bell", QX_SVF::bell, 415.0, 0.24, 3.33,
                   [] (cd s, double q, double A) { return (s * s + s * A / q + 1.0) / (s * s + s / (A * q) + 1.0); } },
    ResponseCase { "bellAtZeroDbIsUnity", QX_SVF::bell, 415.0, 0.24, 0.0,
                   [] (cd, double, double) { return cd (1.0); } },
    ResponseCase { "lowShelf", QX_SVF::lowShelf, 300.0, 0.7, 6.0,
                   [] (cd s, double q, double A) {
                       const cd u = s * std::sqrt (A); // shelf midpoint sits at the cutoff
                       // At s = 0 this gives A², the full shelf gain; for large s it tends to 1.
                       return (u * u + u * A / q + A * A) / (u * u + u / q + 1.0);
                   } },
    ResponseCase { "highShelf", QX_SVF::highShelf, 3000.0, 0.7, -6.0,
                   [] (cd s, double q, double A) {
                       const cd u = s / std::sqrt (A);
                       // The mirror image: 1 at s = 0 and A² for large s, here -6 dB.
                       return (A * A * u * u + u * A / q + 1.0) / (u * u + u / q + 1.0);
                   } },
    ResponseCase { "lowPassFixedDampingIgnoresQ", QX_SVF::lowPassFixedDamping, 1000.0, 5.0, 0.0,
                   [] (cd s, double, double) { return 1.0 / (s * s + 2.0 * s + 1.0); } },
};

class SVFResponse : public ::testing::TestWithParam<std::tuple<ResponseCase, double>> {};

TEST_P (SVFResponse, MatchesPrewarpedPrototypeBySineProbe)
{
    const auto& [c, rate] = GetParam();
    QX_SVF filter;
    filter.mode = c.mode;
    filter.q = c.q;
    filter.gainDb = c.gainDb;
    filter.cutoff = c.cutoffHz;
    filter.prepare (rate);

    // A² carries the whole gain: 6 dB gives A ≈ 1.413 and A² ≈ 1.995.
    const double A = std::pow (10.0, c.gainDb / 40.0);
    const double gc = std::tan (std::numbers::pi * c.cutoffHz / rate);

    for (const double ratio : { 0.1, 0.5, 1.0, 2.0, 8.0 })
    {
        const double f = c.cutoffHz * ratio;
        // Normalised so the cutoff itself lands on s = j, using the same tangent warping as the
        // filter, so the two responses should agree exactly.
        const cd s (0.0, std::tan (std::numbers::pi * f / rate) / gc);
        const double expectedDb = wavelorn::test::toDb (std::abs (c.prototype (s, c.q, A)));
        const double measuredDb = wavelorn::test::probeGainDb ([&] (float x) { return filter.processSample (x); },
                                                               f, rate);
        // The notch's zero is a floor of rounding noise, not a number to match.
        const double floorDb = -120.0;
        // Both sides are clamped to the floor, so any notch depth below -120 dB counts as a match,
        // while every other point must agree within 0.02 dB.
        EXPECT_NEAR (std::max (measuredDb, floorDb), std::max (expectedDb, floorDb), 0.02)
            << c.name << " at " << f << " Hz, rate " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, SVFResponse,
                          ::testing::Combine (::testing::ValuesIn (responseCases), ::testing::Values (44100.0, 96000.0)),
                          [] (const auto& testInfo) {
                              // Test names must be identifiers, so the rate goes through int:
                              // lowPass at 44100 Hz becomes lowPass_44100.
                              return std::string (std::get<0> (testInfo.param).name) + "_"
                                     + std::to_string ((int) std::get<1> (testInfo.param));
                          });

struct CutoffCase
{
    double rate, requestHz, storedHz;
};

TEST (SVFCutoff, IsLimitedAndStoredInSinglePrecision)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // 25000 Hz stops at 19000 at 44100 and at 96000, but at 0.43 * 22050 = 9481.5 at 22050.
    // Anything below 1 Hz, including 0 and negatives, becomes 1 Hz, and NaN becomes 19000.
    const std::array cases {
        CutoffCase { 44100.0, 25000.0, 19000.0 },
        CutoffCase { 96000.0, 25000.0, 19000.0 },
        CutoffCase { 22050.0, 25000.0, (double) (float) (0.43 * 22050.0) },
        CutoffCase { 44100.0, 0.2, 1.0 },
        CutoffCase { 48000.0, 0.0, 1.0 },
        CutoffCase { 48000.0, -300.0, 1.0 },
        CutoffCase { 48000.0, nan, 19000.0 },
        CutoffCase { 48000.0, 1234.5678, (double) 1234.5678f },
    };
    for (const auto& c : cases)
    {
        QX_SVF filter;
        filter.prepare (c.rate);
        filter.setCutoff (c.requestHz);
        // Exact comparison: the expected values are already rounded through float, as the stored
        // cutoff is.
        EXPECT_EQ (filter.cutoff, c.storedHz) << c.requestHz << " Hz at " << c.rate;
        EXPECT_TRUE (std::isfinite (filter.a1) && std::isfinite (filter.a2) && std::isfinite (filter.a3));
    }
}

TEST (SVFCutoff, PrepareBelowFullRateLimitsTheCurrentCutoff)
{
    QX_SVF filter;
    filter.cutoff = 15900.0;
    filter.prepare (22050.0);
    // Preparing at the lower rate alone pulls an existing cutoff down to 0.43 of the rate.
    EXPECT_NEAR (filter.cutoff, 0.43 * 22050.0, 1e-9);

    filter.cutoff = 15900.0;
    filter.prepare (44100.0);
    EXPECT_EQ (filter.cutoff, 15900.0);
}

TEST (SVFCoefficients, UnknownModeOrUnusableRateChangesNothing)
{
    QX_SVF filter;
    filter.mode = QX_SVF::bell;
    filter.gainDb = 4.0;
    filter.prepare (48000.0);
    // A full copy of the tuned bell, the reference for every check below.
    const QX_SVF before = filter;

    for (const int mode : { -1, 12 })
    {
        filter.mode = mode;
        filter.computeCoefficients();
        EXPECT_EQ (filter.a1, before.a1);
        EXPECT_EQ (filter.m1, before.m1);
    }

    filter.mode = QX_SVF::bell;
    for (const double rate : { 0.0, -48000.0 })
    {
        // A rate of 0 or below is refused, and both the old sampleRate and the old coefficients
        // are kept.
        filter.prepare (rate);
        EXPECT_EQ (filter.sampleRate, 48000.0);
        EXPECT_EQ (filter.a1, before.a1);

        // Set directly to get past prepare's check, so computeCoefficients itself must refuse the
        // rate; restored afterwards so the next prepare check still expects 48000.
        filter.sampleRate = rate;
        filter.computeCoefficients();
        EXPECT_EQ (filter.a1, before.a1);
        EXPECT_EQ (filter.m1, before.m1);
        filter.sampleRate = 48000.0;
    }
}

TEST (SVFState, RecoversFromANonFiniteInput)
{
    QX_SVF filter;
    filter.mode = QX_SVF::lowPass;
    filter.cutoff = 500.0;
    filter.prepare (48000.0);

    for (int i = 0; i < 100; ++i)
        filter.processSample (0.3);
    // A NaN and then an infinity reach the state; the low-pass passes DC unchanged, so it must
    // settle back to 0.3 within 48000 samples.
    filter.processSample (std::numeric_limits<double>::quiet_NaN());
    filter.processSample (std::numeric_limits<double>::infinity());

    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = filter.processSample (0.3);
    EXPECT_NEAR (y, 0.3f, 1e-4f);
}

TEST (SVFState, DecayNeverPassesThroughDenormals)
{
    QX_SVF filter;
    filter.mode = QX_SVF::lowPass;
    filter.cutoff = 1000.0;
    filter.prepare (48000.0);
    // One unit impulse, then zeros: both integrator states must stay out of the subnormal range on
    // every sample of the decay.
    filter.processSample (1.0);
    for (int i = 0; i < 48000; ++i)
    {
        filter.processSample (0.0);
        ASSERT_NE (std::fpclassify (filter.ic1eq), FP_SUBNORMAL) << "sample " << i;
        ASSERT_NE (std::fpclassify (filter.ic2eq), FP_SUBNORMAL) << "sample " << i;
    }
    EXPECT_LT (std::abs (filter.ic1eq) + std::abs (filter.ic2eq), 1e-15);
}

} // namespace

TEST (SVFCoefficients, SharedAndSkippedRetunesGiveTheSameCoefficients)
{
    const auto coefficients = [] (const QX_SVF& f) { return std::array { f.a1, f.a2, f.a3, f.m0, f.m1, f.m2 }; };
    // Builds a filter with the given mode, q and gain at 48000 Hz and tunes it through setCutoff.
    const auto tuned = [] (int mode, double q, double gainDb, double hz)
    {
        QX_SVF filter;
        filter.mode = mode;
        filter.q = q;
        filter.gainDb = gainDb;
        filter.prepare (48000.0);
        filter.setCutoff (hz);
        return filter;
    };

    // A filter taking another's tuning, or its tangent, ends where its own retune would.
    for (const auto mode : { (int) QX_SVF::lowPass, (int) QX_SVF::bell, (int) QX_SVF::highShelf })
    {
        SCOPED_TRACE (mode);
        const auto reference = tuned (mode, 0.8, 4.5, 2345.6);

        auto copied = tuned (mode, 0.8, 4.5, 100.0);
        copied.copyTuningFrom (reference);
        EXPECT_EQ (coefficients (copied), coefficients (reference));

        auto shared = tuned (mode, 0.8, 4.5, 100.0);
        shared.cutoff = reference.cutoff;
        // The reference's tangent at the same cutoff replaces this filter's own computation.
        shared.computeCoefficientsWithTangent (reference.computeTangent());
        EXPECT_EQ (coefficients (shared), coefficients (reference));

        // A tuning from a filter of another shape is not taken.
        auto otherShape = tuned (mode, 0.8, 4.5, 100.0);
        // The source has q 2.0, yet the result equals reference: a retune at the source's cutoff
        // with this filter's own q of 0.8.
        otherShape.copyTuningFrom (tuned (mode, 2.0, 4.5, 2345.6));
        EXPECT_EQ (coefficients (otherShape), coefficients (reference));
    }

    // The same cutoff after a direct change of q or gain still retunes.
    auto filter = tuned (QX_SVF::bell, 0.8, 4.5, 2345.6);
    filter.q = 2.0;
    filter.gainDb = -6.0;
    // The cutoff is unchanged, but q and gain were assigned directly, so setCutoff must still
    // retune to match a filter built with q 2 and -6 dB.
    filter.setCutoff (2345.6);
    EXPECT_EQ (coefficients (filter), coefficients (tuned (QX_SVF::bell, 2.0, -6.0, 2345.6)));
}
