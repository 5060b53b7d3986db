// The fill's colour (source) over the layer's colour (backdrop) for one
// pixel, mixed with the backdrop by an amount. Hue, Saturation, Color and
// Luminosity work on the whole colour through luminance and saturation; every
// other mode goes channel by channel through BlendChannel. Alpha takes no
// part here.
#pragma once

#include <cstdint>
#include <iterator>

#if defined(__GNUC__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The middle and largest channels of a colour rescaled so that its largest
// minus its smallest is s, with the smallest at 0.
struct SatStretch {
    double middle;
    double largest;
};

[[gnu::always_inline]] inline SatStretch StretchSat(double smallest, double middle, double largest,
                                                    double s) {
    if (largest > smallest) return {((middle - smallest) * s) / (largest - smallest), s};
    // A grey has no hue to stretch: it stays a grey, at 0.
    return {0.0, 0.0};
}

// Rescales c so that its largest channel minus its smallest is s, with the
// smallest at 0 and the middle keeping its place between them. A tie goes to
// the channel later in red, green, blue order; ties never change the values,
// only which channel plays which role. Each channel's role is a branch, not
// an address: the colour stays in registers.
[[gnu::always_inline]] inline Rgb SetSat(const Rgb& c, double s) {
    if (c.red <= c.green && c.red <= c.blue) {
        if (c.blue >= c.green) {
            const SatStretch t = StretchSat(c.red, c.green, c.blue, s);
            return {0.0, t.middle, t.largest};
        }
        const SatStretch t = StretchSat(c.red, c.blue, c.green, s);
        return {0.0, t.largest, t.middle};
    }
    if (c.green <= c.red && c.green <= c.blue) {
        if (c.blue >= c.red) {
            const SatStretch t = StretchSat(c.green, c.red, c.blue, s);
            return {t.middle, 0.0, t.largest};
        }
        const SatStretch t = StretchSat(c.green, c.blue, c.red, s);
        return {t.largest, 0.0, t.middle};
    }
    // Blue is the smallest, or a NaN defeated every comparison.
    if (c.green >= c.red) {
        const SatStretch t = StretchSat(c.blue, c.red, c.green, s);
        return {t.middle, t.largest, 0.0};
    }
    const SatStretch t = StretchSat(c.blue, c.green, c.red, s);
    return {t.largest, t.middle, 0.0};
}

