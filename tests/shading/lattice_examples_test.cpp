// Worked examples of the four lattices: which cell holds a pixel, its colour,
// the colour across the edge, and the edge distances.
#include <gtest/gtest.h>

#include <cstdint>

#include "expect_close.h"
#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/lattice_coords.h"
#include "shading/locate_cell.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::Close;
using shading_test::kExact;
using shading_test::kRounded;
using shading_test::Lattice;
using shading_test::Params;

// One pixel with everything expected of it. U and V are in cells, while the edge distances are in
// output pixels. The first square case shows the path: pixel 150 has its centre at 150.5, which
// over a cell of 100 gives U = 1.505, so column 1. With row 0 the sum is odd and the colour is 1,
// and the nearer side lies 0.495 cells or 49.5 pixels away. Coordinates and distances carry
// separate tolerances because a single case can need both kinds, as the hexagon sampled on its
// centre does.
struct LatticeExample {
    const char* name;
    Params params;
    std::int32_t x;
    std::int32_t y;
    double u;
    double v;
    double uvTolerance;
    std::int32_t primary;
    std::int32_t neighbour;
    double edgeDistA;
    double edgeDistB;
    double edgeDist;
    double distTolerance;
};

// Walks the half-open range from begin to end. The lattice point is checked before the hit, so a
// failure in U or V points at the coordinate transform, and a failure in the hit alone points at
// the cell search. Expectations rather than assertions let one run report each mismatch in each
// case.
void CheckExamples(const LatticeExample* begin, const LatticeExample* end) {
    for (const LatticeExample* c = begin; c != end; ++c) {
        // The expectations below name only the field, so this trace is what tells which case
        // failed.
        SCOPED_TRACE(::testing::Message() << c->name << " at pixel " << c->x << "," << c->y);
        const RenderSettings s = shading_test::MakeSettings(c->params);
        const LatticePoint p = ToLattice(s, c->x, c->y);
        EXPECT_TRUE(Close(p.u, c->u, c->uvTolerance)) << "U";
        EXPECT_TRUE(Close(p.v, c->v, c->uvTolerance)) << "V";
        const CellHit hit = LocateCell(s, c->x, c->y);
        EXPECT_EQ(hit.primary, c->primary);
        EXPECT_EQ(hit.neighbour, c->neighbour);
        EXPECT_TRUE(Close(hit.edgeDistA, c->edgeDistA, c->distTolerance)) << "edgeDistA";
        EXPECT_TRUE(Close(hit.edgeDistB, c->edgeDistB, c->distTolerance)) << "edgeDistB";
        EXPECT_TRUE(Close(hit.edgeDist, c->edgeDist, c->distTolerance)) << "edgeDist";
    }
}

// "Cell Size" 100, both scales 100, no rotation, origin (0, 0).
const Params kSquare100 = Lattice(kSquare);
const Params kDiamond100 = Lattice(kDiamond);
const Params kTriangle100 = Lattice(kTriangle);
// The face anchor puts the centre of hexagon (0, 0) on the grid centre. Without it the grid centre
// is a corner, as the vertex test below relies on.
const Params kHexFace = Lattice(kHex).Anchored(kAnchorFace);

// Diamond lines lie where U + V or V - U is whole, and the colour is the parity of the two floors
// added. For pixel (10, 60) the sum is 0.71 and the difference 0.5, so both floors are 0. The
// nearer line is 0.29 away, times 100 / sqrt(2), or 20.506 pixels. A triangle has one distance to
// its closest side, so A and B repeat it.
TEST(LocateCell, SquareDiamondTriangleExamples) {
    const LatticeExample cases[] = {
        {"square", kSquare100, 150, 50, 1.505, 0.505, kRounded, 1, 0, 49.5, 49.5, 49.5, kRounded},
        {"square, negative column", kSquare100, -30, 10, -0.295, 0.105, kRounded, 1, 0, 29.5, 10.5,
         10.5, kRounded},
        {"square, near the far corner", kSquare100, 99, 99, 0.995, 0.995, kRounded, 0, 1, 0.5, 0.5,
         0.5, kRounded},
        {"square, negative cell", kSquare100, -1, -1, -0.005, -0.005, kRounded, 0, 1, 0.5, 0.5, 0.5,
         kRounded},
        {"diamond", kDiamond100, 10, 60, 0.105, 0.605, kRounded, 0, 1, 20.50609665440988,
         35.35533905932738, 20.50609665440988, kExact},
        {"diamond, next band", kDiamond100, 30, 99, 0.305, 0.995, kRounded, 1, 0, 21.21320343559643,
         21.920310216782976, 21.21320343559643, kExact},
        {"diamond, negative bands", kDiamond100, -20, -70, -0.195, -0.695, kRounded, 0, 1,
         7.7781745930520145, 35.35533905932738, 7.7781745930520145, kExact},
        {"triangle, lower", kTriangle100, 50, 20, 0.505, 0.205, kRounded, 0, 1, 20.5, 20.5, 20.5,
         kRounded},
        {"triangle, lower near its apex", kTriangle100, 50, 80, 0.505, 0.805, kRounded, 0, 1,
         2.618257487329714, 2.618257487329714, 2.618257487329714, kExact},
        {"triangle, upper", kTriangle100, 10, 86, 0.105, 0.865, kRounded, 1, 0, 0.10254037844386817,
         0.10254037844386817, 0.10254037844386817, kExact},
        {"triangle, beside the origin", kTriangle100, 0, 0, 0.005, 0.005, kRounded, 0, 1,
         0.18301270189221935, 0.18301270189221935, 0.18301270189221935, kExact},
    };
    CheckExamples(std::begin(cases), std::end(cases));
}

