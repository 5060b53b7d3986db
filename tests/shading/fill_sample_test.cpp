// From a CellHit to fill colour and coverage: antialiasing, fill opacities
// and the gap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/fill_sample.h"
#include "shading/locate_cell.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::FillColor;
using shading_test::kBlue;
using shading_test::kGreen;
using shading_test::kRed;
using shading_test::Lattice;
using shading_test::Params;

constexpr bool kOn = true;
constexpr bool kOff = false;

struct FillCase {
    const char* name;
    std::int32_t geometry;
    bool antialias;
    double gapWidth;  // "Gap Width"; halfGap is half of it
    FillColor fills[3];
    CellHit hit;
    FillSample expected;
};

// Printed values are matched bit for bit; values worked out by hand as
// fractions are matched to a few units in the last place.
constexpr double kExactly = 0.0;
constexpr double kByHand = 1e-15;

void CheckFillCases(const FillCase* begin, const FillCase* end, double tolerance) {
    for (const FillCase* c = begin; c != end; ++c) {
        Params params = Lattice(c->geometry);
        params.antialias = c->antialias;
        params.gapWidth = c->gapWidth;
        std::copy(std::begin(c->fills), std::end(c->fills), std::begin(params.fills));
        const FillSample got = ComputeFillSample(shading_test::MakeSettings(params), c->hit);
        SCOPED_TRACE(::testing::Message()
                     << c->name << ": primary " << c->hit.primary << ", neighbour "
                     << c->hit.neighbour << ", distances " << c->hit.edgeDistA << ", "
                     << c->hit.edgeDistB << ", " << c->hit.edgeDist);
        if (tolerance == kExactly) {
            EXPECT_EQ(got.red, c->expected.red);
            EXPECT_EQ(got.green, c->expected.green);
            EXPECT_EQ(got.blue, c->expected.blue);
            EXPECT_EQ(got.coverage, c->expected.coverage);
        } else {
            EXPECT_NEAR(got.red, c->expected.red, tolerance);
            EXPECT_NEAR(got.green, c->expected.green, tolerance);
            EXPECT_NEAR(got.blue, c->expected.blue, tolerance);
            EXPECT_NEAR(got.coverage, c->expected.coverage, tolerance);
        }
    }
}

// "Color 1" red at 100 %, "Color 2" blue at 50 %, a pixel in a cell of
// colour 0 beside one of colour 1.
#define RED_BLUE \
    { kRed, kBlue, kGreen }

TEST(ComputeFillSample, SquareExamples) {
    const FillCase cases[] = {
        {"a quarter pixel from the U edge",
         kSquare,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.25, 49.5, 0.25},
         {0.8571428571428571, 0, 0.14285714285714285, 0.875}},
        {"no antialiasing", kSquare, kOff, 0, RED_BLUE, {0, 1, 0.25, 49.5, 0.25}, {1, 0, 0, 1}},
        {"half a pixel away is clear of the edge",
         kSquare,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.75, 0.5, 0.5},
         {1, 0, 0, 1}},
        {"inside the gap",
         kSquare,
         kOn,
         3,
         RED_BLUE,
         {0, 1, 0.25, 49.5, 0.25},
         {0.8571428571428571, 0, 0.14285714285714285, 0}},
        {"on the gap's ramp", kSquare, kOn, 3, RED_BLUE, {0, 1, 1.25, 49.5, 1.25}, {1, 0, 0, 0.25}},
        {"past the gap", kSquare, kOn, 3, RED_BLUE, {0, 1, 2.25, 49.5, 2.25}, {1, 0, 0, 1}},
        {"gap without antialiasing",
         kSquare,
         kOff,
         3,
         RED_BLUE,
         {0, 1, 1.25, 49.5, 1.25},
         {1, 0, 0, 0}},
        {"past the gap without antialiasing",
         kSquare,
         kOff,
         3,
         RED_BLUE,
         {0, 1, 2.25, 49.5, 2.25},
         {1, 0, 0, 1}},
    };
    CheckFillCases(std::begin(cases), std::end(cases), kExactly);
}

TEST(ComputeFillSample, TriangleAndDiamondExamples) {
    const double d = 0.18301270189221935;
    const FillCase cases[] = {
        {"triangle near an edge",
         kTriangle,
         kOn,
         0,
         RED_BLUE,
         {0, 1, d, d, d},
         {0.8116548391159555, 0, 0.18834516088404457, 0.8415063509461097}},
        {"diamond on a V - U edge",
         kDiamond,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.7071067811865476, 0, 0},
         {0.6666666666666666, 0, 0.3333333333333333, 0.75}},
    };
    CheckFillCases(std::begin(cases), std::end(cases), kExactly);
}

