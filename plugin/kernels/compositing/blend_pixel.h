// The fill's colour (source) over the layer's colour (backdrop) for one
// pixel, mixed with the backdrop by an amount. Hue, Saturation, Color and
// Luminosity work on the whole colour through luminance and saturation; every
// other mode goes channel by channel through BlendChannel. Alpha takes no
// part here.
#pragma once

#include <cstdint>
#include <iterator>

#include "compositing/blend_channel.h"
#include "compositing/color.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

// Rec. 601 luma weights, the ones video luminance uses; they sum to 1, so a
// grey's luminance is its level.
constexpr double kLumRed = 0.299;
constexpr double kLumGreen = 0.587;
constexpr double kLumBlue = 0.114;

inline double Lum(const Rgb& c) {
    return (kLumGreen * c.green + kLumRed * c.red) + kLumBlue * c.blue;
}

inline double Sat(const Rgb& c) {
    double largest = c.red;
    double smallest = c.red;
    if (c.green > largest) largest = c.green;
    if (c.green < smallest) smallest = c.green;
    if (c.blue > largest) largest = c.blue;
    if (c.blue < smallest) smallest = c.blue;
    return largest - smallest;
}

// Rescales c so that its largest channel minus its smallest is s, with the
// smallest at 0 and the middle keeping its place between them. A tie goes to
// the channel later in red, green, blue order; ties never change the values,
// only which channel plays which role.
inline Rgb SetSat(Rgb c, double s) {
    double* smallest;
    double* middle;
    double* largest;
    if (c.red <= c.green && c.red <= c.blue) {
        smallest = &c.red;
        largest = c.blue >= c.green ? &c.blue : &c.green;
        middle = c.blue >= c.green ? &c.green : &c.blue;
    } else if (c.green <= c.red && c.green <= c.blue) {
        smallest = &c.green;
        largest = c.blue >= c.red ? &c.blue : &c.red;
        middle = c.blue >= c.red ? &c.red : &c.blue;
    } else {
        // Blue is the smallest, or a NaN defeated every comparison; either
        // way each pointer names a different channel.
        smallest = &c.blue;
        largest = c.green >= c.red ? &c.green : &c.red;
        middle = c.green >= c.red ? &c.red : &c.green;
    }
    if (*largest > *smallest) {
        *middle = ((*middle - *smallest) * s) / (*largest - *smallest);
        *largest = s;
    } else {
        // A grey has no hue to stretch: it stays a grey, at 0.
        *largest = 0.0;
        *middle = 0.0;
    }
    *smallest = 0.0;
    return c;
}

// Shifts c to luminance l, then pulls any channel outside 0..1 back towards
// the luminance, keeping the hue.
inline Rgb SetLum(Rgb c, double l) {
    const double d = l - Lum(c);
    c.red = d + c.red;
    c.green = d + c.green;
    c.blue = d + c.blue;

    const double lum = Lum(c);
    double n = c.red;
    double x = c.red;
    if (c.green < n) n = c.green;
    if (c.blue < n) n = c.blue;
    if (c.green > x) x = c.green;
    if (c.blue > x) x = c.blue;

    // The divisors lum - n and x - lum vanish only when the shifted colour is
    // a grey (up to rounding) below 0 or above 1, which takes a target
    // luminance outside 0..1, i.e. a float backdrop out of range. There is no
    // hue to keep; the clip's aim, the nearest colour in range, is then black
    // below 0 and white above 1: the values the clip gives its extreme channel
    // in every other case. Any finite colour a float layer can hold thus
    // comes out finite: never an infinity, never a NaN.
    if (n < 0.0) {
        const double span = lum - n;
        if (span == 0.0) {
            c = {0.0, 0.0, 0.0};
        } else {
            const double k = lum / span;
            c.red = (c.red - lum) * k + lum;
            c.green = (c.green - lum) * k + lum;
            c.blue = (c.blue - lum) * k + lum;
        }
    }
    if (x > 1.0) {
        const double span = x - lum;
        if (span == 0.0) {
            c = {1.0, 1.0, 1.0};
        } else {
            const double k = (1.0 - lum) / span;
            c.red = (c.red - lum) * k + lum;
            c.green = (c.green - lum) * k + lum;
            c.blue = (c.blue - lum) * k + lum;
        }
    }
    return c;
}

