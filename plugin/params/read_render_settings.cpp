#include "params/read_render_settings.h"

#include <cmath>

#include "maths/exact_trig.h"
#include "params/param_index.h"
#include "params/param_table.h"
#include "settings/blend_mode_choices.h"
#include "shading/edge_scale.h"

namespace {

constexpr double kFixedOne = 65536.0;                      // PF_Fixed is 16.16
constexpr double kRadiansPerDegree = 0.017453292519943295;  // pi / 180
constexpr double kPercent = 100.0;
constexpr double kColorFullScale = 255.0;  // colour parameters are 8-bit
// Floor on the cell size in output pixels, so the inverse sizes stay finite.
constexpr double kMinCellPixels = 0.001;

constexpr double kInvSqrt3 = 0.5773502691896257;      // 1/sqrt(3): triangle centre height, in cells
constexpr double kTwoOverSqrt3 = 1.1547005383792515;  // 2/sqrt(3): triangle base edge normal
constexpr double kHalfSqrt3 = 0.8660254037844386;     // sqrt(3)/2: hex slanted edge normals

// Where the grid centre sits, in cells along U (o) and V (m), for each
// anchor and geometry.
struct AnchorOffset {
    double o;
    double m;
};

AnchorOffset AnchorOffsetFor(A_long geometry, A_long anchor) {
    const bool face = anchor == kAnchorFace;
    switch (geometry) {
        case kSquare:
            return face ? AnchorOffset{0.5, 0.5} : AnchorOffset{0.0, 0.0};
        case kDiamond:
            return face ? AnchorOffset{0.0, 0.5} : AnchorOffset{0.0, 0.0};
        case kTriangle:
            return face ? AnchorOffset{1.0, kInvSqrt3} : AnchorOffset{0.0, 0.0};
        case kHex:
            // The lattice origin is a hexagon centre; a vertex is one cell
            // along U and a third of a row height along V away.
            return face ? AnchorOffset{0.0, 0.0} : AnchorOffset{1.0, kInvSqrt3};
        default:
            // Unknown geometries render as squares, with no offset.
            return AnchorOffset{0.0, 0.0};
    }
}

}  // namespace

PF_Err ReadRenderSettings(const PF_InData* in_data, PF_ParamDef* const* params,
                          RenderSettings* settings) {
    // Both axes scale by the horizontal factor. A zero denominator counts as
    // one, as the pre-render does: dividing by it would make every cell size
    // NaN.
    const PF_RationalScale& downsample = in_data->downsample_x;
    const A_u_long den = downsample.den == 0 ? 1u : downsample.den;
    const double dsx = static_cast<double>(downsample.num) / static_cast<double>(den);

    const A_long geometry = params[kParamGridGeometry]->u.pd.value;
    settings->geometry = geometry;

    // The centre is already in output pixels of the downsampled layer.
    const PF_PointDef& center = params[kParamGridCenter]->u.td;
    const double cx = center.x_value / kFixedOne - in_data->output_origin_x;
    const double cy = center.y_value / kFixedOne - in_data->output_origin_y;

    const double r = params[kParamGridRotation]->u.ad.value / kFixedOne * kRadiansPerDegree;
    // Correctly rounded rather than the C library's, whose last bit differs
    // between Linux and Windows.
    double sinR = 0.0;
    double cosR = 0.0;
    exact_trig::SinCos(r, &sinR, &cosR);
    settings->cosRotation = cosR;
    settings->sinRotation = sinR;

    double g = dsx * params[kParamCellSize]->u.fs_d.value;
    if (kMinCellPixels > g) g = kMinCellPixels;
    double cellU = g * params[kParamCellScaleU]->u.fs_d.value / kPercent;
    double cellV = g * params[kParamCellScaleV]->u.fs_d.value / kPercent;
    if (cellU < kMinCellPixels) cellU = kMinCellPixels;
    if (cellV < kMinCellPixels) cellV = kMinCellPixels;
    settings->cellU = cellU;
    settings->cellV = cellV;

    const AnchorOffset anchor = AnchorOffsetFor(geometry, params[kParamGridAnchor]->u.pd.value);

    settings->invCellU = 1.0 / cellU;
    settings->invCellV = 1.0 / cellV;

    // Put lattice point (o, m) on the grid centre.
    settings->originX = cx - (anchor.o * cellU * cosR - anchor.m * cellV * sinR);
    settings->originY = cy - (anchor.o * cellU * sinR + anchor.m * cellV * cosR);

    double* edge = settings->edgeScale;
    switch (geometry) {
        case kDiamond:
            edge[0] = EdgeScale(*settings, 1.0, 1.0);
            edge[1] = EdgeScale(*settings, -1.0, 1.0);
            edge[2] = kNoEdgeScale;  // two edge families only
            break;
        case kHex:
            edge[0] = EdgeScale(*settings, 1.0, 0.0);
            edge[1] = EdgeScale(*settings, 0.5, kHalfSqrt3);
            edge[2] = EdgeScale(*settings, -0.5, kHalfSqrt3);
            break;
        default:
            // Triangle; the square lattice measures with cellU and cellV and
            // never reads these.
            edge[0] = EdgeScale(*settings, 1.0, -kInvSqrt3);
            edge[1] = EdgeScale(*settings, 0.0, kTwoOverSqrt3);
            edge[2] = EdgeScale(*settings, 1.0, kInvSqrt3);
            break;
    }

    settings->antialias = params[kParamAntialiasing]->u.bd.value != 0 ? 1 : 0;

    for (int i = 0; i < 3; ++i) {
        // The colour's alpha is not a fill opacity; the opacity slider is.
        const PF_Pixel& color = params[kParamColor1 + 2 * i]->u.cd.value;
        FillEntry& fill = settings->fills[i];
        fill.red = color.red / kColorFullScale;
        fill.green = color.green / kColorFullScale;
        fill.blue = color.blue / kColorFullScale;
        fill.opacity = params[kParamOpacity1 + 2 * i]->u.fs_d.value / kPercent;
    }

    settings->halfGap = params[kParamGapWidth]->u.fs_d.value * 0.5 * dsx;

    const BlendModeChoice blend = DecodeBlendMode(params[kParamBlendMode]->u.pd.value);
    settings->compositeClass = blend.compositeClass;
    settings->blendOp = blend.blendOp;

    settings->opacity = params[kParamOpacity]->u.fs_d.value / kPercent;
    settings->ditherSeed = static_cast<std::uint32_t>(params[kParamDitherSeed]->u.sd.value);
    return PF_Err_NONE;
}