TEST(ComputeFillSample, EdgeCases) {
    const FillColor clear1{1, 0, 0, 0};
    const FillColor clear2{0, 0, 1, 0};
    const FillColor solidBlue{0, 0, 1, 1};
    const FillColor grey{0.5, 0.25, 0.75, 0.8};
    const double halfGap = 1.5;
    const FillCase cases[] = {
        // Without antialiasing and gap the cell's own fill, however near the edge.
        {"no antialiasing, on the edge",
         kTriangle,
         kOff,
         0,
         RED_BLUE,
         {1, 0, 0, 0, 0},
         {0, 0, 1, 0.5}},
        {"no antialiasing, square corner",
         kSquare,
         kOff,
         0,
         RED_BLUE,
         {1, 0, 0, 0, 0},
         {0, 0, 1, 0.5}},
        // On the edge: an even mix, weighted by the opacities.
        {"triangle on the edge",
         kTriangle,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0, 0, 0},
         {2.0 / 3.0, 0, 1.0 / 3.0, 0.75}},
        {"hex on the edge",
         kHex,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0, 0, 0},
         {2.0 / 3.0, 0, 1.0 / 3.0, 0.75}},
        {"square on a corner",
         kSquare,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0, 0, 0},
         {2.0 / 3.0, 0, 1.0 / 3.0, 0.75}},
        {"square half a pixel from both edges",
         kSquare,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.5, 0.5, 0.5},
         {1, 0, 0, 1}},
        // Across a corner the checkerboard has the primary colour again.
        {"square a quarter pixel from both edges",
         kSquare,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.25, 0.25, 0.25},
         {10.0 / 13.0, 0, 3.0 / 13.0, 0.8125}},
        {"diamond a quarter pixel from both edges",
         kDiamond,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.25, 0.25, 0.25},
         {10.0 / 13.0, 0, 3.0 / 13.0, 0.8125}},
        // Triangle and Hex have one edge that counts: no corner term.
        {"triangle a quarter pixel from an edge",
         kTriangle,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.25, 0.25, 0.25},
         {0.8571428571428571, 0, 0.14285714285714285, 0.875}},
        // Hex reaches the third fill.
        {"hex next to colour 3",
         kHex,
         kOn,
         0,
         {kRed, kBlue, grey},
         {1, 2, 0, 0, 0},
         {4.0 / 13.0, 2.0 / 13.0, 11.0 / 13.0, 0.65}},
        {"hex inside colour 3",
         kHex,
         kOn,
         0,
         {kRed, kBlue, grey},
         {2, 0, 10, 10, 10},
         {0.5, 0.25, 0.75, 0.8}},
        // Both fills clear: nothing to weigh, so the cell's own colour.
        {"both opacities 0",
         kSquare,
         kOn,
         0,
         {clear1, clear2, kGreen},
         {0, 1, 0.1, 0.1, 0.1},
         {1, 0, 0, 0}},
        {"primary clear, away from the edge",
         kTriangle,
         kOn,
         0,
         {clear1, solidBlue, kGreen},
         {0, 1, 3, 3, 3},
         {1, 0, 0, 0}},
        // The only weight is the neighbour's: its colour, half covered.
        {"primary clear, on the edge",
         kTriangle,
         kOn,
         0,
         {clear1, solidBlue, kGreen},
         {0, 1, 0, 0, 0},
         {0, 0, 1, 0.5}},
        // Gap without antialiasing: a centre exactly halfGap away is in it.
        {"hard gap, at its border",
         kSquare,
         kOff,
         2 * halfGap,
         RED_BLUE,
         {0, 1, halfGap, 40, halfGap},
         {1, 0, 0, 0}},
        {"hard gap, just past it",
         kSquare,
         kOff,
         2 * halfGap,
         RED_BLUE,
         {0, 1, std::nextafter(halfGap, 2.0), 40, std::nextafter(halfGap, 2.0)},
         {1, 0, 0, 1}},
        // Gap with antialiasing: a one-pixel ramp centred on its border.
        {"soft gap, at its border",
         kTriangle,
         kOn,
         2 * halfGap,
         RED_BLUE,
         {0, 1, halfGap, halfGap, halfGap},
         {1, 0, 0, 0.5}},
        {"soft gap, ramp start",
         kTriangle,
         kOn,
         2 * halfGap,
         RED_BLUE,
         {0, 1, 1, 1, 1},
         {1, 0, 0, 0}},
        {"soft gap, before the ramp",
         kTriangle,
         kOn,
         2 * halfGap,
         RED_BLUE,
         {0, 1, 0.75, 0.75, 0.75},
         {1, 0, 0, 0}},
        {"soft gap, ramp end",
         kTriangle,
         kOn,
         2 * halfGap,
         RED_BLUE,
         {0, 1, 2, 2, 2},
         {1, 0, 0, 1}},
        {"soft gap, past the ramp",
         kTriangle,
         kOn,
         2 * halfGap,
         RED_BLUE,
         {0, 1, 7, 7, 7},
         {1, 0, 0, 1}},
        // The gap measures edgeDist in Square too, not the per-family distances.
        {"square gap uses edgeDist",
         kSquare,
         kOn,
         2 * halfGap,
         RED_BLUE,
         {0, 1, 30, 1.25, 1.25},
         {1, 0, 0, 0.25}},
        // Wider than any cell: nothing covered, colour still worked out.
        {"gap wider than the cell",
         kTriangle,
         kOn,
         1000,
         RED_BLUE,
         {1, 0, 0.25, 0.25, 0.25},
         {0.4, 0, 0.6, 0}},
        // Unknown geometry values antialias with edgeDist alone.
        {"unknown geometry",
         9,
         kOn,
         0,
         RED_BLUE,
         {0, 1, 0.25, 0.25, 0.25},
         {0.8571428571428571, 0, 0.14285714285714285, 0.875}},
    };
    CheckFillCases(std::begin(cases), std::end(cases), kByHand);
}