using PixelBlendFn = Rgb (*)(const Rgb& backdrop, const Rgb& source);

struct NonSeparableBlend {
    BlendOp op;  // named in kBlendOps
    PixelBlendFn blend;
};

// One row per non-separable mode, indexed by BlendOp - kBlendHue. Each gives
// the blended colour R of backdrop B and source S; Lum and Sat are always of
// the incoming colours.
inline constexpr NonSeparableBlend kNonSeparableBlends[] = {
    // SetLum(SetSat(S, Sat(B)), Lum(B)): the source's hue
    {kBlendHue, [](const Rgb& b, const Rgb& s) { return SetLum(SetSat(s, Sat(b)), Lum(b)); }},
    // SetLum(SetSat(B, Sat(S)), Lum(B)): the source's saturation
    {kBlendSaturation,
     [](const Rgb& b, const Rgb& s) { return SetLum(SetSat(b, Sat(s)), Lum(b)); }},
    // SetLum(S, Lum(B)): the source's hue and saturation
    {kBlendColor, [](const Rgb& b, const Rgb& s) { return SetLum(s, Lum(b)); }},
    // SetLum(B, Lum(S)): the source's luminance
    {kBlendLuminosity, [](const Rgb& b, const Rgb& s) { return SetLum(b, Lum(s)); }},
};
static_assert(std::size(kNonSeparableBlends) == kLastNonSeparableBlend - kBlendHue + 1,
              "one row per non-separable mode");

constexpr bool NonSeparableBlendsFollowEnum() {
    for (std::uint32_t i = 0; i < std::size(kNonSeparableBlends); ++i) {
        if (kNonSeparableBlends[i].op != kBlendHue + i) return false;
    }
    return true;
}
static_assert(NonSeparableBlendsFollowEnum(), "kNonSeparableBlends rows must follow BlendOp");

inline bool IsNonSeparableBlend(std::uint32_t op) { return op >= kBlendHue && op <= kLastNonSeparableBlend; }

// The blended colour mixed with the backdrop, channel by channel.
inline Rgb MixPixel(const Rgb& backdrop, const Rgb& blended, double t) {
    return {MixChannel(backdrop.red, blended.red, t), MixChannel(backdrop.green, blended.green, t),
            MixChannel(backdrop.blue, blended.blue, t)};
}

// BlendPixel for a non-separable op fixed at compile time: the same
// computation, with the blend open to inlining where a caller picks the op
// once for many pixels.
template <std::uint32_t kOp>
inline Rgb BlendNonSeparable(const Rgb& backdrop, const Rgb& source, double t) {
    static_assert(kOp >= kBlendHue && kOp <= kLastNonSeparableBlend, "a non-separable op");
    constexpr PixelBlendFn blend = kNonSeparableBlends[kOp - kBlendHue].blend;
    return MixPixel(backdrop, blend(backdrop, source), t);
}

// The result is not clamped after the mix: in-range inputs stay in range but
// for rounding, and out-of-range float backdrops keep their excess.
inline Rgb BlendPixel(const Rgb& backdrop, const Rgb& source, std::uint32_t op, double t) {
    if (IsNonSeparableBlend(op)) {
        return MixPixel(backdrop, kNonSeparableBlends[op - kBlendHue].blend(backdrop, source), t);
    }
    return {BlendChannel(backdrop.red, source.red, op, t), BlendChannel(backdrop.green, source.green, op, t),
            BlendChannel(backdrop.blue, source.blue, op, t)};
}

}  // namespace vexa::plugin
