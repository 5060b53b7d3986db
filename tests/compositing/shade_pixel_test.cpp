// The whole per-pixel chain, lattice to composite, on a plain square grid:
// cells of 100 pixels, "Color 1" red at full opacity, "Color 2" blue at half.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "compositing/color.h"
#include "compositing/composite.h"
#include "compositing/shade_pixel.h"
#include "settings/render_settings.h"

using namespace vexa::plugin;

namespace {

// No rotation and an origin of 0 put the cell edges at multiples of 100 pixels, so a pixel's cell
// can be read off its position.
RenderSettings SquareGrid(std::uint32_t compositeClass, std::uint32_t blendOp, double opacity) {
    RenderSettings s{};
    s.geometry = kSquare;
    s.cosRotation = 1.0;
    s.sinRotation = 0.0;
    s.cellU = 100.0;
    s.cellV = 100.0;
    // The inverses are stored separately and must be 1 / cellU and 1 / cellV; changing a cell size
    // here means changing its inverse too.
    s.invCellU = 0.01;
    s.invCellV = 0.01;
    s.fills[0] = {1.0, 0.0, 0.0, 1.0};
    // The fourth value is the fill's own opacity, which multiplies into the amount: a blue cell at
    // master opacity 1 has f = 0.5, so None gives alpha 0.8 * 0.5 = 0.4.
    s.fills[1] = {0.0, 0.0, 1.0, 0.5};
    s.compositeClass = compositeClass;
    s.blendOp = blendOp;
    s.opacity = opacity;
    s.ditherSeed = 1000;
    return s;
}

// In the antialiased row the edge at 0.25 cuts pixel 0, leaving 0.75 red and 0.25 blue. Weighted
// by opacity that is 0.75 and 0.125, a coverage of 0.875. The colour is divided by it, so red is
// 0.75 / 0.875 = 0.857, and alpha is 0.8 * 0.875 = 0.7.
TEST(ShadePixel, LatticeCoverageAndCompositeTogether) {
    const struct {
        const char* what;
        std::uint32_t compositeClass;
        std::uint32_t blendOp;
        double opacity;
        std::int32_t antialias;
        double originX;
        std::int32_t x;
        std::int32_t y;
        // The Luminosity row follows from weights 0.299, 0.587 and 0.114: the layer has 0.45375
        // and pure red 0.299, so all three channels drop by 0.15475, for example 0.25 to 0.09525.
        Rgba expected;
    } rows[] = {
        // (50, 50) lies in cell (0, 0), red; (150, 50) in cell (1, 0), blue.
        {"None in a red cell", kCompositeNone, 0, 1.0, 0, 0.0, 50, 50, {1, 0, 0, 0.8}},
        {"None in a blue cell", kCompositeNone, 0, 1.0, 0, 0.0, 150, 50, {0, 0, 1, 0.4}},
        {"Stencil Alpha in a blue cell",
         kCompositeStencil,
         0,
         1.0,
         0,
         0.0,
         150,
         50,
         {0.25, 0.5, 0.75, 0.4}},
        {"Silhouette Alpha in a red cell",
         kCompositeSilhouette,
         0,
         1.0,
         0,
         0.0,
         50,
         50,
         {0.25, 0.5, 0.75, 0}},
        {"Normal in a blue cell",
         kCompositeBlend,
         kBlendNormal,
         1.0,
         0,
         0.0,
         150,
         50,
         {0.125, 0.25, 0.875, 0.8}},
        {"Multiply in a red cell",
         kCompositeBlend,
         kBlendMultiply,
         1.0,
         0,
         0.0,
         50,
         50,
         {0.25, 0, 0, 0.8}},
        {"Normal at master opacity 0.5",
         kCompositeBlend,
         kBlendNormal,
         0.5,
         0,
         0.0,
         50,
         50,
         {0.625, 0.25, 0.375, 0.8}},
        {"Luminosity in a red cell",
         kCompositeBlend,
         kBlendLuminosity,
         1.0,
         0,
         0.0,
         50,
         50,
         {0.09525, 0.34525, 0.59525, 0.8}},
        // Negative positions: (-30, 10) is in cell (-1, 0), blue.
        {"None left of the origin", kCompositeNone, 0, 1.0, 0, 0.0, -30, 10, {0, 0, 1, 0.4}},
        // A quarter pixel from the edge with antialiasing: three quarters red
        // cell, one quarter blue at half opacity.
        {"None, antialiased edge",
         kCompositeNone,
         0,
         1.0,
         1,
         0.25,
         0,
         49,
         {0.8571428571428571, 0, 0.14285714285714285, 0.7}},
        // Seed 1000: threshold 0.028 at (0, 0), 0.092 at (1, 0).
        {"Dither, f above the threshold",
         kCompositeBlend,
         kBlendDither,
         0.05,
         0,
         0.0,
         0,
         0,
         {1, 0, 0, 0.8}},
        {"Dither, f below the threshold",
         kCompositeBlend,
         kBlendDither,
         0.05,
         0,
         0.0,
         1,
         0,
         {0.25, 0.5, 0.75, 0.8}},
        {"Dither Only, f below the threshold",
         kCompositeBlend,
         kBlendDitherOnly,
         0.05,
         0,
         0.0,
         1,
         0,
         {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        // Fresh settings for every row keep one row's antialiasing or origin from carrying over
        // into the next.
        RenderSettings s = SquareGrid(row.compositeClass, row.blendOp, row.opacity);
        s.antialias = row.antialias;
        s.originX = row.originX;
        // The layer is the same in all rows. Normal at master opacity 0.5 in a red cell thus gives
        // red 0.25 * 0.5 + 1 * 0.5 = 0.625.
        const Rgba got = ShadePixel(0.25, 0.5, 0.75, 0.8, row.x, row.y, s);
        const std::string what = std::string(row.what) + " at pixel " + std::to_string(row.x) +
                                 "," + std::to_string(row.y);
        // The whole chain rounds at several steps, such as the multiplication by 0.01, which has
        // no exact double, so a small tolerance replaces exact equality.
        EXPECT_NEAR(got.red, row.expected.red, 1e-12) << what;
        EXPECT_NEAR(got.green, row.expected.green, 1e-12) << what;
        EXPECT_NEAR(got.blue, row.expected.blue, 1e-12) << what;
        EXPECT_NEAR(got.alpha, row.expected.alpha, 1e-12) << what;
    }
}

}  // namespace
