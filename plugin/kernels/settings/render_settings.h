// The per-render record: everything the per-pixel code needs, worked out once
// per render from the controls, in output pixels. Pure data: the shading and
// compositing kernels read this and nothing of the host.
#pragma once

#include <cstdint>
#include <iterator>

namespace vexa::plugin {

// "Grid Geometry" popup values; saved in projects.
enum TileGeometry : std::int32_t {
    kSquare = 1,
    kDiamond = 2,
    kTriangle = 3,
    kHex = 4,
};

// "Grid Anchor" popup values, where the grid centre sits on a cell; saved in
// projects.
enum GridAnchor : std::int32_t {
    kAnchorVertex = 1,
    kAnchorFace = 2,
};

// The controls give scales and opacities in per cent.
constexpr double kPercent = 100.0;

// What "Blend Mode" does with the layer's alpha.
enum CompositeClass : std::uint32_t {
    kCompositeNone = 0,        // fill colour, alpha cut to the fill
    kCompositeStencil = 1,     // layer colour, alpha cut to the fill
    kCompositeBlend = 2,       // fill blended over the layer, layer alpha kept
    kCompositeSilhouette = 3,  // layer colour, alpha cut to where the fill is not
};

// The blend operation inside kCompositeBlend, numbered by family so that one
// range test tells the kernels which family an op is in (the kLast... markers).
// Projects save the popup's values, not these, so the order need not follow
// the popup's, which lists Soft Light and Linear Light beside Overlay.
enum BlendOp : std::uint32_t {
    kBlendNormal = 0,
    kBlendAdd = 1,
    kBlendNegativeAdd = 2,
    kBlendMultiply = 3,
    kBlendScreen = 4,
    kBlendOverlay = 5,
    kBlendHardLight = 6,
    kBlendLighten = 7,
    kBlendDarken = 8,
    kBlendDifference = 9,
    kBlendSoftLight = 10,
    kBlendLinearLight = 11,
    kLastSeparableBlend = kBlendLinearLight,
    kBlendHue = 12,
    kBlendSaturation = 13,
    kBlendColor = 14,
    kBlendLuminosity = 15,
    kLastNonSeparableBlend = kBlendLuminosity,
    kBlendDither = 16,
    kBlendDitherOnly = 17,
    kBlendOpCount = 18,
};

// Each blend op's name, its "Blend Mode" popup entry: the one table of these
// names, which the popup, the kernels' tables and the tests all read.
struct BlendOpEntry {
    BlendOp op;
    const char* name;
};
inline constexpr BlendOpEntry kBlendOps[] = {
    {kBlendNormal, "Normal"},
    {kBlendAdd, "Add"},
    {kBlendNegativeAdd, "Negative Add"},
    {kBlendMultiply, "Multiply"},
    {kBlendScreen, "Screen"},
    {kBlendOverlay, "Overlay"},
    {kBlendHardLight, "Hard Light"},
    {kBlendLighten, "Lighten"},
    {kBlendDarken, "Darken"},
    {kBlendDifference, "Difference"},
    {kBlendSoftLight, "Soft Light"},
    {kBlendLinearLight, "Linear Light"},
    {kBlendHue, "Hue"},
    {kBlendSaturation, "Saturation"},
    {kBlendColor, "Color"},
    {kBlendLuminosity, "Luminosity"},
    {kBlendDither, "Dither"},
    {kBlendDitherOnly, "Dither Only"},
};
static_assert(std::size(kBlendOps) == kBlendOpCount, "one name per blend op");

constexpr bool BlendOpsFollowEnum() {
    for (std::uint32_t i = 0; i < std::size(kBlendOps); ++i) {
        if (kBlendOps[i].op != i) return false;
    }
    return true;
}
static_assert(BlendOpsFollowEnum(), "kBlendOps rows must sit at their BlendOp");

// The popup entry of a blend op; an op outside the table blends as Normal
// and is named so.
constexpr const char* BlendOpName(std::uint32_t op) {
    return kBlendOps[op < kBlendOpCount ? op : static_cast<std::uint32_t>(kBlendNormal)].name;
}

// Fills a lattice hands out colour indices for: 0 and 1, and 2 for Hex.
constexpr int kFillCount = 3;

// One fill: straight colour and opacity, each 0 to 1.
struct FillEntry {
    double red;
    double green;
    double blue;
    double opacity;
};

struct RenderSettings {
    std::int32_t geometry;  // TileGeometry
    double originX;         // output pixel position of lattice point U = V = 0
    double originY;
    double cosRotation;
    double sinRotation;
    double cellU;  // cell extent along U in output pixels, at least 0.001
    double cellV;
    std::int32_t antialias;  // 1 on, 0 off
    double invCellU;
    double invCellV;
    double edgeScale[3];  // pixels per lattice unit across each edge family
    FillEntry fills[kFillCount];
    double halfGap;                // half the gap width, output pixels
    std::uint32_t compositeClass;  // CompositeClass
    std::uint32_t blendOp;         // BlendOp
    double opacity;                // master opacity, 0 to 1
    std::uint32_t ditherSeed;

    // Added to a pixel's position before the dither hash, so that the pattern
    // stays fixed to the layer whatever rectangle is rendered. Zero but in the
    // smart render.
    std::int32_t ditherOffsetX;  // never negative
    std::int32_t ditherOffsetY;
};

}  // namespace vexa::plugin
