// Builds RenderSettings for the shading tests the way a render derives them
// from the controls (full resolution, output origin at 0, 0), through the
// product's own DeriveLattice, so the tests can speak in "Cell Size", "Grid
// Center" and "Grid Anchor" terms.
#pragma once

#include <cstdint>

#include "settings/render_settings.h"
#include "shading/lattice_setup.h"

namespace shading_test {

using namespace vexa::plugin;

struct FillColor {
    double red, green, blue, opacity;
};

// The fills most examples use: "Color 1" red at 100 %, "Color 2" blue at
// 50 %, "Color 3" green at 100 %.
constexpr FillColor kRed{1, 0, 0, 1};
constexpr FillColor kBlue{0, 0, 1, 0.5};
constexpr FillColor kGreen{0, 1, 0, 1};

struct Params {
    std::int32_t geometry = kSquare;
    double cellSize = 100;
    double scaleU = 100;  // percent
    double scaleV = 100;
    double rotationDegrees = 0;
    double centerX = 0;  // "Grid Center", output pixels
    double centerY = 0;
    std::int32_t anchor = kAnchorVertex;
    bool antialias = true;
    double gapWidth = 0;
    FillColor fills[kFillCount] = {kRed, kBlue, kGreen};

    // Copies with one thing changed, so tables read like the parameters.
    Params Rotated(double degrees) const {
        Params p = *this;
        p.rotationDegrees = degrees;
        return p;
    }
    Params Centered(double x, double y) const {
        Params p = *this;
        p.centerX = x;
        p.centerY = y;
        return p;
    }
    Params Anchored(std::int32_t a) const {
        Params p = *this;
        p.anchor = a;
        return p;
    }
    Params Cell(double size, double percentU = 100, double percentV = 100) const {
        Params p = *this;
        p.cellSize = size;
        p.scaleU = percentU;
        p.scaleV = percentV;
        return p;
    }
};

inline Params Lattice(std::int32_t geometry) {
    Params p;
    p.geometry = geometry;
    return p;
}

// A lattice's size, turn and place, as the sweeps over many lattices list
// them; For gives the Params of one geometry.
struct Layout {
    const char* name;
    double cellSize;
    double scaleU;  // percent
    double scaleV;
    double rotation;
    double centerX;
    double centerY;
    std::int32_t anchor = kAnchorVertex;

    Params For(std::int32_t geometry) const {
        return Lattice(geometry)
            .Cell(cellSize, scaleU, scaleV)
            .Rotated(rotation)
            .Centered(centerX, centerY)
            .Anchored(anchor);
    }
};

inline RenderSettings MakeSettings(const Params& params) {
    RenderSettings s{};
    GridControls grid{};
    grid.geometry = params.geometry;
    grid.anchor = params.anchor;
    grid.centerX = params.centerX;
    grid.centerY = params.centerY;
    grid.rotationDegrees = params.rotationDegrees;
    grid.cellSize = params.cellSize;
    grid.cellScaleU = params.scaleU;
    grid.cellScaleV = params.scaleV;
    grid.downsample = 1;
    DeriveLattice(grid, &s);
    s.antialias = params.antialias ? 1 : 0;
    for (int i = 0; i < kFillCount; ++i) {
        s.fills[i] = {params.fills[i].red, params.fills[i].green, params.fills[i].blue,
                      params.fills[i].opacity};
    }
    s.halfGap = params.gapWidth * 0.5;
    s.compositeClass = kCompositeBlend;
    s.blendOp = kBlendNormal;
    s.opacity = 1;
    return s;
}

// Settings whose pixel (0, 0) is sampled at output position (px, py) instead
// of (0.5, 0.5): moving the origin by the same amount reaches any point of
// the plane through LocateCell's integer pixels.
inline RenderSettings SampleAt(RenderSettings s, double px, double py) {
    s.originX = s.originX + 0.5 - px;
    s.originY = s.originY + 0.5 - py;
    return s;
}

// The output position of lattice point (u, v), in pixels.
inline void LatticeToOutput(const RenderSettings& s, double u, double v, double& px, double& py) {
    px = s.originX + u * s.cellU * s.cosRotation - v * s.cellV * s.sinRotation;
    py = s.originY + u * s.cellU * s.sinRotation + v * s.cellV * s.cosRotation;
}

}  // namespace shading_test
