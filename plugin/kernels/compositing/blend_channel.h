// Separable blend modes: one channel of the fill (the source, b) over the
// same channel of the layer (the backdrop, a), mixed with the backdrop by an
// amount t. The amount is applied here for every mode, so callers never mix
// again. Nothing clamps its inputs: a 32-bit float layer can bring a backdrop
// below 0 or above 1, and only Add, Negative Add and Linear Light clamp.
//
// Everything is double precision in the order written, except Soft Light's
// square root. That one is the fast route of an SSE blend: a single-precision
// reciprocal-square-root estimate refined by one Newton step, within 5e-7 of
// the true root, finer than a step of any integer channel. Every Soft Light
// image is made with that computation, so it stays; only the estimate is our
// own (below), because the instruction's tables differ between processor
// makers and this one gives the same bits on every x86-64 processor and
// compiler.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "settings/render_settings.h"

#if defined(__FAST_MATH__)
#error "the blend kernels need IEEE arithmetic: build without -ffast-math"
#endif
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "Soft Light's root must round every step to 32-bit floats (SSE, not x87)"
#endif

namespace vexa::plugin {

// (1 - t)·a + B·t, both products formed before the sum so that amount 0
// gives the backdrop and amount 1 the blended value B, to the last bit.
inline double MixChannel(double a, double blended, double t) { return (1.0 - t) * a + blended * t; }

inline double ClampUnit(double v) {
    if (v < 0.0) return 0.0;
    if (v > 1.0) return 1.0;
    return v;
}

// The two halves shared by Overlay and Hard Light: a doubled multiply below
// the midpoint and a doubled screen from it on. At exactly 0.5 both give the
// other operand (up to rounding), so the tie can go either way; it goes to
// the screen half.
inline double DoubledMultiplyOrScreen(double a, double b, bool multiply) {
    return multiply ? (a + a) * b : 1.0 - ((1.0 - a) + (1.0 - a)) * (1.0 - b);
}

// 1/sqrt(x) to a relative error below 5e-6, for x from 0.25 up to FLT_MAX.
// Soft Light only needs 1.5 * 2^-12 here; the SSE estimate instruction would
// meet that too, but its tables differ between processor makers, so its last
// bits (and the rendered image) would depend on the machine. This estimate
// uses integer operations and IEEE float multiplies and subtractions only,
// each exactly rounded, so every x86-64 CPU, Linux and Windows agree.
inline float InvSqrtEstimate(float x) {
    // Halves and negates the exponent; the borrow from the mantissa makes a
    // piecewise-linear first guess within 3.5% of 1/sqrt(x).
    constexpr std::uint32_t kInvSqrtMagic = 0x5F3759DF;
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);  // a register move, never a call
    bits = kInvSqrtMagic - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, sizeof y);
    const float half = x * 0.5f;
    y = (1.5f - (half * y) * y) * y;  // Newton step: 3.5% -> 1.8e-3
    y = (1.5f - (half * y) * y) * y;  // 1.8e-3 -> 4.8e-6
    return y;
}

// Soft Light's D for a backdrop above 0.25: the square root of a, in single
// precision, as one more Newton step on the estimate followed by the
// multiplication by x, every step rounded to float in this order. Within
// 5e-7 of sqrt(a), relative.
inline double SoftLightRoot(double a) {
    // Narrowing a double beyond the float range is undefined; float layers
    // never get there, and at that size the root no longer shows in D - a.
    // NaN also takes FLT_MAX here and comes out of the blend as NaN.
    const double narrowable = a < static_cast<double>(FLT_MAX) ? a : static_cast<double>(FLT_MAX);
    const float x = static_cast<float>(narrowable);
    const float y = InvSqrtEstimate(x);
    const float r = ((1.5f - ((x * 0.5f) * y) * y) * y) * x;
    return static_cast<double>(r);
}

