// FloorToCell: the floor of a double as a signed 32-bit cell index, exact
// across the whole range and saturating outside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "shading/lattice_coords.h"

using namespace vexa::plugin;

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct FloorCase {
    double z;
    std::int32_t expected;
};

TEST(FloorToCell, WholeNumbersHalvesAndTheEndsOfTheRange) {
    const FloorCase cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.5, 0},
        {-0.5, -1},
        {1.0, 1},
        {-1.0, -1},
        {0.9999999999999999, 0},
        {-0.9999999999999999, -1},
        {-1e-300, -1},  // the smallest negatives still floor to -1
        {1e-300, 0},
        {-4.9e-324, -1},
        {2147483647.0, kMax},
        {2147483647.75, kMax},
        {-2147483647.5, kMin},
        {-2147483648.0, kMin},
        // Outside the range: saturated.
        {2147483648.0, kMax},
        {-2147483648.5, kMin},
        {4503599627370495.5, kMax},
        {-4503599627370495.5, kMin},
        {1e300, kMax},
        {-1e300, kMin},
        {kInfinity, kMax},
        {-kInfinity, kMin},
        {std::nan(""), 0},
    };
    for (const FloorCase& c : cases) {
        EXPECT_EQ(FloorToCell(c.z), c.expected) << "floor of " << c.z;
    }
}

// Every value inside the range against the library floor, with a fixed seed,
// at every scale from fractions to the range's ends.
TEST(FloorToCell, MatchesTheLibraryFloorInsideTheRange) {
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double unit = static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
        const double scale = std::ldexp(1.0, static_cast<int>(state % 32));  // 1 to 2^31
        const double z = (unit * 2.0 - 1.0) * scale;
        const double floored = std::floor(z);
        if (floored < static_cast<double>(kMin) || floored > static_cast<double>(kMax)) continue;
        ASSERT_EQ(FloorToCell(z), static_cast<std::int32_t>(floored)) << "floor of " << z;
    }
}

}  // namespace
