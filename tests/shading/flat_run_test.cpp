// Stretches of flat pixels along a row: every pixel a stretch claims is flat
// (LocateCell finds it at least the threshold from every side) in a cell of
// the stretch's colour; and stretches cover nearly every flat pixel, or
// they would save nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "settings/render_settings.h"
#include "shading/flat_run.h"
#include "shading/hex_interior.h"
#include "shading/locate_cell.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::Lattice;
using shading_test::Layout;

// Rotations where a row runs along a lattice line (0, 90, 45 for the
// diamond's lines) and where it crosses them at odd angles; stretched and
// small cells; a grid centre far from the frame.
const Layout kLayouts[] = {
    {"plain", 100, 100, 100, 0, 0, 0},
    {"rotated 30", 100, 100, 100, 30, 1920, 1080},
    {"rotated 45", 64, 100, 100, 45, 17.5, -3},
    {"rotated 90", 40, 100, 100, 90, 0, 0},
    {"stretched along U", 60, 200, 100, 17, -13.25, 40.5},
    {"squeezed along U", 24, 60, 140, -123, 1000.7, -400.2},
    {"small cells far away", 12, 100, 100, 351, -30000, 29000},
    {"tiny cells", 3, 100, 100, 12.5, 0, 0},
};

// Thresholds as a render asks them: antialiasing, antialiasing with gaps, a
// gap without antialiasing, and none at all.
const double kFroms[] = {0.5, 1.5, 4.0, std::nextafter(1.0, 2.0),
                         -std::numeric_limits<double>::infinity()};

std::string Where(const Layout& layout, std::int32_t geometry, double from, std::int32_t x,
                  std::int32_t y) {
    return std::string(layout.name) + ", geometry " + std::to_string(geometry) + ", from " +
           std::to_string(from) + ", at pixel " + std::to_string(x) + "," + std::to_string(y);
}

// What the render's chain makes of a pixel a stretch claims: the lattice's
// own cell and distance; for Hex also the interior test, where it answers.
void ExpectFlatOfColor(const RenderSettings& s, double from, std::int32_t x, std::int32_t y,
                       std::int32_t color, const std::string& where) {
    const CellHit hit = LocateCell(s, x, y);
    ASSERT_GE(hit.edgeDist, from) << where;
    ASSERT_EQ(hit.primary, color) << where;
    if (s.geometry == kHex) {
        std::int32_t interior = -1;
        if (HexInteriorColor(s, ToLattice(s, x, y), from, &interior)) {
            ASSERT_EQ(interior, color) << where;
        }
    }
}

TEST(FlatRun, EveryPixelOfAStretchIsFlatInItsColorAndStretchesCoverTheFlatPixels) {
    constexpr std::int32_t kWidth = 1200;
    for (std::int32_t geometry : {std::int32_t{kSquare}, std::int32_t{kDiamond},
                                  std::int32_t{kTriangle}, std::int32_t{kHex}}) {
        for (const Layout& layout : kLayouts) {
            const RenderSettings s = shading_test::MakeSettings(layout.For(geometry));
            for (double from : kFroms) {
                std::int64_t flat = 0;
                std::int64_t covered = 0;
                for (std::int32_t y = -37; y < 700; y += 53) {
                    // Walk the row as the host does, looking for a stretch at
                    // each flat pixel that the last one did not cover.
                    std::int32_t coveredTo = std::numeric_limits<std::int32_t>::min();
                    for (std::int32_t x = -100; x < kWidth; ++x) {
                        if (!(LocateCell(s, x, y).edgeDist >= from)) continue;
                        ++flat;
                        if (x <= coveredTo) {
                            ++covered;
                            continue;
                        }
                        FlatRun run{};
                        if (!FindFlatRun(s, MakeFlatRunSearch(s, from), x, y, kWidth - 1, &run)) {
                            continue;
                        }
                        const std::string where = Where(layout, geometry, from, x, y);
                        // From this pixel, or from the next when this one
                        // lies at the threshold itself.
                        ASSERT_TRUE(run.first == x || run.first == x + 1) << where;
                        ASSERT_GT(run.last, run.first) << where;
                        ASSERT_LE(run.last, kWidth - 1) << where;
                        for (std::int32_t k = run.first; k <= run.last; ++k) {
                            ExpectFlatOfColor(s, from, k, y, run.color,
                                              Where(layout, geometry, from, k, y) +
                                                  ", in the stretch from " + std::to_string(x));
                        }
                        covered += run.first == x ? 1 : 0;
                        coveredTo = run.last;
                    }
                }
                if (from <= 0.5) {
                    ASSERT_GT(flat, 0) << layout.name << ", geometry " << geometry;
                }
                // Each stretch starts with a pixel of its own, and a pixel
                // exactly at the threshold is flat but not deep enough to
                // vouch for others (grids on whole pixels have one at each
                // end); small cells have stretches of a few pixels, or none
                // at a wide threshold.
                const double share =
                    flat > 0 ? static_cast<double>(covered) / static_cast<double>(flat) : 1.0;
                if (layout.cellSize >= 24) {
                    EXPECT_GE(share, 0.85)
                        << layout.name << ", geometry " << geometry << ", from " << from;
                }
            }
        }
    }
}

