// Builds RenderSettings for the shading tests the way a render derives them
// from the parameters (full resolution, output origin at 0, 0), so the tests
// can speak in "Cell Size", "Grid Center" and "Grid Anchor" terms.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shading/edge_scale.h"
#include "settings/render_settings.h"

namespace shading_test {

constexpr double kDegreesToRadians = 0.017453292519943295;  // pi / 180
constexpr double kMinCell = 0.001;  // smallest cell extent a render allows
constexpr double kInvSqrt3 = 0.5773502691896257;
constexpr double kTwoOverSqrt3 = 1.1547005383792515;
constexpr double kSqrt3Over2 = 0.8660254037844386;

enum class Anchor { kVertex, kFace };

struct FillColour {
    double red, green, blue, opacity;
};

// The fills most examples use: "Color 1" red at 100 %, "Color 2" blue at
// 50 %, "Color 3" green at 100 %.
constexpr FillColour kRed{1, 0, 0, 1};
constexpr FillColour kBlue{0, 0, 1, 0.5};
constexpr FillColour kGreen{0, 1, 0, 1};

struct Params {
    std::int32_t geometry = kSquare;
    double cellSize = 100;
    double scaleU = 100;  // percent
    double scaleV = 100;
    double rotationDegrees = 0;
    double centreX = 0;  // "Grid Center", output pixels
    double centreY = 0;
    Anchor anchor = Anchor::kVertex;
    bool antialias = true;
    double gapWidth = 0;
    FillColour fills[3] = {kRed, kBlue, kGreen};

    // Copies with one thing changed, so tables read like the parameters.
    Params Rotated(double degrees) const {
        Params p = *this;
        p.rotationDegrees = degrees;
        return p;
    }
    Params Centred(double x, double y) const {
        Params p = *this;
        p.centreX = x;
        p.centreY = y;
        return p;
    }
    Params Anchored(Anchor a) const {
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

// Lattice point (o, m) that the anchor puts on the grid centre.
inline void AnchorOffset(std::int32_t geometry, Anchor anchor, double& o, double& m) {
    o = 0;
    m = 0;
    const bool face = anchor == Anchor::kFace;
    switch (geometry) {
        case kSquare:
            if (face) {
                o = 0.5;
                m = 0.5;
            }
            break;
        case kDiamond:
            if (face) {
                m = 0.5;
            }
            break;
        case kTriangle:
            if (face) {
                o = 1;
                m = kInvSqrt3;
            }
            break;
        case kHex:
            if (!face) {
                o = 1;
                m = kInvSqrt3;
            }
            break;
        default:
            break;
    }
}

inline RenderSettings MakeSettings(const Params& params) {
    RenderSettings s{};
    s.geometry = params.geometry;
    const double r = params.rotationDegrees * kDegreesToRadians;
    s.cosRotation = std::cos(r);
    s.sinRotation = std::sin(r);
    const double g = std::max(kMinCell, params.cellSize);
    s.cellU = std::max(kMinCell, g * params.scaleU / 100);
    s.cellV = std::max(kMinCell, g * params.scaleV / 100);
    double o = 0;
    double m = 0;
    AnchorOffset(params.geometry, params.anchor, o, m);
    s.invCellU = 1 / s.cellU;
    s.invCellV = 1 / s.cellV;
    s.originX = params.centreX - (o * s.cellU * s.cosRotation - m * s.cellV * s.sinRotation);
    s.originY = params.centreY - (o * s.cellU * s.sinRotation + m * s.cellV * s.cosRotation);
    switch (params.geometry) {
        case kDiamond:
            s.edgeScale[0] = EdgeScale(s, 1, 1);
            s.edgeScale[1] = EdgeScale(s, -1, 1);
            s.edgeScale[2] = kNoEdgeScale;
            break;
        case kHex:
            s.edgeScale[0] = EdgeScale(s, 1, 0);
            s.edgeScale[1] = EdgeScale(s, 0.5, kSqrt3Over2);
            s.edgeScale[2] = EdgeScale(s, -0.5, kSqrt3Over2);
            break;
        default:
            s.edgeScale[0] = EdgeScale(s, 1, -kInvSqrt3);
            s.edgeScale[1] = EdgeScale(s, 0, kTwoOverSqrt3);
            s.edgeScale[2] = EdgeScale(s, 1, kInvSqrt3);
            break;
    }
    s.antialias = params.antialias ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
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
