// The hex interior test: wherever it answers, LocateHex agrees (the same
// hexagon, its sides at least the asked distance away); and it answers for
// nearly every pixel well inside a hexagon, or it would save nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "settings/render_settings.h"
#include "shading/hex.h"
#include "shading/hex_interior.h"
#include "shading/lattice_coords.h"
#include "test_random.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::Lattice;
using shading_test::Layout;
using shading_test::Params;

const Layout kLayouts[] = {
    {"plain", 100, 100, 100, 0, 0, 0},
    {"rotated 30", 100, 100, 100, 30, 1920, 1080},
    {"stretched along U", 60, 200, 100, 17, -13.25, 40.5},
    {"squeezed along U", 24, 60, 140, -123, 1000.7, -400.2},
    {"small cells far from the origin", 12, 100, 100, 45, -20000, 15000},
    {"large cells", 800, 100, 100, 90, 5, 5},
};

// Thresholds as a render asks them: antialiasing, antialiasing with gaps,
// a gap without antialiasing, and none at all.
const double kFroms[] = {0.5, 1.5, 4.0, std::nextafter(1.0, 2.0),
                         -std::numeric_limits<double>::infinity()};

TEST(HexInterior, WhereverItAnswersLocateHexAgrees) {
    test_support::Random random(0x853C49E6748FEA9Bull);
    for (const Layout& layout : kLayouts) {
        const Params params = layout.For(kHex);
        const RenderSettings settings = shading_test::MakeSettings(params);
        for (double from : kFroms) {
            int answered = 0;
            int deep = 0;
            for (int n = 0; n < 20000; ++n) {
                const std::int32_t x = static_cast<std::int32_t>(random.Uniform(-4000, 4000));
                const std::int32_t y = static_cast<std::int32_t>(random.Uniform(-4000, 4000));
                const LatticePoint p = ToLattice(settings, x, y);
                const CellHit hit = LocateHex(settings, p);
                std::int32_t color = -1;
                const bool certain = HexInteriorColor(settings, p, from, &color);
                if (certain) {
                    ++answered;
                    ASSERT_EQ(color, hit.primary)
                        << layout.name << ", from " << from << ", at pixel " << x << "," << y;
                    ASSERT_GE(hit.edgeDist, from)
                        << layout.name << ", from " << from << ", at pixel " << x << "," << y;
                }
                // Clear of the threshold, and of the sides, by a hundredth of
                // a pixel: it must answer there.
                if (hit.edgeDist >= std::max(from, 0.0) + 0.01) {
                    ++deep;
                    EXPECT_TRUE(certain) << layout.name << ", from " << from << ", at pixel " << x
                                         << "," << y << ", distance " << hit.edgeDist;
                }
            }
            EXPECT_GT(deep, 0) << layout.name << ", from " << from;
            EXPECT_GE(answered, deep) << layout.name << ", from " << from;
        }
    }
}

// Points right on the sides and corners, where LocateHex breaks ties: never
// answered for a positive threshold.
TEST(HexInterior, NeverAnswersOnASide) {
    const RenderSettings settings =
        shading_test::MakeSettings(Lattice(kHex).Centered(0.5, 0.5).Anchored(kAnchorFace));
    for (std::int32_t x = -200; x <= 200; ++x) {
        const std::int32_t y = 0;
        const CellHit hit = LocateHex(settings, ToLattice(settings, x, y));
        std::int32_t color = -1;
        if (hit.edgeDist < 0.5) {
            EXPECT_FALSE(HexInteriorColor(settings, ToLattice(settings, x, y), 0.5, &color))
                << "at pixel " << x << "," << y << ", distance " << hit.edgeDist;
        }
    }
    std::int32_t color = -1;
    EXPECT_FALSE(HexInteriorColor(settings, LatticePoint{std::nan(""), 0.0}, 0.5, &color));
}

}  // namespace
