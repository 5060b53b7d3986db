// The last stage of shading: the fill sample meets the layer's own pixel.
// The "Blend Mode" choice, decoded into a composite class and a blend op,
// decides whether the fill replaces the layer, cuts its alpha, is blended
// over it, or shows at a position-hashed share of pixels.
#pragma once

#include <cstdint>
#include <iterator>

#include "compositing/blend_channel.h"
#include "compositing/blend_pixel.h"
#include "compositing/color.h"
#include "compositing/dither.h"
#include "settings/render_settings.h"
#include "shading/fill_sample.h"

namespace vexa::plugin {

struct DitherBlend {
    BlendOp op;       // named in kBlendOps
    bool keepsLayer;  // where the fill does not show: the layer, or transparent black
};

// Each pixel shows the fill when f > DitherThreshold, otherwise:
inline constexpr DitherBlend kDitherBlends[] = {
    {kBlendDither, true},       // the layer
    {kBlendDitherOnly, false},  // nothing at all
};
static_assert(std::size(kDitherBlends) == kBlendOpCount - kBlendDither, "one row per dither mode");
static_assert(kDitherBlends[0].op == kBlendDither && kDitherBlends[1].op == kBlendDitherOnly,
              "kDitherBlends rows must follow BlendOp");

inline bool IsDitherBlend(std::uint32_t op) { return op >= kBlendDither && op < kBlendOpCount; }

// A dither op's pixel, once the hash has decided whether the fill shows.
inline Rgba DitherPixel(const FillSample& fill, double red, double green, double blue, double alpha,
                        bool showsFill, std::uint32_t op) {
    if (showsFill) return {fill.red, fill.green, fill.blue, alpha};
    if (kDitherBlends[op - kBlendDither].keepsLayer) return {red, green, blue, alpha};
    return {0.0, 0.0, 0.0, 0.0};
}

// What CompositeFill does with the layer pixel for a render's settings.
enum class CompositeShape {
    // Each output colour channel follows from the same channel of the layer,
    // and alpha from the layer's alpha; the position plays no part. "None",
    // "Stencil Alpha", "Silhouette Alpha" and the separable blend modes.
    kChannelwise,
    // The output colour follows from the whole layer colour: the
    // non-separable blend modes.
    kWholeColor,
    // The position's hash picks one of two channelwise results: DitherPixel.
    kDither,
};

inline CompositeShape ShapeOfComposite(const RenderSettings& s) {
    switch (s.compositeClass) {
        case kCompositeNone:
        case kCompositeStencil:
        case kCompositeSilhouette:
            return CompositeShape::kChannelwise;
        default:
            break;
    }
    if (IsDitherBlend(s.blendOp)) return CompositeShape::kDither;
    if (IsNonSeparableBlend(s.blendOp)) return CompositeShape::kWholeColor;
    return CompositeShape::kChannelwise;
}

// red, green, blue, alpha: the layer pixel, straight, as the adapters read
// it. Colour is never multiplied or divided by alpha here.
inline Rgba CompositeFill(const FillSample& fill, double red, double green, double blue,
                          double alpha, std::int32_t x, std::int32_t y, const RenderSettings& s) {
    // The fill's amount at this pixel; every class works with it and never
    // with the coverage alone.
    const double f = fill.coverage * s.opacity;
    switch (s.compositeClass) {
        case kCompositeNone:
            return {fill.red, fill.green, fill.blue, f * alpha};
        case kCompositeStencil:
            return {red, green, blue, f * alpha};
        case kCompositeSilhouette:
            return {red, green, blue, (1.0 - f) * alpha};
        default:  // kCompositeBlend, and any unknown class
            break;
    }
    if (IsDitherBlend(s.blendOp)) {
        return DitherPixel(fill, red, green, blue, alpha, DitherShowsFill(f, DitherValue(x, y, s)),
                           s.blendOp);
    }
    // The layer's alpha passes unchanged; coverage and master opacity act
    // only as the blend amount.
    const Rgb c = BlendPixel({red, green, blue}, {fill.red, fill.green, fill.blue}, s.blendOp, f);
    return {c.red, c.green, c.blue, alpha};
}

}  // namespace vexa::plugin
