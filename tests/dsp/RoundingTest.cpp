/*
 * Checks the half-up rounding and exact floor helpers, in their scalar forms and in their
 * four-lane SSE forms, against hand-picked edge values and against each other. It also checks
 * against a floor-based reference over the quantisers' range.
 */
#include "dsp/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <juce_core/juce_core.h>

namespace
{
float lanesRound (float v)
{
    // Broadcasts the value into all four lanes and reads back lane 0, so one scalar case drives
    // the vector form.
    return _mm_cvtss_f32 (verindal::roundHalfUp (_mm_set1_ps (v)));
}

float lanesFloor (float v)
{
    return _mm_cvtss_f32 (verindal::floorExact (_mm_set1_ps (v)));
}
} // namespace

TEST (Rounding, HalfUpRoundsAFractionOfOneHalfOrMoreUpForEverySign)
{
    struct Case
    {
        float value, rounded;
    };
    // Values at and just off halves for both signs; those from 2^23 up are already whole and must
    // come back unchanged, as must infinity.
    const Case cases[] = {
        { 0.0f, 0.0f },          { 0.49999997f, 0.0f }, // floor (v + 0.5) gives 1 here
        { 0.5f, 1.0f },          { 1.5f, 2.0f },          { 2.4999998f, 2.0f },    { 2.5f, 3.0f },
        { -0.5f, 0.0f },         { -0.50000006f, -1.0f }, { -1.5f, -1.0f },        { -2.5f, -2.0f },
        { 32766.5f, 32767.0f },  { -32767.5f, -32767.0f }, { 8388607.5f, 8388608.0f }, { 8388609.0f, 8388609.0f },
        { 1.0e30f, 1.0e30f },    { -3.0e9f, -3.0e9f },
        { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity() },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (verindal::roundHalfUp (c.value), c.rounded) << c.value;
        EXPECT_EQ (lanesRound (c.value), c.rounded) << c.value;
    }
    EXPECT_TRUE (std::isnan (verindal::roundHalfUp (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (lanesRound (std::numeric_limits<float>::quiet_NaN())));
}

TEST (Rounding, TheFourLaneFormsGiveWhatTheScalarFormsGive)
{
    // Around every half of the quantisers' range, and spread over it.
    std::vector<float> values;
    // For every seventh integer n, the float just below n + 0.5, n + 0.5 itself and the float just
    // above it.
    for (int n = -40000; n <= 40000; n += 7)
        for (float v = std::nextafter ((float) n + 0.5f, -1.0e9f), k = 0; k < 3; ++k, v = std::nextafter (v, 1.0e9f))
            values.push_back (v);
    juce::Random random (3);
    for (int i = 0; i < 100000; ++i)
        values.push_back ((random.nextFloat() - 0.5f) * 70000.0f);

    for (const auto v : values)
    {
        ASSERT_EQ (lanesRound (v), verindal::roundHalfUp (v)) << v;
        ASSERT_EQ (lanesFloor (v), verindal::floorExact (v)) << v;
        // The reference rule: if the fraction above the floor is at least one half, round up;
        // otherwise take the floor.
        ASSERT_EQ (verindal::roundHalfUp (v), v - std::floor (v) >= 0.5f ? std::floor (v) + 1.0f : std::floor (v)) << v;
    }
}