inline double SoftLight(double a, double b) {
    if (b <= 0.5) return a - ((1.0 - (b + b)) * a) * (1.0 - a);
    // The cubic below a quarter and the root above it meet at a = 0.25,
    // where both are 0.5.
    const double d = a <= 0.25 ? ((16.0 * a - 12.0) * a + 4.0) * a : SoftLightRoot(a);
    return ((b + b) - 1.0) * (d - a) + a;
}

using ChannelBlendFn = double (*)(double a, double b, double t);

struct SeparableBlend {
    BlendOp op;  // named in kBlendOps
    ChannelBlendFn blend;
};

// One row per separable mode, indexed by BlendOp. a backdrop, b source,
// t amount; mix(B) = MixChannel(a, B, t).
inline constexpr SeparableBlend kSeparableBlends[] = {
    // mix(b): a plain cross-fade
    {kBlendNormal, [](double a, double b, double t) { return MixChannel(a, b, t); }},
    // clamp(b·t + a): the amount scales the source term only, so even at
    // amount 0 the backdrop comes back clamped to 0..1
    {kBlendAdd, [](double a, double b, double t) { return ClampUnit(b * t + a); }},
    // clamp(a - (1 - b)·t): a + b - 1 at full amount
    {kBlendNegativeAdd, [](double a, double b, double t) { return ClampUnit(a - (1.0 - b) * t); }},
    // mix(a·b)
    {kBlendMultiply, [](double a, double b, double t) { return MixChannel(a, a * b, t); }},
    // mix(1 - (1 - a)·(1 - b))
    {kBlendScreen,
     [](double a, double b, double t) { return MixChannel(a, 1.0 - (1.0 - a) * (1.0 - b), t); }},
    // mix(a < 0.5 ? 2a·b : 1 - 2(1 - a)·(1 - b)): the backdrop picks the half
    {kBlendOverlay,
     [](double a, double b, double t) {
         return MixChannel(a, DoubledMultiplyOrScreen(a, b, a < 0.5), t);
     }},
    // mix(b < 0.5 ? 2a·b : 1 - 2(1 - a)·(1 - b)): the source picks the half
    {kBlendHardLight,
     [](double a, double b, double t) {
         return MixChannel(a, DoubledMultiplyOrScreen(a, b, b < 0.5), t);
     }},
    // mix(a > b ? a : b)
    {kBlendLighten, [](double a, double b, double t) { return MixChannel(a, a > b ? a : b, t); }},
    // mix(a < b ? a : b)
    {kBlendDarken, [](double a, double b, double t) { return MixChannel(a, a < b ? a : b, t); }},
    // mix(|a - b|); a tie gives +0 as the absolute value would
    {kBlendDifference,
     [](double a, double b, double t) { return MixChannel(a, a < b ? b - a : a - b, t); }},
    // mix(b <= 0.5 ? a - (1 - 2b)·a·(1 - a) : (2b - 1)·(D(a) - a) + a)
    {kBlendSoftLight,
     [](double a, double b, double t) { return MixChannel(a, SoftLight(a, b), t); }},
    // mix(clamp(2b + a - 1)): clamped before the mix, so it leaves 0..1 only
    // where the backdrop does
    {kBlendLinearLight,
     [](double a, double b, double t) { return MixChannel(a, ClampUnit(((b + b) + a) - 1.0), t); }},
};
static_assert(std::size(kSeparableBlends) == kLastSeparableBlend + 1, "one row per separable mode");

constexpr bool SeparableBlendsFollowEnum() {
    for (std::uint32_t i = 0; i < std::size(kSeparableBlends); ++i) {
        if (kSeparableBlends[i].op != i) return false;
    }
    return true;
}
static_assert(SeparableBlendsFollowEnum(), "kSeparableBlends rows must sit at their BlendOp");

// Any op outside the separable range blends as Normal.
inline double BlendChannel(double a, double b, std::uint32_t op, double t) {
    const std::uint32_t row =
        op <= kLastSeparableBlend ? op : static_cast<std::uint32_t>(kBlendNormal);
    return kSeparableBlends[row].blend(a, b, t);
}

}  // namespace vexa::plugin
