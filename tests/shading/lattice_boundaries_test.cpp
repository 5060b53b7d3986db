// Pixel centres that land exactly on lattice lines, splitting lines and
// bisectors, and cell widths on either side of the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/locate_cell.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::Lattice;
using shading_test::Params;

// "Grid Center" (0.5, 0.5) with a corner anchor puts the lattice point
// (0, 0) exactly on the centre of pixel (0, 0), and every whole lattice line
// on a row or column of pixel centres.
struct OnLineCase {
    const char* name;
    std::int32_t geometry;
    std::int32_t x;
    std::int32_t y;
    std::int32_t primary;
    double edgeDistA;
    double edgeDistB;
    double edgeDist;
};

TEST(LocateCellBoundaries, CenterOnALatticeLineBelongsToTheLargerSide) {
    const OnLineCase cases[] = {
        {"square corner at the origin", kSquare, 0, 0, 0, 0, 0, 0},
        {"square line U = 1", kSquare, 100, 50, 1, 0, 50, 0},
        {"square line U = -1", kSquare, -100, 50, 1, 0, 50, 0},
        {"square line V = -1", kSquare, 50, -100, 1, 50, 0, 0},
        {"square corner (-1, -1)", kSquare, -100, -100, 0, 0, 0, 0},
        {"diamond corner at the origin", kDiamond, 0, 0, 0, 0, 0, 0},
        {"diamond corner (-1, 0)", kDiamond, -100, 0, 0, 0, 0, 0},
        {"diamond corner (0, -1)", kDiamond, 0, -100, 0, 0, 0, 0},
        {"triangle corner at the origin", kTriangle, 0, 0, 0, 0, 0, 0},
        {"triangle corner (-1, 0)", kTriangle, -100, 0, 0, 0, 0, 0},
        {"triangle on the row line O = 0", kTriangle, -30, 0, 0, 0, 0, 0},
    };
    const Params base = Lattice(kSquare).Centered(0.5, 0.5);
    for (const OnLineCase& c : cases) {
        Params params = base;
        params.geometry = c.geometry;
        const CellHit hit = LocateCell(shading_test::MakeSettings(params), c.x, c.y);
        EXPECT_EQ(hit.primary, c.primary) << c.name << " at pixel " << c.x << "," << c.y;
        EXPECT_EQ(hit.neighbour, 1 - c.primary) << c.name << " at pixel " << c.x << "," << c.y;
        EXPECT_EQ(hit.edgeDistA, c.edgeDistA) << c.name << " at pixel " << c.x << "," << c.y;
        EXPECT_EQ(hit.edgeDistB, c.edgeDistB) << c.name << " at pixel " << c.x << "," << c.y;
        EXPECT_EQ(hit.edgeDist, c.edgeDist) << c.name << " at pixel " << c.x << "," << c.y;
    }
}

// Searches for a sample position whose lattice point lies exactly on the
// line that splits a rhombus of the triangle lattice, fN + fO = 1, in the
// same arithmetic the lattice uses. Cells of 1 pixel, no rotation, origin at
// 0: U and V are then the pixel-centre offsets themselves.
bool FindSplittingLinePoint(double& px, double& py) {
    for (int k = 1; k < 256; ++k) {
        const double v = k / 256.0;
        const double o = v * kTwoOverSqrt3;
        const double fO = o - std::floor(o);
        const double wantN = 1.0 - fO;
        double target = wantN + v * kInvSqrt3;
        for (int step = 0; step < 16; ++step) {
            const double originX = 0.5 - target;
            const double u = 0.5 - originX;
            const double n = u - v * kInvSqrt3;
            const double fN = n - std::floor(n);
            if (fN + fO == 1.0) {
                px = target;
                py = v;
                return true;
            }
            target = std::nextafter(target, fN + fO < 1.0 ? 10.0 : -10.0);
        }
    }
    return false;
}

TEST(LocateCellBoundaries, TriangleSplittingLineBelongsToTheUpperTriangle) {
    double px = 0;
    double py = 0;
    ASSERT_TRUE(FindSplittingLinePoint(px, py));
    const RenderSettings base = shading_test::MakeSettings(Lattice(kTriangle).Cell(1));
    const CellHit hit = LocateCell(shading_test::SampleAt(base, px, py), 0, 0);
    EXPECT_EQ(hit.primary, 1) << "at " << px << "," << py;
    EXPECT_EQ(hit.neighbour, 0) << "at " << px << "," << py;
    EXPECT_EQ(hit.edgeDist, 0) << "at " << px << "," << py;
}

// The midpoint of hexagon centres (1, 0) and (0, 1) ties exactly in doubles
// (its V is half the row height, its U halfway) and rounds onto the upper
// triangle of its rhombus, whose first candidate is (1, 0): that hexagon
// takes the pixel, with (0, 1) across a side at distance 0.
TEST(LocateCellBoundaries, HexTieAcrossTheSplittingEdgeGoesToTheFirstCandidate) {
    const RenderSettings base =
        shading_test::MakeSettings(Lattice(kHex).Cell(1).Anchored(kAnchorFace));
    const double u = 0.75;
    const double v = kSqrt3Over2 / 2;
    const CellHit hit = LocateCell(shading_test::SampleAt(base, u, v), 0, 0);
    EXPECT_EQ(hit.primary, 1) << "at lattice " << u << "," << v;
    EXPECT_EQ(hit.neighbour, 2) << "at lattice " << u << "," << v;
    EXPECT_EQ(hit.edgeDist, 0) << "at lattice " << u << "," << v;
}

