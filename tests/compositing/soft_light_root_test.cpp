// Soft Light's single-precision square root: the reciprocal-root estimate
// stays within its bound for every float it can meet, the root within 5e-7
// of the true one, and the bits are pinned so that a machine or compiler
// that computes them differently shows up here rather than in a render.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "compositing/blend_channel.h"

using namespace vexa::plugin;

namespace {

constexpr double kEstimateBound = 1.5 / 4096.0;  // 1.5 * 2^-12
constexpr double kRootBound = 5e-7;

float FloatFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t BitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

double EstimateError(float x) {
    return std::fabs(static_cast<double>(InvSqrtEstimate(x)) * std::sqrt(static_cast<double>(x)) -
                     1.0);
}

// The estimate only halves the exponent and works on the mantissa, and every
// float step scales exactly by powers of two, so [0.25, 4), two full periods
// of the exponent's parity, covers every normal float; the test walks all of
// them.
TEST(SoftLightRoot, EstimateWithinBoundForEveryFloatInTwoExponentPeriods) {
    const std::uint32_t first = BitsOf(0.25f);
    const std::uint32_t last = BitsOf(4.0f);
    double worst = 0;
    float worstAt = 0;
    for (std::uint32_t bits = first; bits < last; ++bits) {
        const float x = FloatFromBits(bits);
        const double err = EstimateError(x);
        if (err > worst) {
            worst = err;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, kEstimateBound) << "worst at x = " << worstAt;
    RecordProperty("worst_relative_error_of_estimate", std::to_string(worst));
}

// Beyond that period: a stride through every exponent the root can meet,
// from a quarter up to the largest float.
TEST(SoftLightRoot, EstimateWithinBoundAtEveryExponent) {
    const std::uint32_t first = BitsOf(0.25f);
    const std::uint32_t last = BitsOf(FLT_MAX);
    for (std::uint32_t bits = first; bits <= last; bits += 4099) {
        const float x = FloatFromBits(bits);
        ASSERT_LE(EstimateError(x), kEstimateBound) << "x = " << x;
    }
    EXPECT_LE(EstimateError(FLT_MAX), kEstimateBound) << "x = FLT_MAX";
}

// The root against the double-precision one, for doubles (not just floats)
// above a quarter, so the rounding of a to float counts too.
TEST(SoftLightRoot, RootWithin5e7OfTrueRoot) {
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int exponent = -2; exponent <= 127; ++exponent) {
        for (int i = 0; i < 2000; ++i) {
            double a = std::ldexp(mantissa(rng), exponent);
            if (a <= 0.25) a = std::nextafter(0.25, 1.0);
            if (a > FLT_MAX) a = FLT_MAX;
            const double truth = std::sqrt(a);
            ASSERT_LE(std::fabs(SoftLightRoot(a) - truth), kRootBound * truth) << "a = " << a;
        }
    }
    const double edges[] = {
        std::nextafter(0.25, 1.0), 0.2500000001, 0.64, 1.0, 2.0, 3.999999999, 4.0, FLT_MAX};
    for (double a : edges) {
        const double truth = std::sqrt(a);
        EXPECT_LE(std::fabs(SoftLightRoot(a) - truth), kRootBound * truth) << "a = " << a;
    }
}

// Pinned results. These bits are what every x86-64 processor and both the
// Linux and the Windows build must produce; a change here changes renders.
// A build that lets the compiler fuse multiply and add (no
// -ffp-contract=off, with FMA enabled) fails here.
TEST(SoftLightRoot, SameBitsEverywhere) {
    const struct {
        double a;
        std::uint32_t rootBits;
    } rows[] = {
        {0.25000000000000006, 0x3EFFFFFFu},  // 0.49999997
        {0.3, 0x3F0C378Cu},                  // 0.547722578
        {0.5, 0x3F3504F4u},                  // 0.707106829
        {0.64, 0x3F4CCCCBu},                 // 0.799999893
        {0.7, 0x3F562F59u},                  // 0.836659968
        {0.9, 0x3F72DCE8u},                  // 0.948683262
        {1.0, 0x3F7FFFFFu},                  // 0.99999994
        {1.7, 0x3FA6E43Eu},                  // 1.3038404
        {3.3, 0x3FE88606u},                  // 1.81659007
        {1000.0, 0x41FCFB71u},               // 31.6227741
    };
    for (const auto& row : rows) {
        const float root = static_cast<float>(SoftLightRoot(row.a));
        EXPECT_EQ(BitsOf(root), row.rootBits) << "a = " << row.a << " gives " << root;
    }
}

}  // namespace