// The grid centre is subtracted before the rotation. In the second case the offset is (10.5,
// 30.5), so U is (10.5 cos 30 + 30.5 sin 30) / 100 = 0.2434 and V is (30.5 cos 30 - 10.5 sin 30) /
// 100 = 0.2116.
TEST(LocateCell, RotatedSquareExamples) {
    const LatticeExample cases[] = {
        // At 90 degrees U points down the screen and V to the left.
        {"rotation 90", kSquare100.Rotated(90), 10, 20, 0.205, -0.105, kRounded, 1, 0, 20.5, 10.5,
         10.5, kRounded},
        {"rotation 30, origin (200, 100)", kSquare100.Rotated(30).Centered(200, 100), 210, 130,
         0.24343266739736608, 0.21163774815425382, kExact, 0, 1, 24.343266739736606,
         21.16377481542538, 21.16377481542538, kExact},
    };
    CheckExamples(std::begin(cases), std::end(cases));
}

// Hexagon (p, q) is centred at U = p + q / 2, V = q * sqrt(3) / 2, and its colour is p - q modulo
// 3. Pixel (90, 80) falls in (0, 1), colour 2. The bisector with (1, 1) is at U = 1, so the side
// is (1 - 0.905) * 100 = 9.5 pixels away.
TEST(LocateCell, HexExamples) {
    const Params centered = kHexFace.Centered(0.5, 0.5);
    const LatticeExample cases[] = {
        {"hex, near the side with (1, 0)", kHexFace, 49, 0, 0.495, 0.005, kRounded, 0, 1, 0.5, 0.5,
         0.5, kRounded},
        {"hex, near its centre", kHexFace, 0, 0, 0.005, 0.005, kRounded, 0, 2, 49.316987298107776,
         49.316987298107776, 49.316987298107776, kExact},
        {"hex, upper triangle", kHexFace, 90, 80, 0.905, 0.805, kRounded, 2, 0, 9.5, 9.5, 9.5,
         kRounded},
        {"hex, negative column", kHexFace, -60, -10, -0.595, -0.095, kRounded, 2, 0, 9.5, 9.5, 9.5,
         kRounded},
        {"hex, second row", kHexFace, 150, 86, 1.505, 0.865, kRounded, 0, 1, 49.5, 49.5, 49.5,
         kRounded},
        {"hex, third column", kHexFace, 200, 0, 2.005, 0.005, kRounded, 2, 1, 49.316987298107783,
         49.316987298107783, 49.316987298107783, kExact},
        // "Grid Center" (0.5, 0.5): pixel (0, 0) sits on the centre of hexagon
        // (0, 0), half the flat-to-flat width from each side.
        {"hex, on a centre", centered, 0, 0, 0, 0, kExact, 0, 2, 50, 50, 50, kRounded},
        // Halfway between the centres (0, 0) and (1, 0): the first candidate wins.
        {"hex, halfway along a row", centered, 50, 0, 0.5, 0, kExact, 0, 1, 0, 0, 0, kExact},
        // Halfway between (-1, 0) and (0, 0): again the first candidate, (-1, 0).
        {"hex, halfway left of the origin", centered, -50, 0, -0.5, 0, kExact, 2, 0, 0, 0, 0,
         kExact},
        // Stretched twice along U: U = 0.5025 is already past the bisector.
        {"hex, stretched along U", kHexFace.Cell(100, 200, 100), 100, 0, 0.5025, 0.005, kRounded, 1,
         0, 0.5, 0.5, 0.5, kRounded},
    };
    CheckExamples(std::begin(cases), std::end(cases));
}

