/*
 * Checks the vectorised vmath functions against the standard library. For tan, exp, tanh and erf
 * in double, each function is run over an evenly spaced sweep and compared with its scalar
 * counterpart. Each value is then rerun on its own, to show that its result does not hinge on
 * where it sits in a block. Separate tests cover pow with a fixed exponent and the float versions
 * of tanh and erf; the float results are measured in units in the last place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/VectorMath.h"

namespace
{
using namespace verindal;

// Returns count evenly spaced values from from to to, both ends included. count must be at least
// 2, because the step divides by count - 1; for example, sweep (0.0, 3.0, 333) steps by 3 / 332.
std::vector<double> sweep (double from, double to, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back (from + (to - from) * i / (count - 1));
    return values;
}

struct Case
{
    const char* name;
    // This pointer type picks the double overload of each vmath function, while the float test
    // further down calls the float tanh and erf; the captureless lambdas in the instantiation
    // convert to the plain pointer in scalar.
    void (*vectorised) (const double*, double*, int) noexcept;
    double (*scalar) (double);
    double from, to;
};

class VectorMathTest : public ::testing::TestWithParam<Case> {};

TEST_P (VectorMathTest, MatchesTheScalarFunctionWellBelowFloatRounding)
{
    const auto& c = GetParam();
    const auto x = sweep (c.from, c.to, 1001); // odd: exercises the padded tail
    std::vector<double> y (x.size());
    c.vectorised (x.data(), y.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto expected = c.scalar (x[i]);
        // The bound is absolute below magnitude 1 and relative above it: exp (20) is about 4.85e8,
        // so there the allowed error is about 4.85e-6.
        EXPECT_NEAR (y[i], expected, 1e-14 * std::max (1.0, std::abs (expected))) << c.name << " at " << x[i];
    }
}

TEST_P (VectorMathTest, ResultDoesNotDependOnTheValuePositionInTheBlock)
{
    const auto& c = GetParam();
    const auto x = sweep (c.from, c.to, 7);
    std::vector<double> block (x.size());
    c.vectorised (x.data(), block.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        double alone = 0.0;
        // Equality here is exact: the same input must give the same bits whether it arrives alone
        // or inside the block of 7.
        c.vectorised (&x[i], &alone, 1);
        EXPECT_EQ (alone, block[i]) << c.name << " at " << x[i];
    }
}

// The name generator turns each Case's name into the test suffix, so a failure reads as, for
// example, Functions/VectorMathTest.MatchesTheScalarFunctionWellBelowFloatRounding/tan. The tan
// sweep stops at 1.5, short of its pole at pi / 2.
INSTANTIATE_TEST_SUITE_P (Functions, VectorMathTest,
                          ::testing::Values (Case { "tan", vmath::tan, [] (double v) { return std::tan (v); }, 1e-6, 1.5 },
                                             Case { "exp", vmath::exp, [] (double v) { return std::exp (v); }, -20.0, 20.0 },
                                             Case { "tanh", vmath::tanh, [] (double v) { return std::tanh (v); }, -12.0, 12.0 },
                                             Case { "erf", vmath::erf, [] (double v) { return std::erf (v); }, -6.0, 6.0 }),
                          [] (const ::testing::TestParamInfo<Case>& param) { return std::string (param.param.name); });

TEST (VectorMath, PowWithAConstantExponent)
{
    const auto x = sweep (0.0, 3.0, 333);
    std::vector<double> y (x.size());
    vmath::pow (x.data(), 1.669851314922144, y.data(), (int) x.size());

    // The bound is an absolute 1e-14 until the result exceeds 1, and grows with the result beyond
    // that.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (y[i], std::pow (x[i], 1.669851314922144), 1e-14 * std::max (1.0, y[i]));
}

int ulpsApart (float a, float b)
{
    int32_t ia, ib;
    // memcpy reads the float's bit pattern as an integer without breaking aliasing rules.
    std::memcpy (&ia, &a, sizeof a);
    std::memcpy (&ib, &b, sizeof b);
    // Map the sign-magnitude order onto the integers, so that -0 and +0 are neighbours.
    const auto ordered = [] (int32_t i) { return i < 0 ? std::numeric_limits<int32_t>::min() - i : i; };
    // With this ordering -0.0f, whose bits equal the int minimum, maps to 0, the same as +0.0f.
    // The negative float one step below -0.0f maps to -1.
    return std::abs (ordered (ia) - ordered (ib));
}

TEST (VectorMath, FloatVersionsAreTheSinglePrecisionFunctions)
{
    std::vector<float> x;
    // 8001 values 0.00137 apart cover about -5.48 to 5.48; the values pushed after the loop add
    // both zeros, a tiny value and plus and minus 30.
    for (int i = -4000; i <= 4000; ++i)
        x.push_back ((float) i * 0.00137f);
    x.push_back (0.0f);
    x.push_back (-0.0f);
    x.push_back (1e-30f);
    x.push_back (30.0f);
    x.push_back (-30.0f);

    std::vector<float> t (x.size()), e (x.size());
    vmath::tanh (x.data(), t.data(), (int) x.size());
    vmath::erf (x.data(), e.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        // Each reference is computed in double and rounded to float, so 2 ulps leave the float
        // path room for its own rounding. The |y| <= 1 checks catch an overshoot past 1 that the
        // ulp check alone would allow near plus and minus 1.
        EXPECT_LE (ulpsApart (t[i], (float) std::tanh ((double) x[i])), 2) << "tanh at " << x[i];
        EXPECT_LE (ulpsApart (e[i], (float) std::erf ((double) x[i])), 2) << "erf at " << x[i];
        EXPECT_LE (std::abs (t[i]), 1.0f) << "tanh at " << x[i];
        EXPECT_LE (std::abs (e[i]), 1.0f) << "erf at " << x[i];

        float alone = 0.0f;
        vmath::tanh (&x[i], &alone, 1);
        EXPECT_EQ (alone, t[i]) << "tanh's result depends on the position, at " << x[i];
        vmath::erf (&x[i], &alone, 1);
        EXPECT_EQ (alone, e[i]) << "erf's result depends on the position, at " << x[i];
    }
}
} // namespace
