#include "params/read_render_settings.h"

#include "params/fixed_point.h"
#include "params/param_index.h"
#include "settings/blend_mode_choices.h"
#include "shading/lattice_setup.h"

namespace vexa::plugin {

namespace {

constexpr double kColorFullScale = 255.0;  // colour parameters are 8-bit

// Output pixels per layer pixel. Both axes scale by the horizontal factor.
// A zero denominator counts as one, as the pre-render does: dividing by it
// would make every cell size NaN.
double DownsampleFactor(const PF_RationalScale& downsample) {
    const A_u_long den = downsample.den == 0 ? 1u : downsample.den;
    return static_cast<double>(downsample.num) / static_cast<double>(den);
}

}  // namespace

PF_Err ReadRenderSettings(const PF_InData* inData, PF_ParamDef* const* params,
                          RenderSettings* settings) {
    const double downsample = DownsampleFactor(inData->downsample_x);

    // The host delivers the centre in pixels of the downsampled layer; only
    // the output world's origin remains to be taken off.
    const PF_PointDef& center = params[kParamGridCenter]->u.td;
    GridControls grid{};
    grid.geometry = params[kParamGridGeometry]->u.pd.value;
    grid.anchor = params[kParamGridAnchor]->u.pd.value;
    grid.centerX = FromFixed(center.x_value) - inData->output_origin_x;
    grid.centerY = FromFixed(center.y_value) - inData->output_origin_y;
    grid.rotationDegrees = FromFixed(params[kParamGridRotation]->u.ad.value);
    grid.cellSize = params[kParamCellSize]->u.fs_d.value;
    grid.cellScaleU = params[kParamCellScaleU]->u.fs_d.value;
    grid.cellScaleV = params[kParamCellScaleV]->u.fs_d.value;
    grid.downsample = downsample;
    DeriveLattice(grid, settings);

    settings->antialias = params[kParamAntialiasing]->u.bd.value != 0 ? 1 : 0;

    for (int i = 0; i < kFillCount; ++i) {
        // The colour's alpha is not a fill opacity; the opacity slider is.
        const PF_Pixel& color = params[kParamColor1 + 2 * i]->u.cd.value;
        FillEntry& fill = settings->fills[i];
        fill.red = color.red / kColorFullScale;
        fill.green = color.green / kColorFullScale;
        fill.blue = color.blue / kColorFullScale;
        fill.opacity = params[kParamOpacity1 + 2 * i]->u.fs_d.value / kPercent;
    }

    settings->halfGap = params[kParamGapWidth]->u.fs_d.value * 0.5 * downsample;

    const BlendModeChoice blend = DecodeBlendMode(params[kParamBlendMode]->u.pd.value);
    settings->compositeClass = blend.compositeClass;
    settings->blendOp = blend.blendOp;

    settings->opacity = params[kParamOpacity]->u.fs_d.value / kPercent;
    settings->ditherSeed = static_cast<std::uint32_t>(params[kParamDitherSeed]->u.sd.value);
    return PF_Err_NONE;
}

}  // namespace vexa::plugin