// With "Vertex" the grid centre is the corner where the hexagons (1, 0),
// (0, 1) and (1, 1) meet, so the pixels around it show all three colours.
TEST(LocateCell, HexVertexAnchorMeetsThreeColors) {
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::int32_t primary;
    };
    // The four pixels touch the corner. Hexagon (1, 0) has its centre straight above it, so both
    // upper pixels show colour 1. The lower left one is in (0, 1) and the lower right one in (1,
    // 1).
    const Case cases[] = {{0, 0, 0}, {-1, 0, 2}, {0, -1, 1}, {-1, -1, 1}};
    const RenderSettings s = shading_test::MakeSettings(Lattice(kHex));
    for (const Case& c : cases) {
        EXPECT_EQ(LocateCell(s, c.x, c.y).primary, c.primary) << "at pixel " << c.x << "," << c.y;
    }
}

// Sampled at hexagon centres, where nothing is near a side: negative columns
// and rows take the non-negative remainder of p - q.
TEST(LocateCell, HexColorsOfNegativeCells) {
    struct Case {
        std::int32_t p;
        std::int32_t q;
        std::int32_t color;
    };
    // The % operator keeps the sign of its left operand: for (-1, 0) it would give -1, where the
    // colour must be 2.
    const Case cases[] = {
        {0, 0, 0},  {1, 0, 1},   {2, 0, 2},   {0, 1, 2},    {1, 1, 0},     {-1, 0, 2},
        {0, -1, 1}, {-1, -1, 0}, {-2, 0, 1},  {-3, 0, 0},   {0, -2, 2},    {3, -4, 1},
        {-7, 5, 0}, {-5, -9, 1}, {40, 41, 2}, {-41, 40, 0}, {-100, -1, 0},
    };
    const Params params = kHexFace.Rotated(-20).Centered(13, -7);
    for (const Case& c : cases) {
        const RenderSettings base = shading_test::MakeSettings(params);
        double px = 0;
        double py = 0;
        shading_test::LatticeToOutput(base, c.p + 0.5 * c.q, c.q * kSqrt3Over2, px, py);
        // A hexagon centre seldom falls on a pixel centre once rotated, so the settings are
        // shifted to sample that exact position through pixel (0, 0).
        const CellHit hit = LocateCell(shading_test::SampleAt(base, px, py), 0, 0);
        EXPECT_EQ(hit.primary, c.color) << "hexagon " << c.p << "," << c.q;
        // Half the flat-to-flat width of 100. This also proves that the sample reached the centre,
        // since any offset brings some side closer. The tolerance absorbs rounding on the way to
        // output coordinates and back.
        EXPECT_NEAR(hit.edgeDist, 50, 1e-6) << "hexagon " << c.p << "," << c.q;
    }
}

// An unknown geometry value (a damaged project, say) draws the square lattice.
TEST(LocateCell, UnknownGeometryDrawsSquares) {
    const std::int32_t unknown[] = {0, 5, -1, 1000};
    const RenderSettings square = shading_test::MakeSettings(kSquare100.Rotated(17));
    for (std::int32_t geometry : unknown) {
        // Only the geometry field differs from the reference, so any mismatch comes from how that
        // value is dispatched.
        RenderSettings s = square;
        s.geometry = geometry;
        // Covers both signs of each axis, and the rotation of 17 degrees makes all the distances
        // depend on both coordinates.
        for (std::int32_t y = -150; y < 150; y += 7) {
            for (std::int32_t x = -150; x < 150; x += 7) {
                const CellHit want = LocateCell(square, x, y);
                const CellHit got = LocateCell(s, x, y);
                // Exact comparison is right even for the distances, because both calls should run
                // the same arithmetic on the same inputs. An assertion stops at the first mismatch
                // instead of repeating it across the grid.
                ASSERT_EQ(got.primary, want.primary)
                    << "geometry " << geometry << " at pixel " << x << "," << y;
                ASSERT_EQ(got.edgeDistA, want.edgeDistA)
                    << "geometry " << geometry << " at pixel " << x << "," << y;
                ASSERT_EQ(got.edgeDistB, want.edgeDistB)
                    << "geometry " << geometry << " at pixel " << x << "," << y;
            }
        }
    }
}

}  // namespace