#undef RED_BLUE

::testing::AssertionResult WithinFills(const RenderSettings& s, const CellHit& hit,
                                       const FillSample& f, double rounding) {
    const FillEntry& a = s.fills[hit.primary];
    const FillEntry& b = s.fills[hit.neighbour];
    const struct {
        const char* what;
        double value;
        double lo;
        double hi;
    } checks[] = {
        {"coverage", f.coverage, 0.0, std::min(1.0, std::max(a.opacity, b.opacity) + rounding)},
        {"red", f.red, std::min(a.red, b.red) - rounding, std::max(a.red, b.red) + rounding},
        {"green", f.green, std::min(a.green, b.green) - rounding,
         std::max(a.green, b.green) + rounding},
        {"blue", f.blue, std::min(a.blue, b.blue) - rounding, std::max(a.blue, b.blue) + rounding},
    };
    for (const auto& c : checks) {
        if (!(c.value >= c.lo && c.value <= c.hi)) {
            return ::testing::AssertionFailure()
                   << c.what << " " << c.value << " outside " << c.lo << ".." << c.hi;
        }
    }
    return ::testing::AssertionSuccess();
}

// Over the pixels of real lattices with assorted fills: coverage within 0..1
// and within the larger opacity involved, colour within the two fills'. A
// weighted average of two doubles may round a unit in the last place past
// the larger of them (0.9 and 0.1 can average to the double above 0.9), so
// the fill bounds allow that much; 0..1 holds exactly.
TEST(ComputeFillSample, StaysWithinTheFillsInvolved) {
    constexpr double kRounding = 1e-15;
    const FillColor palettes[][3] = {
        {kRed, kBlue, kGreen},
        {{0.2, 0.9, 0.4, 0.3}, {0.7, 0.1, 0.05, 0.9}, {1, 1, 1, 0}},
        {{0, 0, 0, 0}, {1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5}},
        {{0.1, 0.2, 0.3, 1}, {0.1, 0.2, 0.3, 1}, {0.9, 0.8, 0.7, 0.2}},
        {{0.33, 0.66, 0.99, 0.7}, {0.01, 0.5, 0.25, 0.7}, {0.6, 0.3, 0.15, 0.7}},
    };
    const double gaps[] = {0, 0.5, 1, 3.7};
    const std::int32_t geometries[] = {kSquare, kDiamond, kTriangle, kHex};
    const double rotations[] = {0, 33, -71};
    for (std::int32_t geometry : geometries) {
        for (const auto& palette : palettes) {
            for (double gap : gaps) {
                for (bool antialias : {kOn, kOff}) {
                    for (double rotation : rotations) {
                        Params params = Lattice(geometry)
                                            .Cell(13, 140, 90)
                                            .Rotated(rotation)
                                            .Centered(2.5, -1.25);
                        params.antialias = antialias;
                        params.gapWidth = gap;
                        std::copy(std::begin(palette), std::end(palette), std::begin(params.fills));
                        const RenderSettings s = shading_test::MakeSettings(params);
                        for (std::int32_t y = -40; y < 40; ++y) {
                            for (std::int32_t x = -40; x < 40; ++x) {
                                const CellHit hit = LocateCell(s, x, y);
                                const FillSample f = ComputeFillSample(s, hit);
                                ASSERT_TRUE(WithinFills(s, hit, f, kRounding))
                                    << "geometry " << geometry << ", gap " << gap << ", antialias "
                                    << antialias << ", rotation " << rotation << " at pixel " << x
                                    << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