// The clip of a shifted colour c with luminance lum, smallest channel n and
// largest x: any channel outside 0..1 pulled back towards the luminance.
inline Rgb ClipToRange(Rgb c, double lum, double n, double x) {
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

// Shifts c, whose luminance is lumC, to luminance l, then pulls any channel
// outside 0..1 back towards the luminance, keeping the hue (ClipToRange).
[[gnu::always_inline]] inline Rgb SetLumFrom(Rgb c, double lumC, double l) {
    const double d = l - lumC;
    c.red = d + c.red;
    c.green = d + c.green;
    c.blue = d + c.blue;

    double n = c.red;
    double x = c.red;
    if (c.green < n) n = c.green;
    if (c.blue < n) n = c.blue;
    if (c.green > x) x = c.green;
    if (c.blue > x) x = c.blue;

    // The common case: nothing to clip, and the shifted colour's own
    // luminance, which only the clip uses, is not needed.
    if (n >= 0.0 && x <= 1.0) return c;
    return ClipToRange(c, Lum(c), n, x);
}

// Shifts c to luminance l, keeping the hue (SetLumFrom).
[[gnu::always_inline]] inline Rgb SetLum(Rgb c, double l) { return SetLumFrom(c, Lum(c), l); }

// What the non-separable blends take of the source colour: the colour, its
// luminance and its saturation. A render works it out once per fill colour;
// each value is the one the blend would work out itself, so the results
// are the same.
struct BlendSource {
    Rgb color;
    double lum;  // Lum(color)
    double sat;  // Sat(color)
};

inline BlendSource MakeBlendSource(const Rgb& source) { return {source, Lum(source), Sat(source)}; }

// The blended colour R of backdrop B and source S for a non-separable op;
// Lum and Sat are always of the incoming colours. A caller that picks the
// op once for many pixels gets the blend inlined (always: the callers' loops
// are the pixels' hot path).
template <std::uint32_t kOp>
[[gnu::always_inline]] inline Rgb NonSeparableBlended(const Rgb& b, const BlendSource& s) {
    static_assert(kOp >= kBlendHue && kOp <= kLastNonSeparableBlend, "a non-separable op");
    if constexpr (kOp == kBlendHue) {
        // SetLum(SetSat(S, Sat(B)), Lum(B)): the source's hue
        return SetLum(SetSat(s.color, Sat(b)), Lum(b));
    } else if constexpr (kOp == kBlendSaturation) {
        // SetLum(SetSat(B, Sat(S)), Lum(B)): the source's saturation
        return SetLum(SetSat(b, s.sat), Lum(b));
    } else if constexpr (kOp == kBlendColor) {
        // SetLum(S, Lum(B)): the source's hue and saturation
        return SetLumFrom(s.color, s.lum, Lum(b));
    } else {
        // SetLum(B, Lum(S)): the source's luminance
        return SetLum(b, s.lum);
    }
}

#if defined(__GNUC__) && defined(__SSE2__)
// Two pixels side by side, one in each lane. Each lane takes exactly the
// operations the one-pixel functions take, in the same order, and an IEEE
// operation rounds a lane as it rounds a lone value; only which of two NaNs
// an operation passes on may differ, so pairs are for colours that hold no
// NaN (integer channels).
#define VEXA_LUM_PAIRS 1
typedef double DoublePair __attribute__((vector_size(16)));
typedef long long LanePair __attribute__((vector_size(16)));

struct RgbPair {
    DoublePair red;
    DoublePair green;
    DoublePair blue;
};

[[gnu::always_inline]] inline DoublePair Both(double v) { return DoublePair{v, v}; }

// a where the mask's lane is set, b elsewhere, as bitwise operations: left
// to itself the compiler may turn a pick on a lane it has looked at into a
// branch, which a colour-dependent lane mispredicts.
[[gnu::always_inline]] inline DoublePair Pick(LanePair mask, DoublePair a, DoublePair b) {
    const __m128d m = _mm_castsi128_pd(static_cast<__m128i>(mask));
    return static_cast<DoublePair>(_mm_or_pd(_mm_and_pd(m, static_cast<__m128d>(a)),
                                             _mm_andnot_pd(m, static_cast<__m128d>(b))));
}

// A mask's lanes as bits 0 and 1.
constexpr int kBothLanes = 3;
[[gnu::always_inline]] inline int LaneBits(LanePair mask) {
    return _mm_movemask_pd(_mm_castsi128_pd(static_cast<__m128i>(mask)));
}

[[gnu::always_inline]] inline DoublePair LumPair(const RgbPair& c) {
    return (Both(kLumGreen) * c.green + Both(kLumRed) * c.red) + Both(kLumBlue) * c.blue;
}

// SetLumFrom for two colours at once. Where both lanes take the same
// branch of the clip (most neighbours do, and then the branch predicts
// well), that branch alone; where they differ, each lane works out its own
// clip and keeps it or the shifted colour by a mask, a lane without a clip
// dividing by 1, a result it never keeps. False, with nothing written,
// only where a lane would clip on both sides or divide by zero (both need
// a colour out of range): the caller then shifts each colour alone.
[[gnu::always_inline]] inline bool SetLumFromPair(RgbPair c, DoublePair lumC, DoublePair l,
                                                  RgbPair* out) {
    const DoublePair d = l - lumC;
    c.red = d + c.red;
    c.green = d + c.green;
    c.blue = d + c.blue;

    DoublePair n = c.red;
    DoublePair x = c.red;
    n = c.green < n ? c.green : n;
    n = c.blue < n ? c.blue : n;
    x = c.green > x ? c.green : x;
    x = c.blue > x ? c.blue : x;
    const LanePair low = n < Both(0.0);
    const LanePair high = x > Both(1.0);
    const int lowLanes = LaneBits(low);
    const int highLanes = LaneBits(high);
    if ((lowLanes | highLanes) == 0) {
        *out = c;
        return true;
    }
    if ((lowLanes & highLanes) != 0) return false;
    // ClipToRange: below 0, k = lum / (lum - n); above 1,
    // k = (1 - lum) / (x - lum).
    const DoublePair lum = LumPair(c);
    DoublePair k;
    if (lowLanes == kBothLanes) {
        const DoublePair span = lum - n;
        if (LaneBits(span == Both(0.0)) != 0) return false;
        k = lum / span;
    } else if (highLanes == kBothLanes) {
        const DoublePair span = x - lum;
        if (LaneBits(span == Both(0.0)) != 0) return false;
        k = (Both(1.0) - lum) / span;
    } else {
        const LanePair clip = low | high;
        const DoublePair span = Pick(low, lum - n, x - lum);
        if (LaneBits(clip & (span == Both(0.0))) != 0) return false;
        k = Pick(low, lum, Both(1.0) - lum) / Pick(clip, span, Both(1.0));
        *out = RgbPair{Pick(clip, (c.red - lum) * k + lum, c.red),
                       Pick(clip, (c.green - lum) * k + lum, c.green),
                       Pick(clip, (c.blue - lum) * k + lum, c.blue)};
        return true;
    }
    *out = RgbPair{(c.red - lum) * k + lum, (c.green - lum) * k + lum, (c.blue - lum) * k + lum};
    return true;
}

// Sat for two colours at once.
[[gnu::always_inline]] inline DoublePair SatPair(const RgbPair& c) {
    DoublePair largest = c.red;
    DoublePair smallest = c.red;
    largest = c.green > largest ? c.green : largest;
    smallest = c.green < smallest ? c.green : smallest;
    largest = c.blue > largest ? c.blue : largest;
    smallest = c.blue < smallest ? c.blue : smallest;
    return largest - smallest;
}

// NonSeparableBlended for two backdrops at once, each lane the one-pixel
// operations in order (see RgbPair), the source's colour in both. False,
// with nothing written, where SetLumFromPair declines.
template <std::uint32_t kOp>
[[gnu::always_inline]] inline bool NonSeparableBlendedPair(const RgbPair& b, const BlendSource& s,
                                                           RgbPair* out) {
    static_assert(kOp >= kBlendHue && kOp <= kLastNonSeparableBlend, "a non-separable op");
    // SetSat lane by lane, with its branches: with the channels' roles
    // worked out as masks instead, its division and the clip's sit on one
    // chain of dependent operations, which measured a third slower.
    const auto lane = [](const RgbPair& c, int i) { return Rgb{c.red[i], c.green[i], c.blue[i]}; };
    const auto pair = [](const Rgb& c0, const Rgb& c1) {
        return RgbPair{DoublePair{c0.red, c1.red}, DoublePair{c0.green, c1.green},
                       DoublePair{c0.blue, c1.blue}};
    };
    if constexpr (kOp == kBlendHue) {
        const DoublePair sat = SatPair(b);
        const RgbPair shifted = pair(SetSat(s.color, sat[0]), SetSat(s.color, sat[1]));
        return SetLumFromPair(shifted, LumPair(shifted), LumPair(b), out);
    } else if constexpr (kOp == kBlendSaturation) {
        const RgbPair shifted = pair(SetSat(lane(b, 0), s.sat), SetSat(lane(b, 1), s.sat));
        return SetLumFromPair(shifted, LumPair(shifted), LumPair(b), out);
    } else if constexpr (kOp == kBlendColor) {
        const RgbPair source{Both(s.color.red), Both(s.color.green), Both(s.color.blue)};
        return SetLumFromPair(source, Both(s.lum), LumPair(b), out);
    } else {
        return SetLumFromPair(b, LumPair(b), Both(s.lum), out);
    }
}
#endif

using PixelBlendFn = Rgb (*)(const Rgb& backdrop, const Rgb& source);

struct NonSeparableBlend {
    BlendOp op;  // named in kBlendOps
    PixelBlendFn blend;
};

template <std::uint32_t kOp>
inline Rgb BlendNonSeparableRow(const Rgb& b, const Rgb& s) {
    return NonSeparableBlended<kOp>(b, MakeBlendSource(s));
}

// One row per non-separable mode, indexed by BlendOp - kBlendHue; the
// formulas are NonSeparableBlended's.
inline constexpr NonSeparableBlend kNonSeparableBlends[] = {
    {kBlendHue, &BlendNonSeparableRow<kBlendHue>},
    {kBlendSaturation, &BlendNonSeparableRow<kBlendSaturation>},
    {kBlendColor, &BlendNonSeparableRow<kBlendColor>},
    {kBlendLuminosity, &BlendNonSeparableRow<kBlendLuminosity>},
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

inline bool IsNonSeparableBlend(std::uint32_t op) {
    return op >= kBlendHue && op <= kLastNonSeparableBlend;
}

// The blended colour mixed with the backdrop, channel by channel.
inline Rgb MixPixel(const Rgb& backdrop, const Rgb& blended, double t) {
    return {MixChannel(backdrop.red, blended.red, t), MixChannel(backdrop.green, blended.green, t),
            MixChannel(backdrop.blue, blended.blue, t)};
}

// The result is not clamped after the mix: in-range inputs stay in range but
// for rounding, and out-of-range float backdrops keep their excess.
inline Rgb BlendPixel(const Rgb& backdrop, const Rgb& source, std::uint32_t op, double t) {
    if (IsNonSeparableBlend(op)) {
        return MixPixel(backdrop, kNonSeparableBlends[op - kBlendHue].blend(backdrop, source), t);
    }
    return {BlendChannel(backdrop.red, source.red, op, t),
            BlendChannel(backdrop.green, source.green, op, t),
            BlendChannel(backdrop.blue, source.blue, op, t)};
}

}  // namespace vexa::plugin
