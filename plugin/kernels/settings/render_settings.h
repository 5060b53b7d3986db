// The per-render record: everything the per-pixel code needs, worked out once
// per render from the parameter values, in output pixels. Pure data: the
// shading and compositing kernels include this and nothing of the host.
#pragma once

#include <cstdint>

struct PF_LayerDef;  // the host's world; only the pixel adapters look inside
struct ShadePlan;    // the render driver's per-render tables; only the pixel adapters look inside

// "Grid Geometry" popup values; saved in projects.
enum TileGeometry : std::int32_t {
    kSquare = 1,
    kDiamond = 2,
    kTriangle = 3,
    kHex = 4,
};

// What "Blend Mode" does with the layer's alpha.
enum CompositeClass : std::uint32_t {
    kCompositeNone = 0,        // fill colour, alpha cut to the fill
    kCompositeStencil = 1,     // layer colour, alpha cut to the fill
    kCompositeBlend = 2,       // fill blended over the layer, layer alpha kept
    kCompositeSilhouette = 3,  // layer colour, alpha cut to where the fill is not
};

// The blend operation inside kCompositeBlend. The order is fixed by the
// record and differs from the popup's: Soft Light and Linear Light come after
// Difference.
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
    FillEntry fills[3];
    double halfGap;               // half the gap width, output pixels
    std::uint32_t compositeClass;  // CompositeClass
    std::uint32_t blendOp;         // BlendOp
    double opacity;                // master opacity, 0 to 1
    std::uint32_t ditherSeed;

    // Set only by the smart render; zero otherwise.
    std::int32_t useSourceWorld;
    const PF_LayerDef* sourceWorld;  // not owned
    std::int32_t sourceOffsetX;
    std::int32_t sourceOffsetY;
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    std::int32_t ditherOffsetX;  // never negative
    std::int32_t ditherOffsetY;

    // Set by the render driver for the length of its iterate: what it worked
    // out once for the whole render so that most pixels skip most of the
    // per-pixel chain, with the same results. Null: every pixel takes the
    // whole chain.
    const ShadePlan* shadePlan;  // not owned
};
