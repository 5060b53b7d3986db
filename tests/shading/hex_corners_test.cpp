// The centres around a point and their bisectors, worked out once for a
// skewed cell and kept while a row's pixels stay in it, give LocateHex's own
// answer bit for bit: along rows as a render walks them, on the sides and
// corners where LocateHex breaks ties, and where the cell indices saturate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "settings/render_settings.h"
#include "shading/hex.h"
#include "shading/lattice_coords.h"
#include "shading/triangular_grid.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::Lattice;
using shading_test::Layout;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Empty where the kept centres give LocateHex's result for p; else what differs.
std::string Differences(const RenderSettings& settings, HexCorners* corners, bool* have,
                        LatticePoint p) {
    const SkewedCell cell = ToSkewedCell(p);
    if (!*have || !HexCornersOf(*corners, cell)) {
        MakeHexCorners(settings, cell, corners);
        *have = true;
    }
    const CellHit kept = LocateHexAmong(*corners, p);
    const CellHit fresh = LocateHex(settings, p);
    if (kept.primary == fresh.primary && kept.neighbour == fresh.neighbour &&
        SameBits(kept.edgeDist, fresh.edgeDist) && SameBits(kept.edgeDistA, fresh.edgeDistA) &&
        SameBits(kept.edgeDistB, fresh.edgeDistB)) {
        return {};
    }
    return "colours " + std::to_string(kept.primary) + "/" + std::to_string(kept.neighbour) +
           " against " + std::to_string(fresh.primary) + "/" + std::to_string(fresh.neighbour) +
           ", distance " + std::to_string(kept.edgeDist) + " against " +
           std::to_string(fresh.edgeDist);
}

TEST(HexCorners, KeptAlongRowsTheyGiveLocateHexsAnswer) {
    const Layout layouts[] = {
        {"plain", 100, 100, 100, 0, 0, 0},
        {"rotated 30, a side along the rows", 100, 100, 100, 30, 1920, 1080},
        {"stretched along U", 60, 200, 100, 17, -13.25, 40.5},
        {"small cells far from the origin", 12, 100, 100, 45, -20000, 15000},
        {"cells of a few pixels", 3, 100, 100, -71, 0.5, 0.5},
    };
    for (const Layout& layout : layouts) {
        const RenderSettings settings = shading_test::MakeSettings(layout.For(kHex));
        for (std::int32_t y = -300; y <= 300; y += 7) {
            HexCorners corners;
            bool have = false;
            for (std::int32_t x = -400; x <= 400; ++x) {
                const std::string differences =
                    Differences(settings, &corners, &have, ToLattice(settings, x, y));
                ASSERT_TRUE(differences.empty())
                    << layout.name << ", pixel " << x << "," << y << ": " << differences;
            }
        }
    }
}

TEST(HexCorners, TiesAndSaturatedCellsAsLocateHex) {
    const RenderSettings settings =
        shading_test::MakeSettings(Lattice(kHex).Centered(0.5, 0.5).Anchored(kAnchorFace));
    const double huge = 1e12;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const LatticePoint points[] = {
        {0.5, 0.0},                  // halfway between two centres of a row
        {0.5, 0.28867513459481287},  // where three hexagons meet
        {0.25, 0.0},
        {0.0, 0.0},  // a centre
        {huge, huge},
        {-huge, -huge},
        {huge, -huge},
        {nan, 0.0},
        {0.0, nan},
        {inf, 0.0},
        {-inf, -inf},
    };
    for (const LatticePoint& p : points) {
        HexCorners corners;
        bool have = false;
        const std::string differences = Differences(settings, &corners, &have, p);
        EXPECT_TRUE(differences.empty()) << "at " << p.u << "," << p.v << ": " << differences;
    }
}

}  // namespace
