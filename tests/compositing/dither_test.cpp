// The dither hash split into its value and the comparison with the amount:
// the cut a render works out once must agree with the comparison for every
// value, and the threshold must stay what the hash gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "compositing/dither.h"
#include "settings/render_settings.h"
#include "test_random.h"

using namespace vexa::plugin;

namespace {

struct CutCase {
    const char* name;
    double f;
    std::uint32_t expected;
};

TEST(DitherCut, EndsOfTheRange) {
    const CutCase cases[] = {
        {"nothing", 0.0, 0},  // f = 0 never shows the fill
        {"negative", -0.25, 0},
        {"not a number", std::nan(""), 0},
        {"the smallest amount", 1e-300, 1},              // shows only where the threshold is 0
        {"everything", 1.0, kDitherValueMask},           // not where the threshold is exactly 1
        {"more than everything", 1.5, kDitherValueEnd},  // a float amount past 1 shows everywhere
    };
    for (const CutCase& c : cases) {
        EXPECT_EQ(DitherCut(c.f), c.expected) << c.name << " (f = " << c.f << ")";
    }
}

// The cut is the boundary: values below it show the fill, it and the values
// above it do not, for amounts spread over 0..1 and for the thresholds the
// hash lands on exactly.
TEST(DitherCut, AgreesWithTheComparisonAtEveryBoundary) {
    test_support::Random random(0x9E3779B97F4A7C15ull);
    const auto next = [&random] { return random.Bits() >> 1; };  // 31 random bits
    for (int i = 0; i < 3000; ++i) {
        double f = static_cast<double>(next()) / 2147483648.0;
        // Every third amount is exactly a threshold value, where the strict
        // comparison matters.
        if (i % 3 == 0) f = static_cast<double>(next()) / kDitherValueMax;
        const std::uint32_t cut = DitherCut(f);
        if (cut > 0) {
            ASSERT_TRUE(DitherShowsFill(f, cut - 1)) << "f " << f << ", value " << cut - 1;
        }
        if (cut < kDitherValueEnd) {
            ASSERT_FALSE(DitherShowsFill(f, cut)) << "f " << f << ", value " << cut;
        }
        for (int k = 0; k < 8; ++k) {
            const std::uint32_t v = static_cast<std::uint32_t>(next()) & kDitherValueMask;
            ASSERT_EQ(DitherShowsFill(f, v), v < cut) << "f " << f << ", value " << v;
        }
    }
}

TEST(DitherValue, IsTheThresholdTimesItsLargestValue) {
    RenderSettings s{};
    s.ditherSeed = 1000;
    s.ditherOffsetX = 7;
    s.ditherOffsetY = 3;
    for (std::int32_t y = -3; y < 4; ++y) {
        for (std::int32_t x = -3; x < 4; ++x) {
            EXPECT_EQ(DitherThreshold(x, y, s),
                      static_cast<double>(DitherValue(x, y, s)) / 2147483647.0)
                << "at pixel " << x << "," << y;
        }
    }
    s = RenderSettings{};
    s.ditherSeed = 1000;
    EXPECT_EQ(DitherValue(0, 0, s), 60206654u);
    EXPECT_EQ(DitherValue(1, 0, s), 196635654u);
    EXPECT_EQ(DitherValue(0, 1, s), 912689644u);
}

}  // namespace
