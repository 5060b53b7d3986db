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
#include "settings/render_settings.h"
#include "shading/fill_sample.h"

struct DitherBlend {
    BlendOp op;
    const char* name;  // the "Blend Mode" popup entry
    bool keepsLayer;   // where the fill does not show: the layer, or transparent black
};

// Each pixel shows the fill when f > DitherThreshold, otherwise:
inline constexpr DitherBlend kDitherBlends[] = {
    {kBlendDither, "Dither", true},           // the layer
    {kBlendDitherOnly, "Dither Only", false},  // nothing at all
};
static_assert(std::size(kDitherBlends) == kBlendOpCount - kBlendDither, "one row per dither mode");
static_assert(kDitherBlends[0].op == kBlendDither && kDitherBlends[1].op == kBlendDitherOnly,
              "kDitherBlends rows must follow BlendOp");

// The popup entry of a blend op; an op outside the table blends as Normal
// and is named so.
inline const char* BlendOpName(std::uint32_t op) {
    if (op <= kLastSeparableBlend) return kSeparableBlends[op].name;
    if (op <= kLastNonSeparableBlend) return kNonSeparableBlends[op - kBlendHue].name;
    if (op < kBlendOpCount) return kDitherBlends[op - kBlendDither].name;
    return kSeparableBlends[kBlendNormal].name;
}

// A threshold from 0 to 1, both included, hashed from the pixel's position
// (shifted by the dither offsets, so the pattern stays fixed to the layer
// whatever rectangle is rendered) and the seed. Every step is unsigned 32-bit
// arithmetic that wraps, so negative positions act as their two's complement
// and sums past 2^31 are well defined. No generator state: the same pixel
// gets the same threshold on every thread and in every render.
inline double DitherThreshold(std::int32_t x, std::int32_t y, const RenderSettings& s) {
    // 2^32 / golden ratio (odd): consecutive rows and columns land far apart.
    constexpr std::uint32_t kSpread = 0x9E3779B1u;
    // Odd multiplier of a two-round xor-shift-multiply integer mix, which
    // makes every input bit reach every output bit.
    constexpr std::uint32_t kAvalanche = 0x045D9F3Bu;
    constexpr std::uint32_t kLow31 = 0x7FFFFFFFu;
    constexpr double kLow31Max = 2147483647.0;

    const std::uint32_t column = static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(s.ditherOffsetX);
    const std::uint32_t row = static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(s.ditherOffsetY);
    std::uint32_t h = column * kSpread;
    h = h ^ s.ditherSeed;
    h = h ^ (h >> 16);
    h = h * kAvalanche;
    h = h ^ (h >> 16) ^ (row * kSpread);
    h = h ^ (h >> 16);
    h = h * kAvalanche;
    const std::uint32_t v = (h ^ (h >> 16)) & kLow31;
    return static_cast<double>(v) / kLow31Max;
}

// red, green, blue, alpha: the layer pixel, straight, as the adapters read
// it. Colour is never multiplied or divided by alpha here.
inline Rgba CompositeFill(const FillSample& fill, double red, double green, double blue, double alpha,
                          std::int32_t x, std::int32_t y, const RenderSettings& s) {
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
    if (s.blendOp >= kBlendDither && s.blendOp < kBlendOpCount) {
        // Strict: f equal to the threshold does not show the fill, so f = 0
        // never shows it, even where the threshold is 0.
        if (f > DitherThreshold(x, y, s)) return {fill.red, fill.green, fill.blue, alpha};
        if (kDitherBlends[s.blendOp - kBlendDither].keepsLayer) return {red, green, blue, alpha};
        return {0.0, 0.0, 0.0, 0.0};
    }
    // The layer's alpha passes unchanged; coverage and master opacity act
    // only as the blend amount.
    const Rgb c = BlendPixel({red, green, blue}, {fill.red, fill.green, fill.blue}, s.blendOp, f);
    return {c.red, c.green, c.blue, alpha};
}