// Colour runs along one row (or column) of pixels, crossing the origin. The
// lattice lines fall on whole pixel coordinates, halfway between pixel
// centres, so every complete run has exactly the cell's width in pixels. A
// floor that truncates towards zero, or a remainder that keeps its sign,
// shows up as one run too wide or too narrow beside the origin.
struct RunCase {
    const char* name;
    Params params;
    bool alongColumns;  // false: walk x along row `line`; true: walk y down column `line`
    std::int32_t line;
    std::int32_t runLength;
};

std::vector<std::int32_t> ColorChanges(const RenderSettings& s, bool alongColumns,
                                       std::int32_t line, std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> changes;
    std::int32_t previous = -1;
    for (std::int32_t t = from; t <= to; ++t) {
        const CellHit hit = alongColumns ? LocateCell(s, line, t) : LocateCell(s, t, line);
        if (previous >= 0 && hit.primary != previous) {
            changes.push_back(t);
        }
        previous = hit.primary;
    }
    return changes;
}

TEST(LocateCellBoundaries, CellsAreEqualWidthAcrossTheOrigin) {
    // A row where V = 0.25 crosses the diamonds every half cell.
    const double diamondRow = -4.5;
    // A row where O = 0.5 crosses the triangles every half cell.
    const double triangleRow = 0.5 - 20 * 0.5 / kTwoOverSqrt3;
    const Params square = Lattice(kSquare).Cell(20);
    const RunCase cases[] = {
        {"square along x", square, false, 5, 20},
        {"square along y", square, true, 5, 20},
        {"square, origin off the scan's centre", square.Centered(7, -3), false, 0, 20},
        {"square, every cell negative", square.Centered(3000, 2000), false, 10, 20},
        {"square, every cell negative, along y", square.Centered(3000, 2000), true, 10, 20},
        {"square stretched along U", square.Cell(20, 200, 100), false, 5, 40},
        {"square stretched along U, along y", square.Cell(20, 200, 100), true, 5, 20},
        {"square turned 90 degrees", square.Rotated(90), false, 5, 20},
        {"diamond", Lattice(kDiamond).Cell(20).Centered(0, diamondRow), false, 0, 10},
        {"diamond stretched along U", Lattice(kDiamond).Cell(20, 200, 100).Centered(0, diamondRow),
         false, 0, 20},
        {"diamond, every cell negative", Lattice(kDiamond).Cell(20).Centered(3000, diamondRow),
         false, 0, 10},
        {"triangle", Lattice(kTriangle).Cell(20).Centered(0, triangleRow), false, 0, 10},
        {"triangle, every cell negative", Lattice(kTriangle).Cell(20).Centered(3000, triangleRow),
         false, 0, 10},
        {"hex along a row of centres",
         Lattice(kHex).Cell(20).Anchored(kAnchorFace).Centered(0, 0.5), false, 0, 20},
        {"hex, every cell negative",
         Lattice(kHex).Cell(20).Anchored(kAnchorFace).Centered(3000, 0.5), false, 0, 20},
    };
    for (const RunCase& c : cases) {
        const RenderSettings s = shading_test::MakeSettings(c.params);
        const std::vector<std::int32_t> changes =
            ColorChanges(s, c.alongColumns, c.line, -205, 205);
        ASSERT_GE(changes.size(), 10u) << c.name;
        for (std::size_t k = 1; k < changes.size(); ++k) {
            EXPECT_EQ(changes[k] - changes[k - 1], c.runLength)
                << c.name << ": run from " << changes[k - 1] << " to " << changes[k];
        }
    }
}

}  // namespace

namespace {

// Settings that are not numbers (a damaged project can carry a NaN slider
// value through to the cell size) or that push a cell index past 32 bits
// must still give colour indices the fills can be read with, and no
// undefined conversion on the way.
TEST(LocateCellBoundaries, UnusableSettingsStillGiveValidColors) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* name;
        double originX;
        double invCellU;
    };
    const Case cases[] = {
        {"origin not a number", nan, 0.01},  {"inverse cell not a number", 0, nan},
        {"infinite origin", inf, 0.01},      {"infinite inverse cell", 0, inf},
        {"index past 32 bits", -1e15, 0.01}, {"index past 32 bits the other way", 1e15, 0.01},
    };
    const std::int32_t geometries[] = {kSquare, kDiamond, kTriangle, kHex};
    for (std::int32_t geometry : geometries) {
        for (const Case& c : cases) {
            RenderSettings s = shading_test::MakeSettings(Lattice(geometry));
            s.originX = c.originX;
            s.invCellU = c.invCellU;
            for (std::int32_t x : {-1, 0, 1, 77}) {
                const CellHit hit = LocateCell(s, x, 5);
                const std::int32_t top = geometry == kHex ? 2 : 1;
                EXPECT_GE(hit.primary, 0)
                    << c.name << ", geometry " << geometry << " at pixel " << x << ",5";
                EXPECT_LE(hit.primary, top)
                    << c.name << ", geometry " << geometry << " at pixel " << x << ",5";
                EXPECT_GE(hit.neighbour, 0)
                    << c.name << ", geometry " << geometry << " at pixel " << x << ",5";
                EXPECT_LE(hit.neighbour, top)
                    << c.name << ", geometry " << geometry << " at pixel " << x << ",5";
            }
        }
    }
}

}  // namespace