// Lattices no stretch can be vouched for: settings that are not numbers,
// and a row that a Square lattice at rotation 0 runs along exactly on a
// cell side (flat nowhere with antialiasing).
TEST(FlatRun, FindsNothingWhereNothingIsFlat) {
    RenderSettings s = shading_test::MakeSettings(Lattice(kSquare).Centered(0, 0.5));
    FlatRun run{};
    for (std::int32_t x = 0; x < 300; ++x) {
        EXPECT_FALSE(FindFlatRun(s, MakeFlatRunSearch(s, 0.5), x, 0, 1000, &run))
            << "at pixel " << x;
    }
    for (std::int32_t geometry : {std::int32_t{kSquare}, std::int32_t{kDiamond},
                                  std::int32_t{kTriangle}, std::int32_t{kHex}}) {
        s = shading_test::MakeSettings(Lattice(geometry));
        s.originX = std::nan("");
        EXPECT_FALSE(FindFlatRun(s, MakeFlatRunSearch(s, 0.5), 10, 10, 1000, &run))
            << "geometry " << geometry;
        s = shading_test::MakeSettings(Lattice(geometry));
        s.cosRotation = std::numeric_limits<double>::infinity();
        EXPECT_FALSE(FindFlatRun(s, MakeFlatRunSearch(s, 0.5), 10, 10, 1000, &run))
            << "geometry " << geometry;
        // No distance is flat.
        s = shading_test::MakeSettings(Lattice(geometry));
        const double never = std::numeric_limits<double>::infinity();
        EXPECT_FALSE(FindFlatRun(s, MakeFlatRunSearch(s, never), 10, 10, 1000, &run))
            << "geometry " << geometry;
    }
}

bool Worth(const RenderSettings& s, double from) {
    return FlatRunsWorthSeeking(s, MakeFlatRunSearch(s, from), 3840, 2160);
}

// Whether a render looks for stretches at all: not where cells leave no
// flat interior, nor where the grid centre is so far that the slack grows
// towards a pixel.
TEST(FlatRun, WorthSeekingOnlyWhereCellsHaveRoomAndTheSlackIsSmall) {
    const RenderSettings plain = shading_test::MakeSettings(Lattice(kHex).Rotated(30));
    EXPECT_TRUE(Worth(plain, 1.5));
    EXPECT_FALSE(Worth(plain, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(Worth(plain, 49.5));  // a gap wider than the cells
    EXPECT_TRUE(Worth(plain, -std::numeric_limits<double>::infinity()));
    const RenderSettings tiny = shading_test::MakeSettings(Lattice(kSquare).Cell(2));
    EXPECT_FALSE(Worth(tiny, 0.5));
    RenderSettings far = plain;
    far.originX = 1e13;
    EXPECT_FALSE(Worth(far, 1.5));
    far.originX = std::nan("");
    EXPECT_FALSE(Worth(far, 1.5));
}

}  // namespace
