/*
 * Checks a third-order digital tone filter against magnitudes of an analog tone circuit, for five
 * bass and treble pot settings at 44.1 and 88.2 kHz. Each case builds a network through
 * makeNetwork: prepare with the rate, then set both pot positions. The tests measure its gain at
 * frequencies warped by the bilinear transform, its inverting gain at 0 Hz after settling, and a 0
 * Hz gain that depends only on the bass pot. A last test checks that it recovers after a NaN
 * input. Tolerances are half a unit in the last decimal of each reference value, plus an allowance
 * for single-precision coefficients.
 */
#include "dsp/QX_ToneNetwork.h"
#include "support/Signals.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <gtest/gtest.h>

namespace
{
using verindal::QX_ToneNetwork;

// Magnitudes of the analog circuit for the five pot settings, and its (inverting) gain
// at 0 Hz. Values with one decimal are checked to one decimal.
struct ToneCase
{
    double bass, treble;
    std::array<double, 5> magnitudeDb; // at 20, 100, 1k, 10k, 20k Hz
    // How many decimals each magnitude was given with; the tolerance is half a unit in that place.
    std::array<int, 5> decimals;
    // Negative, because the circuit inverts at 0 Hz.
    double dcGain;
    int dcDecimals;
};

constexpr std::array<double, 5> frequencies { 20.0, 100.0, 1000.0, 10000.0, 20000.0 };

// Bass and treble run from 0 to 1; the first case has both pots centred, and each other case moves
// one pot to an end.
constexpr std::array toneCases {
    ToneCase { 0.5, 0.5, { 0.57, 0.00, 1.25, 1.98, 1.98 }, { 2, 2, 2, 2, 2 }, -1.07, 2 },
    ToneCase { 1.0, 0.5, { 20.5, 14.4, 1.57, 1.95, 1.98 }, { 1, 1, 2, 2, 2 }, -11.4, 1 },
    ToneCase { 0.0, 0.5, { -17.33, -12.96, 1.67, 2.02, 1.99 }, { 2, 2, 2, 2, 2 }, -0.13, 2 },
    ToneCase { 0.5, 1.0, { 0.59, 0.23, 4.10, 15.4, 16.3 }, { 2, 2, 2, 1, 1 }, -1.07, 2 },
    ToneCase { 0.5, 0.0, { 0.56, -0.23, -1.85, -9.15, -9.54 }, { 2, 2, 2, 2, 2 }, -1.07, 2 },
};

// The coefficients are single precision: at 44.1 kHz that costs thousandths of a dB, at
// 88.2 kHz (poles nearer z = 1) up to about 0.06 dB in the bass.
double coefficientRoundingDb (double rate) { return rate > 50000.0 ? 0.07 : 0.003; }

// Returns a prepared network with both pot positions already applied, so each test starts from
// settled coefficients.
QX_ToneNetwork makeNetwork (double rate, double bass, double treble)
{
    QX_ToneNetwork network;
    network.prepare (rate);
    network.setBassPosition (bass);
    network.setTreblePosition (treble);
    return network;
}

class ToneNetworkResponse : public ::testing::TestWithParam<std::tuple<ToneCase, double>> {};

// The bilinear transform maps the analog frequency fa to fs/pi atan(pi fa / fs); the
// digital filter must answer there exactly what the circuit answers at fa.
TEST_P (ToneNetworkResponse, MatchesTheCircuitAtWarpedFrequencies)
{
    // Each parameter pairs one pot case with one sample rate, which gives ten instantiations.
    const auto& [c, rate] = GetParam();
    auto network = makeNetwork (rate, c.bass, c.treble);

    for (std::size_t i = 0; i < frequencies.size(); ++i)
    {
        // At 44.1 kHz, 20 kHz maps to 14037.5 × atan(1.4248), about 13.46 kHz.
        const double digitalHz = rate / std::numbers::pi * std::atan (std::numbers::pi * frequencies[i] / rate);
        const double measuredDb = wavelorn::test::probeGainDb (
            [&] (float x) { return network.processSample (x); }, digitalHz, rate, 0.1, 1.0, 0.25);
        // For two decimals at 44.1 kHz this gives 0.005 + 0.003 = 0.008 dB.
        const double tolerance = 0.5 * std::pow (10.0, -c.decimals[i]) + coefficientRoundingDb (rate);
        EXPECT_NEAR (measuredDb, c.magnitudeDb[i], tolerance)
            << "bass " << c.bass << ", treble " << c.treble << " at " << frequencies[i] << " Hz, rate " << rate;
    }
}

TEST_P (ToneNetworkResponse, InvertsWithTheCircuitsGainAtZeroHertz)
{
    const auto& [c, rate] = GetParam();
    auto network = makeNetwork (rate, c.bass, c.treble);

    float y = 0.0f;
    // Two seconds of a constant 0.1, so the output settles to its 0 Hz value.
    for (int i = 0; i < (int) rate * 2; ++i)
        y = network.processSample (0.1f);
    // Turns the dB allowance into a ratio: at 44.1 kHz, 10^(0.003/20) − 1 ≈ 3.5e-4, which scales
    // with the size of the expected gain.
    const double roundingRatio = std::pow (10.0, coefficientRoundingDb (rate) / 20.0) - 1.0;
    EXPECT_NEAR (y / 0.1f, c.dcGain, 0.5 * std::pow (10.0, -c.dcDecimals) + std::abs (c.dcGain) * roundingRatio);
    EXPECT_GT (network.a[0], 0.0f);
}

// Names cases such as bass5_treble10_44100, from the pot positions times ten and the rate.
INSTANTIATE_TEST_SUITE_P (PotSettings, ToneNetworkResponse,
                          ::testing::Combine (::testing::ValuesIn (toneCases), ::testing::Values (44100.0, 88200.0)),
                          [] (const auto& testInfo) {
                              const auto& c = std::get<0> (testInfo.param);
                              return "bass" + std::to_string ((int) (c.bass * 10)) + "_treble"
                                     + std::to_string ((int) (c.treble * 10)) + "_"
                                     + std::to_string ((int) std::get<1> (testInfo.param));
                          });

TEST (ToneNetwork, ZeroHertzGainDependsOnlyOnTheBassPot)
{
    for (const double bass : { 0.0, 0.3, 1.0 })
    {
        const auto low = makeNetwork (48000.0, bass, 0.0);
        const auto high = makeNetwork (48000.0, bass, 1.0);
        // H(z) at z = 1 is the sum of the b coefficients over the sum of the a coefficients, the 0
        // Hz gain of the coefficients as they stand.
        const double dcLow = (low.b[0] + low.b[1] + low.b[2] + low.b[3]) / (low.a[0] + low.a[1] + low.a[2] + low.a[3]);
        const double dcHigh =
            (high.b[0] + high.b[1] + high.b[2] + high.b[3]) / (high.a[0] + high.a[1] + high.a[2] + high.a[3]);
        // Treble at both ends must agree within 0.1%.
        EXPECT_NEAR (dcLow, dcHigh, std::abs (dcLow) * 1e-3) << "bass " << bass;
    }
}

TEST (ToneNetwork, RecoversFromANonFiniteInput)
{
    auto network = makeNetwork (48000.0, 0.5, 0.5);
    for (int i = 0; i < 100; ++i)
        network.processSample (0.1f);
    // A NaN input must give exactly 0 and not carry over into the output.
    EXPECT_EQ (network.processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f);

    float y = 0.0f;
    for (int i = 0; i < 96000; ++i)
        y = network.processSample (0.1f);
    // About 0.1 times the −1.07 gain at 0 Hz of centred pots, so after 2 s at 48 kHz the filter is
    // back on its normal response.
    EXPECT_NEAR (y, -0.107f, 0.001f);
}

} // namespace
