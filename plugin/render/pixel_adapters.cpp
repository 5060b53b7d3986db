#include "render/pixel_adapters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "compositing/composite.h"
#include "compositing/dither.h"
#include "render/iterate_context.h"
#include "render/pixel_conversions.h"
#include "render/shade_plan.h"
#include "settings/render_settings.h"
#include "shading/fill_sample.h"
#include "shading/flat_fill.h"
#include "shading/flat_run.h"
#include "shading/hex.h"
#include "shading/hex_interior.h"
#include "shading/locate_cell.h"

namespace vexa::plugin {

namespace {

// The input pixel: the iterate's own, or the source world's pixel at the same
// output position. Null stands for a transparent pixel outside the source.
template <typename Pixel>
const Pixel* InputPixel(const SourceView& source, A_long x, A_long y, const Pixel* iterated) {
    if (!source.fromWorld) {
        return iterated;
    }
    // Widened so that extreme offsets cannot overflow the subtraction; as
    // unsigned values, positions before the first column or row are beyond
    // the last, so one comparison per axis tests both ends.
    const std::int64_t dx = std::int64_t{x} - source.offsetX;
    if (static_cast<std::uint64_t>(dx) >= source.columns) {
        return nullptr;
    }
    const std::int64_t dy = std::int64_t{y} - source.offsetY;
    if (static_cast<std::uint64_t>(dy) >= source.rows) {
        return nullptr;
    }
    // Pointer-sized arithmetic: a large float world passes 2^31 bytes well
    // before its last row (30000 rows of 480000 bytes).
    const char* row = source.data + static_cast<std::ptrdiff_t>(dy) * source.rowbytes;
    return reinterpret_cast<const Pixel*>(row) + static_cast<std::ptrdiff_t>(dx);
}

// Four lookups by the input bytes.
[[gnu::always_inline]] inline void WriteFaceBytes(const FlatBytes& face, const PF_Pixel* input,
                                                  PF_Pixel* out) {
    // Read before writing: the output may be the input pixel itself.
    const PF_Pixel in = input != nullptr ? *input : PF_Pixel{};
    if (face.clear[in.alpha] != 0) {
        *out = PF_Pixel{};
        return;
    }
    out->alpha = face.alpha[in.alpha];
    out->red = face.color[0][in.red];
    out->green = face.color[1][in.green];
    out->blue = face.color[2][in.blue];
}

// An 8-bit pixel deep inside a cell, when the plan has its channels in
// tables: four lookups by the input bytes.
[[gnu::always_inline]] inline void WriteFlatBytes(const ShadePlan& plan,
                                                  const RenderSettings& settings, CellHit hit,
                                                  A_long x, A_long y, const PF_Pixel* input,
                                                  PF_Pixel* out) {
    const FlatBytes* face = &plan.face[hit.primary][hit.neighbour];
    if (plan.bytes == FlatBytesUse::kDither &&
        DitherValue(x, y, settings) >= plan.ditherCut[hit.primary][hit.neighbour]) {
        face = &plan.hidden;
    }
    WriteFaceBytes(*face, input, out);
}

// The chain from the fill sample on: the composite over the layer's pixel
// and the store.
template <typename Pixel>
void ShadeFill(const IterateContext& context, const FillSample& fill, A_long x, A_long y,
               const Pixel* input, Pixel* out) {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
    if (input != nullptr) {
        red = ChannelToDouble(input->red);
        green = ChannelToDouble(input->green);
        blue = ChannelToDouble(input->blue);
        alpha = ChannelToDouble(input->alpha);
    }
    const Rgba shaded = CompositeFill(fill, red, green, blue, alpha, x, y, context.settings);

    // Nothing shows through a pixel without alpha (zero, negative or NaN), so
    // its colour is not kept either.
    if (!(shaded.alpha > 0.0)) {
        *out = Pixel{};
        return;
    }
    StoreChannel(shaded.alpha, &out->alpha);
    StoreChannel(shaded.red, &out->red);
    StoreChannel(shaded.green, &out->green);
    StoreChannel(shaded.blue, &out->blue);
}

// The chain for a pixel near an edge, from the fill's weights on.
template <typename Pixel>
void ShadeWeighed(const IterateContext& context, const CellHit& hit, const FillWeights& weights,
                  A_long x, A_long y, const Pixel* input, Pixel* out) {
    const RenderSettings& settings = context.settings;
    const ShadePlan* plan = context.shadePlan;
    // Under "None" and "Stencil Alpha" the output alpha is the coverage
    // times the rest, zero or not a number where the gap covers the
    // whole pixel: transparent, whatever the fill's colour. (Without a
    // plan, the whole chain, which the plan's results are tested
    // against.)
    if (plan != nullptr && weights.coverage == 0.0 &&
        (settings.compositeClass == kCompositeNone ||
         settings.compositeClass == kCompositeStencil)) {
        *out = Pixel{};
        return;
    }
    // Only at 8 and 16 bits: at float a blend passes the layer's NaNs on,
    // and which of two NaNs an operation keeps follows the order in which
    // the compiler gives it its operands, which any change to the code
    // around may turn; the float chain is left as it was.
    if (!std::is_same_v<Pixel, PF_PixelFloat> && plan != nullptr && weights.share == 1.0) {
        // Antialiasing takes nothing from the cell: the weights, and so
        // the colour, are the flat fill's, which the plan has; only the
        // gap's coverage differs.
        const FillSample& flat = plan->flat[hit.primary][hit.neighbour];
        ShadeFill(context, FillSample{flat.red, flat.green, flat.blue, weights.coverage}, x, y,
                  input, out);
        return;
    }
    ShadeFill(context, FillSampleOf(settings, hit, weights), x, y, input, out);
}

// The chain from the CellHit on, for every pixel the 8-bit tables do not
// cover: all pixels at 16-bit and float, and the edges (and the
// non-separable blend modes) at 8-bit.
template <typename Pixel>
void ShadeFromHit(const IterateContext& context, const CellHit& hit, A_long x, A_long y,
                  const Pixel* input, Pixel* out) {
    const ShadePlan* plan = context.shadePlan;
    if (plan != nullptr && hit.edgeDist >= plan->flatFrom) {
        ShadeFill(context, plan->flat[hit.primary][hit.neighbour], x, y, input, out);
        return;
    }
    ShadeWeighed(context, hit, WeighFill(context.settings, hit), x, y, input, out);
}

// A fill colour stored at the pixel's depth into red, green and blue.
template <typename Pixel>
[[gnu::always_inline]] inline void CopyStoredColor(const StoredColor& color, Pixel* out) {
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        out->red = color.color8[0], out->green = color.color8[1], out->blue = color.color8[2];
    } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
        out->red = color.color16[0], out->green = color.color16[1], out->blue = color.color16[2];
    } else {
        out->red = color.colorFloat[0], out->green = color.colorFloat[1];
        out->blue = color.colorFloat[2];
    }
}

// The rarer pixels near an edge under "None": antialiasing takes a share
// from the neighbour, so the colour is weighed.
template <typename Pixel>
[[gnu::noinline]] void ShadeWeighedOutOfLine(const IterateContext& context, const CellHit& hit,
                                             const FillWeights& weights, A_long x, A_long y,
                                             const Pixel* input, Pixel* out) {
    ShadeWeighed(context, hit, weights, x, y, input, out);
}

// A pixel near an edge under "None". Where the gap covers it whole it is
// transparent, as ShadeWeighed makes it (and as the rest of this would:
// the alpha is then zero or not a number). Where antialiasing takes nothing
// from the cell, the weights, and so the colour, are the flat fill's, which
// the plan has stored; the layer's alpha is cut to the gap's coverage, as
// CompositeFill and ShadeFill's store give it. Elsewhere the whole chain,
// from the weights worked out here. kGeometry: the lattice, where the caller
// draws one (see WeighFill).
template <typename Pixel, std::int32_t kGeometry>
[[gnu::always_inline]] inline void ShadeNoneNearEdgeOn(const IterateContext& context,
                                                       const CellHit& hit, A_long x, A_long y,
                                                       const Pixel* input, Pixel* out) {
    const RenderSettings& settings = context.settings;
    double coverage;
    if (context.shadePlan->gapRampOnly) {
        // WeighFill's coverage where the plan vouches for its shortcut: the
        // share is 1 from half a pixel on, and then the weight is the
        // primary fill's opacity (plus the neighbour's zero weight).
        if (!(hit.edgeDist >= kHalfPixel)) {
            *out = Pixel{};
            return;
        }
        const double n = settings.halfGap + kHalfPixel - hit.edgeDist;
        const double w = settings.fills[hit.primary].opacity;
        coverage = n <= 0.0 ? w : (1.0 - std::min(1.0, n)) * w;
    } else {
        const FillWeights weights = WeighFill<kGeometry>(settings, hit);
        coverage = weights.coverage;
        if (coverage != 0.0 && !(weights.share == 1.0)) {
            ShadeWeighedOutOfLine(context, hit, weights, x, y, input, out);
            return;
        }
    }
    if (coverage == 0.0) {
        *out = Pixel{};
        return;
    }
    const double alpha =
        (coverage * settings.opacity) * (input != nullptr ? ChannelToDouble(input->alpha) : 0.0);
    if (!(alpha > 0.0)) {
        *out = Pixel{};
        return;
    }
    Pixel shaded;
    StoreChannel(alpha, &shaded.alpha);
    CopyStoredColor(context.shadePlan->nearEdge[hit.primary][hit.neighbour], &shaded);
    *out = shaded;
}

template <typename Pixel, std::int32_t kGeometry>
[[gnu::noinline]] void ShadeNoneNearEdge(const IterateContext& context, const CellHit& hit,
                                         A_long x, A_long y, const Pixel* input, Pixel* out) {
    ShadeNoneNearEdgeOn<Pixel, kGeometry>(context, hit, x, y, input, out);
}

// Where the 8-bit tables serve the flat pixels, the rest of the chain is the
// rare path, kept out of line so that the common one stays short.
[[gnu::noinline]] void ShadeFromHitOutOfLine(const IterateContext& context, CellHit hit, A_long x,
                                             A_long y, const PF_Pixel* input, PF_Pixel* out) {
    ShadeFromHit(context, hit, x, y, input, out);
}

// Calls call(op) with the render's whole-colour blend op as a compile-time
// constant (std::integral_constant), so that each op gets its own copy of
// a path with the blend inlined; an op outside the four draws Luminosity.
template <typename Call>
[[gnu::always_inline]] inline void WithWholeColorOp(std::uint32_t op, Call&& call) {
    switch (op) {
        case kBlendHue:
            return call(std::integral_constant<std::uint32_t, kBlendHue>{});
        case kBlendSaturation:
            return call(std::integral_constant<std::uint32_t, kBlendSaturation>{});
        case kBlendColor:
            return call(std::integral_constant<std::uint32_t, kBlendColor>{});
        default:
            return call(std::integral_constant<std::uint32_t, kBlendLuminosity>{});
    }
}

// A flat pixel under a blend that works on the whole colour: CompositeFill's
// blend and the adapter's store, with the fill's colour and amount; the
// layer's alpha passes.
template <typename Pixel, std::uint32_t kOp>
[[gnu::always_inline]] inline void WriteWholeColorFlat(const BlendSource& source, double amount,
                                                       const Pixel* input, Pixel* out) {
    const Pixel pixel = input != nullptr ? *input : Pixel{};
    const double alpha = ChannelToDouble(pixel.alpha);
    if (!(alpha > 0.0)) {
        *out = Pixel{};
        return;
    }
    const Rgb backdrop{ChannelToDouble(pixel.red), ChannelToDouble(pixel.green),
                       ChannelToDouble(pixel.blue)};
    // At 8 and 16 bits a whole amount leaves the blend as it is: the mix
    // adds (1 - 1) * backdrop, +0 for the backdrop of an integer channel,
    // never negative, to the blend times 1; only a blended -0 comes out +0,
    // and both store as 0. A float backdrop may be negative or not finite,
    // so float pixels always mix.
    constexpr bool kIntegerChannels = !std::is_same_v<Pixel, PF_PixelFloat>;
    const Rgb blended = NonSeparableBlended<kOp>(backdrop, source);
    const Rgb c = kIntegerChannels && amount == 1.0 ? blended : MixPixel(backdrop, blended, amount);
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        out->alpha = pixel.alpha;  // EveryByteRoundTrips
    } else {
        StoreChannel(alpha, &out->alpha);
    }
    StoreChannel(c.red, &out->red);
    StoreChannel(c.green, &out->green);
    StoreChannel(c.blue, &out->blue);
}

// What WriteWholeColorFlat stores at 8 and 16 bits for an amount of 0 and
// a finite blend: the layer's pixel, its colour mixed back to itself.
template <typename Pixel>
[[gnu::always_inline]] inline void WriteLayerColor(const Pixel* input, Pixel* out) {
    static_assert(!std::is_same_v<Pixel, PF_PixelFloat>, "integer channels");
    const Pixel pixel = input != nullptr ? *input : Pixel{};
    const double alpha = ChannelToDouble(pixel.alpha);
    if (!(alpha > 0.0)) {
        *out = Pixel{};
        return;
    }
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        *out = pixel;  // EveryByteRoundTrips
    } else {
        StoreChannel(alpha, &out->alpha);
        StoreChannel(ChannelToDouble(pixel.red), &out->red);
        StoreChannel(ChannelToDouble(pixel.green), &out->green);
        StoreChannel(ChannelToDouble(pixel.blue), &out->blue);
    }
}

// A pixel outside a stretch under a blend that works on the whole colour, at
// 8 and 16 bits, from its CellHit on: ShadeFromHit's chain with the blend
// inlined, and where the colour is a flat fill's, its luminance and
// saturation from the plan. A copy per blend op; out of line, for the
// registers the blend needs. (Not at float, where the chain is left as it
// was: see ShadeWeighed.)
template <typename Pixel, std::uint32_t kOp>
[[gnu::noinline]] void ShadeWholeColorFromHit(const IterateContext& context, const CellHit& hit,
                                              const Pixel* input, Pixel* out) {
    const RenderSettings& settings = context.settings;
    const ShadePlan& plan = *context.shadePlan;
    const BlendSource& flat = plan.flatSource[hit.primary][hit.neighbour];
    if (hit.edgeDist >= plan.flatFrom) {
        const double amount = plan.flat[hit.primary][hit.neighbour].coverage * settings.opacity;
        WriteWholeColorFlat<Pixel, kOp>(flat, amount, input, out);
        return;
    }
    const FillWeights weights = WeighFill(settings, hit);
    const double amount = weights.coverage * settings.opacity;
    if (amount == 0.0 && plan.uncoveredKeepsLayer) {
        // Inside the gap: the mix keeps the backdrop whatever the (finite)
        // blend, so neither the fill's colour nor the blend is worked out.
        WriteLayerColor(input, out);
        return;
    }
    if (weights.share == 1.0) {
        // As ShadeWeighed: the flat fill's colour, the gap's coverage.
        WriteWholeColorFlat<Pixel, kOp>(flat, amount, input, out);
        return;
    }
    const FillSample fill = FillSampleOf(settings, hit, weights);
    WriteWholeColorFlat<Pixel, kOp>(MakeBlendSource(Rgb{fill.red, fill.green, fill.blue}), amount,
                                    input, out);
}

template <typename Pixel>
void ShadeWholeColorFromHit(const IterateContext& context, const CellHit& hit, const Pixel* input,
                            Pixel* out) {
    WithWholeColorOp(context.settings.blendOp, [&](auto op) {
        ShadeWholeColorFromHit<Pixel, decltype(op)::value>(context, hit, input, out);
    });
}

// A pixel whose CellHit is known: at 8-bit a flat pixel is four table
// lookups, every other pixel takes the rest of the chain.
template <typename Pixel, std::int32_t kGeometry = kAnyGeometry>
[[gnu::always_inline]] inline void ShadeFlatOrFully(const IterateContext& context,
                                                    const CellHit& hit, A_long x, A_long y,
                                                    const Pixel* input, Pixel* out) {
    const ShadePlan* plan = context.shadePlan;
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        if (plan != nullptr && plan->bytes != FlatBytesUse::kNone) {
            if (hit.edgeDist >= plan->flatFrom) {
                WriteFlatBytes(*plan, context.settings, hit, x, y, input, out);
            } else if (context.settings.compositeClass == kCompositeNone) {
                ShadeNoneNearEdge<Pixel, kGeometry>(context, hit, x, y, input, out);
            } else {
                ShadeFromHitOutOfLine(context, hit, x, y, input, out);
            }
            return;
        }
    }
    if constexpr (!std::is_same_v<Pixel, PF_PixelFloat>) {
        if (plan != nullptr && plan->stretch == StretchShade::kWholeColor) {
            ShadeWholeColorFromHit(context, hit, input, out);
            return;
        }
    }
    if (plan != nullptr && context.settings.compositeClass == kCompositeNone &&
        !(hit.edgeDist >= plan->flatFrom)) {
        ShadeNoneNearEdge<Pixel, kGeometry>(context, hit, x, y, input, out);
        return;
    }
    ShadeFromHit(context, hit, x, y, input, out);
}

// A flat pixel whose cell has colour `color`: its fill is the flat one for
// that colour and, across the nearest side, the other colour of a two-colour
// lattice (for Hex, where a flat fill ignores the neighbour, any other).
template <typename Pixel>
void ShadeFlat(const IterateContext& context, std::int32_t color, A_long x, A_long y,
               const Pixel* input, Pixel* out) {
    const CellHit deep{color, color == 0 ? 1 : 0, kFlatProbeDistance, kFlatProbeDistance,
                       kFlatProbeDistance};
    ShadeFlatOrFully(context, deep, x, y, input, out);
}

// Pixels inside a stretch for which the plan keeps no shorter way: the flat
// fill sample and the rest of the chain.
template <typename Pixel>
[[gnu::noinline]] void ShadeInStretchFully(const IterateContext& context, std::int32_t color,
                                           A_long x, A_long y, const Pixel* input, Pixel* out) {
    ShadeFlat(context, color, x, y, input, out);
}

// A flat pixel under "None" without the 8-bit tables: CompositeFill and the
// adapter's store, with the fill's colour stored once for the render; only
// the alpha is multiplied and converted.
template <typename Pixel>
[[gnu::always_inline]] inline void WriteNoneFlat(const FlatNone& none, const Pixel* input,
                                                 Pixel* out) {
    const double alpha = none.amount * (input != nullptr ? ChannelToDouble(input->alpha) : 0.0);
    if (!(alpha > 0.0)) {
        *out = Pixel{};
        return;
    }
    StoreChannel(alpha, &out->alpha);
    CopyStoredColor(none.color, out);
}

// The same for a pixel the host passes: a copy per blend op, with the blend
// inlined; out of line, for the registers the blend needs.
template <typename Pixel, std::uint32_t kOp>
[[gnu::noinline]] void ShadeWholeColorInStretch(const IterateContext& context, std::int32_t color,
                                                const Pixel* input, Pixel* out) {
    const ShadePlan& plan = *context.shadePlan;
    WriteWholeColorFlat<Pixel, kOp>(plan.runSource[color], plan.runAmount[color], input, out);
}

template <typename Pixel>
void ShadeWholeColorInStretch(const IterateContext& context, std::int32_t color, const Pixel* input,
                              Pixel* out) {
    WithWholeColorOp(context.settings.blendOp, [&](auto op) {
        ShadeWholeColorInStretch<Pixel, decltype(op)::value>(context, color, input, out);
    });
}

// A pixel inside a row's stretch: flat, in a cell of colour `color`, shaded
// as the plan chose for the render.
template <typename Pixel>
[[gnu::always_inline]] inline void ShadeInStretch(const IterateContext& context, std::int32_t color,
                                                  A_long x, A_long y, const Pixel* in, Pixel* out) {
    const Pixel* input = InputPixel(context.source, x, y, in);
    const ShadePlan& plan = *context.shadePlan;
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        // The commonest, tested first.
        if (plan.stretch == StretchShade::kByAlpha) {
            *out = plan.runWhole[color][input != nullptr ? input->alpha : 0];
            return;
        }
    }
    switch (plan.stretch) {
        case StretchShade::kByAlpha:
            break;
        case StretchShade::kFaces:
        case StretchShade::kDither:
            if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
                const FlatBytes* face = plan.runFace[color];
                if (plan.stretch == StretchShade::kDither &&
                    DitherValue(x, y, context.settings) >= plan.runCut[color]) {
                    face = &plan.hidden;
                }
                WriteFaceBytes(*face, input, out);
                return;
            }
            break;
        case StretchShade::kNone:
            WriteNoneFlat(plan.none[color], input, out);
            return;
        case StretchShade::kWholeColor:
            ShadeWholeColorInStretch(context, color, input, out);
            return;
        case StretchShade::kChain:
            break;
    }
    ShadeInStretchFully(context, color, x, y, input, out);
}

// The inputs of one row of output pixels, for shading a stretch at once:
// output pixel k reads base[k - offset] for begin <= k < end, and is
// transparent elsewhere (InputPixel's answers, row by row).
template <typename Pixel>
struct InputRow {
    const Pixel* base;
    std::int64_t offset;
    std::int64_t begin;
    std::int64_t end;
};

template <typename Pixel>
InputRow<Pixel> InputRowOf(const IterateContext& context, A_long y) {
    const SourceView& source = context.source;
    if (!source.fromWorld) {
        const char* row =
            context.ahead.src + static_cast<std::ptrdiff_t>(y) * context.ahead.srcRowbytes;
        return InputRow<Pixel>{reinterpret_cast<const Pixel*>(row), 0, 0, context.ahead.srcWidth};
    }
    const std::int64_t dy = std::int64_t{y} - source.offsetY;
    if (static_cast<std::uint64_t>(dy) >= source.rows) return InputRow<Pixel>{nullptr, 0, 0, 0};
    const char* row = source.data + static_cast<std::ptrdiff_t>(dy) * source.rowbytes;
    return InputRow<Pixel>{reinterpret_cast<const Pixel*>(row), source.offsetX, source.offsetX,
                           source.offsetX + static_cast<std::int64_t>(source.columns)};
}

// Pixels first to end - 1 of a row where the source world has no pixels,
// read as transparent: rare, out of line.
template <typename Pixel, typename Paint>
[[gnu::noinline]] void PaintTransparent(std::int64_t first, std::int64_t end, Pixel* outRow,
                                        Paint& paint) {
    const Pixel transparent{};
    for (std::int64_t k = first; k < end; ++k) paint(k, transparent, outRow + k);
}

// Calls paint(x, input, out) for output pixels from to last of a row, in
// order, with the input InputPixel gives, without a test per pixel. A
// transparent input is passed as four zero channels, which every way of
// shading reads as it reads a missing input (zero doubles). The row's
// addresses are held apart from the pixels written, which might otherwise
// alias them.
template <typename Pixel, typename Paint>
[[gnu::always_inline]] inline void PaintStretch(A_long from, A_long last,
                                                const InputRow<Pixel>& row, Pixel* outRow,
                                                Paint paint) {
    const std::int64_t end = std::int64_t{last} + 1;
    const std::int64_t inFrom = std::clamp<std::int64_t>(row.begin, from, end);
    const std::int64_t inEnd = std::clamp<std::int64_t>(row.end, inFrom, end);
    if (from < inFrom) PaintTransparent(from, inFrom, outRow, paint);
    const Pixel* const inputs = row.base;
    const std::int64_t offset = row.offset;
    if constexpr (Paint::kPaintsRuns) {
        if (inFrom < inEnd) paint.PaintRun(inputs, offset, inFrom, inEnd, outRow);
    } else {
        for (std::int64_t k = inFrom; k < inEnd; ++k) {
            const Pixel input = inputs[k - offset];
            paint(k, input, outRow + k);
        }
    }
    if (inEnd < end) PaintTransparent(inEnd, end, outRow, paint);
}

// The ways ShadeInStretch shades a pixel, one per plan's choice, with what
// each reads from the plan taken once per stretch. Each shades one pixel at
// a time; one with kPaintsRuns shades the pixels inside the input row itself
// (PaintRun).
struct ByAlphaPaint {
    static constexpr bool kPaintsRuns = true;
    const PF_Pixel* whole;
    [[gnu::always_inline]] void operator()(std::int64_t, const PF_Pixel& input,
                                           PF_Pixel* out) const {
        *out = whole[input.alpha];
    }
    // Pixels from to end - 1, pixel k reading inputs[k - offset]: two pixels
    // a step, each copied as one word (copied as a struct, gcc merged the two
    // pixels into one store built byte by byte).
    void PaintRun(const PF_Pixel* inputs, std::int64_t offset, std::int64_t from,
                  std::int64_t end, PF_Pixel* outRow) const {
        static_assert(sizeof(PF_Pixel) == sizeof(std::uint32_t), "an 8-bit pixel is one word");
        std::int64_t k = from;
#if defined(__SSE2__)
        // Most stretches lie over a layer of one alpha: four pixels a step
        // while their alphas are the last four's, one load, one comparison
        // and one store.
        static_assert(offsetof(PF_Pixel, alpha) == 0, "alpha in each word's low byte");
        const __m128i alphaByte = _mm_set1_epi32(0xFF);
        __m128i current = _mm_set1_epi32(-1);  // no alpha yet
        __m128i shaded = _mm_setzero_si128();
        for (; k + 3 < end; k += 4) {
            const __m128i alphas = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs + (k - offset))),
                alphaByte);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, current)) != 0xFFFF) {
                const std::int32_t alpha = _mm_cvtsi128_si32(alphas);
                current = _mm_shuffle_epi32(alphas, 0);
                std::uint32_t word;
                std::memcpy(&word, whole + alpha, sizeof word);
                shaded = _mm_set1_epi32(static_cast<std::int32_t>(word));
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, current)) != 0xFFFF) {
                    for (std::int64_t j = k; j < k + 4; ++j) {
                        outRow[j] = whole[inputs[j - offset].alpha];
                    }
                    continue;
                }
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(outRow + k), shaded);
        }
#endif
        for (; k + 1 < end; k += 2) {
            std::uint32_t first;
            std::uint32_t second;
            std::memcpy(&first, whole + inputs[k - offset].alpha, sizeof first);
            std::memcpy(&second, whole + inputs[k + 1 - offset].alpha, sizeof second);
            std::memcpy(outRow + k, &first, sizeof first);
            std::memcpy(outRow + k + 1, &second, sizeof second);
        }
        if (k < end) outRow[k] = whole[inputs[k - offset].alpha];
    }
};

struct FacePaint {
    static constexpr bool kPaintsRuns = false;
    const FlatBytes* face;
    [[gnu::always_inline]] void operator()(std::int64_t, const PF_Pixel& input,
                                           PF_Pixel* out) const {
        WriteFaceBytes(*face, &input, out);
    }
};

struct DitherPaint {
    static constexpr bool kPaintsRuns = false;
    const FlatBytes* face;
    const FlatBytes* hidden;
    std::uint32_t cut;
    const RenderSettings* settings;
    A_long y;
    [[gnu::always_inline]] void operator()(std::int64_t x, const PF_Pixel& input,
                                           PF_Pixel* out) const {
        const bool shows = DitherValue(static_cast<A_long>(x), y, *settings) < cut;
        WriteFaceBytes(shows ? *face : *hidden, &input, out);
    }
};

// A flat pixel under "None" is a function of its input alpha alone, and the
// pixels of a stretch mostly share one (an opaque layer): each remembers the
// last alpha it shaded and the pixel that came of it, and an input with the
// same alpha, bit for bit, gets the same pixel.
template <typename Pixel>
struct NonePaint {
    static constexpr bool kPaintsRuns = true;
    // A pixel's alpha as bits: equal bits, equal alpha (a float NaN too).
    using AlphaBits = std::conditional_t<sizeof(Pixel::alpha) == 4, std::uint32_t,
                                         std::conditional_t<sizeof(Pixel::alpha) == 2,
                                                            std::uint16_t, std::uint8_t>>;
    static AlphaBits BitsOf(const Pixel& pixel) {
        AlphaBits bits;
        std::memcpy(&bits, &pixel.alpha, sizeof bits);
        return bits;
    }

    FlatNone none;
    AlphaBits lastAlpha{};
    Pixel last{};
    bool any = false;
    [[gnu::always_inline]] void operator()(std::int64_t, const Pixel& input, Pixel* out) {
        if (!any || BitsOf(input) != lastAlpha) {
            WriteNoneFlat(none, &input, &last);
            lastAlpha = BitsOf(input);
            any = true;
        }
        *out = last;
    }

    // Pixels from to end - 1, pixel k reading inputs[k - offset]: each run of
    // inputs with one alpha stored from registers, two pixels a step.
    void PaintRun(const Pixel* inputs, std::int64_t offset, std::int64_t from, std::int64_t end,
                  Pixel* outRow) {
        const Pixel* const in = inputs + (from - offset);
        Pixel* const out = outRow + from;
        const std::int64_t count = end - from;
        std::int64_t k = 0;
        while (k < count) {
            Pixel shaded;
            WriteNoneFlat(none, in + k, &shaded);
            const AlphaBits alpha = BitsOf(in[k]);
            out[k++] = shaded;
            for (; k + 1 < count && BitsOf(in[k]) == alpha && BitsOf(in[k + 1]) == alpha;
                 k += 2) {
                out[k] = shaded;
                out[k + 1] = shaded;
            }
            if (k < count && BitsOf(in[k]) == alpha) out[k++] = shaded;
        }
    }
};

template <typename Pixel, std::uint32_t kOp>
struct WholeColorPaint {
    static constexpr bool kPaintsRuns = false;
    BlendSource source;
    double amount;
    [[gnu::always_inline]] void operator()(std::int64_t, const Pixel& input, Pixel* out) const {
        WriteWholeColorFlat<Pixel, kOp>(source, amount, &input, out);
    }
};

template <typename Pixel>
struct ChainPaint {
    static constexpr bool kPaintsRuns = false;
    const IterateContext* context;
    std::int32_t color;
    A_long y;
    void operator()(std::int64_t x, const Pixel& input, Pixel* out) const {
        ShadeInStretchFully(*context, color, static_cast<A_long>(x), y, &input, out);
    }
};

#if defined(VEXA_LUM_PAIRS)
// Two neighbouring pixels each shaded alone: for a pair with a transparent
// pixel or one the pair declines. Out of line, so that the pair's loop keeps
// nothing of the pixels alive for it.
template <typename Pixel, std::uint32_t kOp>
[[gnu::noinline]] void PaintTwoAlone(const WholeColorPaint<Pixel, kOp>& paint, std::int64_t k,
                                     const Pixel* in, Pixel* out) {
    paint(k, in[0], out);
    paint(k + 1, in[1], out + 1);
}

// The whole-colour blends at 8 and 16 bits, two pixels at a time: the blend
// for both in one go wherever both are opaque enough to show, and at 8 bits
// both stored at once; each pixel alone otherwise, or where the pair
// declines. The same operations on each pixel as WriteWholeColorFlat; a
// whole amount (kWhole) skips the mix as it does there.
template <typename Pixel, std::uint32_t kOp, bool kWhole>
void PaintWholeColorPairs(const WholeColorPaint<Pixel, kOp>& paint, std::int64_t from,
                          std::int64_t end, const InputRow<Pixel>& row, Pixel* outRow) {
    const Pixel* const inputs = row.base;
    const std::int64_t offset = row.offset;
    const BlendSource& source = paint.source;
    const double amount = paint.amount;
    std::int64_t k = from;
    for (; k + 1 < end; k += 2) {
        const Pixel* const in = inputs + (k - offset);
        const Pixel p0 = in[0];
        const Pixel p1 = in[1];
        if (p0.alpha == 0 || p1.alpha == 0) {
            PaintTwoAlone(paint, k, in, outRow + k);
            continue;
        }
        const RgbPair backdrop{DoublePair{ChannelToDouble(p0.red), ChannelToDouble(p1.red)},
                               DoublePair{ChannelToDouble(p0.green), ChannelToDouble(p1.green)},
                               DoublePair{ChannelToDouble(p0.blue), ChannelToDouble(p1.blue)}};
        RgbPair c;
        if (!NonSeparableBlendedPair<kOp>(backdrop, source, &c)) {
            PaintTwoAlone(paint, k, in, outRow + k);
            continue;
        }
        if constexpr (!kWhole) {
            // MixPixel, lane by lane.
            const DoublePair t = Both(amount);
            const DoublePair keep = Both(1.0) - t;
            c.red = keep * backdrop.red + c.red * t;
            c.green = keep * backdrop.green + c.green * t;
            c.blue = keep * backdrop.blue + c.blue * t;
        }
        if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
            StorePixelPair(in, static_cast<__m128d>(c.red), static_cast<__m128d>(c.green),
                           static_cast<__m128d>(c.blue),
                           outRow + k);  // EveryByteRoundTrips: the alphas are copied
        } else {
            const DoublePair alpha{ChannelToDouble(p0.alpha), ChannelToDouble(p1.alpha)};
            StorePixelPair(static_cast<__m128d>(alpha), static_cast<__m128d>(c.red),
                           static_cast<__m128d>(c.green), static_cast<__m128d>(c.blue),
                           outRow + k);
        }
    }
    if (k < end) paint(k, inputs[k - offset], outRow + k);
}
#endif

// Out of line: a loop of its own for each blend op, its blend inlined.
template <typename Pixel, std::uint32_t kOp>
[[gnu::noinline]] void PaintWholeColor(const ShadePlan& plan, std::int32_t color, A_long from,
                                       A_long last, const InputRow<Pixel>& row, Pixel* outRow) {
    WholeColorPaint<Pixel, kOp> paint{plan.runSource[color], plan.runAmount[color]};
#if defined(VEXA_LUM_PAIRS)
    // Pairs only for colours without a NaN: integer backdrops, and a source
    // whose luminance is finite (which every channel of it then is).
    if constexpr (!std::is_same_v<Pixel, PF_PixelFloat>) {
        if (!std::isfinite(paint.source.lum)) return PaintStretch(from, last, row, outRow, paint);
        const std::int64_t end = std::int64_t{last} + 1;
        const std::int64_t inFrom = std::clamp<std::int64_t>(row.begin, from, end);
        const std::int64_t inEnd = std::clamp<std::int64_t>(row.end, inFrom, end);
        if (from < inFrom) PaintTransparent(from, inFrom, outRow, paint);
        if (inFrom < inEnd) {
            // At 8 and 16 bits a whole amount skips the mix (WriteWholeColorFlat).
            if (paint.amount == 1.0) {
                PaintWholeColorPairs<Pixel, kOp, true>(paint, inFrom, inEnd, row, outRow);
            } else {
                PaintWholeColorPairs<Pixel, kOp, false>(paint, inFrom, inEnd, row, outRow);
            }
        }
        if (inEnd < end) PaintTransparent(inEnd, end, outRow, paint);
        return;
    }
#endif
    PaintStretch(from, last, row, outRow, paint);
}

// Pixels from to last of row y, all inside one stretch of colour `color`,
// shaded straight into the output world as ShadeInStretch would shade each,
// each way of the plan's a loop of its own.
template <typename Pixel>
[[gnu::noinline]] void ShadeStretchAhead(const IterateContext& context, std::int32_t color,
                                         A_long from, A_long last, A_long y) {
    const ShadePlan& plan = *context.shadePlan;
    Pixel* outRow = reinterpret_cast<Pixel*>(context.ahead.dst + static_cast<std::ptrdiff_t>(y) *
                                                                     context.ahead.dstRowbytes);
    const InputRow<Pixel> row = InputRowOf<Pixel>(context, y);
    switch (plan.stretch) {
        case StretchShade::kByAlpha:
            if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
                return PaintStretch(from, last, row, outRow, ByAlphaPaint{plan.runWhole[color]});
            }
            break;
        case StretchShade::kFaces:
            if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
                return PaintStretch(from, last, row, outRow, FacePaint{plan.runFace[color]});
            }
            break;
        case StretchShade::kDither:
            if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
                return PaintStretch(from, last, row, outRow,
                                    DitherPaint{plan.runFace[color], &plan.hidden,
                                                plan.runCut[color], &context.settings, y});
            }
            break;
        case StretchShade::kNone:
            return PaintStretch(from, last, row, outRow, NonePaint<Pixel>{plan.none[color]});
        case StretchShade::kWholeColor:
            return WithWholeColorOp(context.settings.blendOp, [&](auto op) {
                PaintWholeColor<Pixel, decltype(op)::value>(plan, color, from, last, row, outRow);
            });
        case StretchShade::kChain:
            break;
    }
    PaintStretch(from, last, row, outRow, ChainPaint<Pixel>{&context, color, y});
}

// ShadeStretchAhead for a caller that has the row's input and output at
// hand: the commonest ways ("None", and at 8 bits the whole pixel by its
// alpha) inline, the others out of line.
template <typename Pixel>
[[gnu::always_inline]] inline void ShadeStretchInRow(const IterateContext& context,
                                                     std::int32_t color, A_long from, A_long last,
                                                     A_long y, const InputRow<Pixel>& row,
                                                     Pixel* outRow) {
    const ShadePlan& plan = *context.shadePlan;
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        if (plan.stretch == StretchShade::kByAlpha) {
            return PaintStretch(from, last, row, outRow, ByAlphaPaint{plan.runWhole[color]});
        }
    } else {
        if (plan.stretch == StretchShade::kNone) {
            return PaintStretch(from, last, row, outRow, NonePaint<Pixel>{plan.none[color]});
        }
    }
    ShadeStretchAhead<Pixel>(context, color, from, last, y);
}

// Whether the host passed the pixel at the output world's own address (and,
// with inputs from the iterate, the input at its source world's), so that
// the stretch up to `last` may be shaded in place at once.
template <typename Pixel>
bool MayShadeAhead(const IterateContext& context, A_long x, A_long y, const Pixel* in,
                   const Pixel* out, A_long last) {
    const RowAccess& ahead = context.ahead;
    if (ahead.dst == nullptr || x < 0) return false;
    const auto at = [x, y](const char* world, std::ptrdiff_t rowbytes) {
        return reinterpret_cast<std::uintptr_t>(world) +
               static_cast<std::uintptr_t>(static_cast<std::ptrdiff_t>(y) * rowbytes +
                                           static_cast<std::ptrdiff_t>(x) *
                                               static_cast<std::ptrdiff_t>(sizeof(Pixel)));
    };
    if (reinterpret_cast<std::uintptr_t>(out) != at(ahead.dst, ahead.dstRowbytes)) return false;
    if (context.source.fromWorld) return true;
    return y < ahead.srcHeight && last < ahead.srcWidth &&
           reinterpret_cast<std::uintptr_t>(in) == at(ahead.src, ahead.srcRowbytes);
}

// The search out of line: for Hex, whose cell the search describes in a way
// of its own, the row pass is shorter without it inlined.
template <std::int32_t kGeometry>
[[gnu::noinline]] bool FindFlatRunOutOfLine(const RenderSettings& s, const FlatRunSearch& search,
                                            LatticePoint point, std::int32_t x, std::int32_t y,
                                            std::int32_t lastAllowed, double slack, FlatRun* run) {
    return FindFlatRunOn<kGeometry>(s, search, point, x, y, lastAllowed, slack, run);
}

// After a flat pixel that no stretch covered: the stretch of flat pixels
// from it onward, kept for the row, and where the worlds allow, its pixels
// after this one shaded at once. Only called where the render keeps
// stretches, which it does only with a plan whose flat results depend on the
// cell's colour alone. `point` is the pixel's lattice point; `in` and `out`
// the pixels the host passed.
template <typename Pixel, std::int32_t kGeometry>
[[gnu::noinline]] void RememberFlatRun(const IterateContext& context, LatticePoint point, A_long x,
                                       A_long y, const Pixel* in, const Pixel* out) {
    const RowRuns& runs = context.runs;
    if (static_cast<std::uint32_t>(y) >= runs.rowCount) return;
    FlatRun run;
    const FlatRunSearch& search = context.shadePlan->runSearch;
    if (!FindFlatRunOutOfLine<kGeometry>(context.settings, search, point, x, y, runs.lastColumn,
                                         RowSlack(context.settings, search, x, y, runs.lastColumn),
                                         &run)) {
        return;
    }
    std::int32_t first = run.first;
    bool ahead = false;
    if (MayShadeAhead(context, x, y, in, out, run.last)) {
        // This pixel is shaded; the stretch starts here or with the next.
        first = run.first > x ? run.first : x + 1;
        ShadeStretchAhead<Pixel>(context, run.color, first, run.last, y);
        ahead = true;
    }
    const std::uint64_t length = static_cast<std::uint64_t>(run.last) - first + 1;
    const std::uint64_t record =
        ahead ? ShadedAheadRecord(first, length) : StretchRecord(first, length, run.color);
    runs.rows[static_cast<std::uint32_t>(y)].store(record, std::memory_order_relaxed);
}

// One pixel on one lattice: ShadePixel's chain stage by stage, so that a flat
// pixel can take its fill, or at 8-bit its whole result, from the plan. A
// copy per lattice, each with its lattice inlined and no dispatch inside;
// out of line, so that the geometry switch below is a jump and each copy
// keeps only the registers its common path needs. A flat pixel that starts a
// row's stretch looks for the rest of it.
// kGeometry names the lattice Locate draws: a value rather than a comparison
// of function addresses, which gcc does not take as a constant expression
// under -fsanitize=undefined.
template <typename Pixel, CellHit (*Locate)(const RenderSettings&, LatticePoint),
          std::int32_t kGeometry>
[[gnu::noinline]] PF_Err ShadeOn(const IterateContext& context, A_long x, A_long y, const Pixel* in,
                                 Pixel* out) {
    const RenderSettings& settings = context.settings;
    const Pixel* input = InputPixel(context.source, x, y, in);
    const ShadePlan* plan = context.shadePlan;
    const LatticePoint point = ToLattice(settings, x, y);
    if constexpr (kGeometry == kHex) {
        // Where the render keeps stretches, the pixels deep inside a hexagon
        // that reach this far are the few that start one, and most of the
        // others lie near a side, where the interior test cannot answer:
        // LocateHex alone is cheaper then.
        std::int32_t color = 0;
        if (plan != nullptr && plan->hexInterior && context.runs.rowCount == 0 &&
            HexInteriorColor(settings, point, plan->flatFrom, &color)) {
            // Flat, and its result is the same whatever the neighbour.
            ShadeFlat(context, color, x, y, input, out);
            return PF_Err_NONE;
        }
    }
    const CellHit hit = Locate(settings, point);
    ShadeFlatOrFully<Pixel, kGeometry>(context, hit, x, y, input, out);
    if (context.runs.rowCount != 0 && hit.edgeDist >= plan->flatFrom) {
        RememberFlatRun<Pixel, kGeometry>(context, point, x, y, in, out);
    }
    return PF_Err_NONE;
}

// How far apart Hex's failing searches along a row may be spaced at most.
constexpr std::int64_t kMaxSearchSpacing = 64;

// The whole of row y from pixel `from` on, shaded straight into the output
// world at the first call for the row: each pixel located and shaded as
// ShadeOn would, each stretch of flat pixels found on the way shaded ahead
// in its own loop. The host's later calls for the row then find its record
// and return. One loop instead of a call per pixel near the edges, with
// what the row shares (its input and output, its plan) read once.
template <typename Pixel, CellHit (*Locate)(const RenderSettings&, LatticePoint),
          std::int32_t kGeometry>
[[gnu::noinline]] void ShadeRowAhead(const IterateContext& context, A_long from, A_long y) {
    const RenderSettings& settings = context.settings;
    const ShadePlan& plan = *context.shadePlan;
    const A_long last = context.runs.lastColumn;
    Pixel* outRow = reinterpret_cast<Pixel*>(context.ahead.dst + static_cast<std::ptrdiff_t>(y) *
                                                                     context.ahead.dstRowbytes);
    const InputRow<Pixel> row = InputRowOf<Pixel>(context, y);
    // What ShadeFlatOrFully does with a pixel near an edge under "None",
    // inlined here.
    const bool noneNearEdge = settings.compositeClass == kCompositeNone;
    const LatticeRow latticeRow = ToLatticeRow(settings, y);
    const double searchSlack = RowSlack(settings, plan.runSearch, from, y, last);
    // Hex only: the skewed cell whose centres the last pixel located was
    // measured against, once there is one.
    HexCorners corners;
    bool haveCorners = false;
    // Where a stretch may start: not where a search has just found none.
    // For Hex, searches that keep failing with no edge pixel between them
    // (a row running along a side right at the threshold, where each pixel's
    // own chain finds it flat and the search, asking for a little more room,
    // cannot vouch for it) are spaced out twice as far each time, until the
    // row meets an edge.
    std::int64_t searchFrom = from;
    std::int64_t searchSpacing = 2;
    // Mostly the input covers the whole row: then no pixel needs its test.
    const bool inputCoversRow = row.begin <= from && last < row.end;
    A_long x = from;
    while (x <= last) {
        const std::int64_t at = x;
        const Pixel* input = inputCoversRow || (at >= row.begin && at < row.end)
                                 ? row.base + (at - row.offset)
                                 : nullptr;
        const LatticePoint point = ToLattice(settings, latticeRow, x);
        CellHit hit;
        if constexpr (kGeometry == kHex) {
            // The pixels of one crossing of an edge mostly share a skewed
            // cell, and so its centres and their bisectors.
            const SkewedCell cell = ToSkewedCell(point);
            if (!haveCorners || !HexCornersOf(corners, cell)) {
                MakeHexCorners(settings, cell, &corners);
                haveCorners = true;
            }
            hit = LocateHexAmong(corners, point);
        } else {
            hit = Locate(settings, point);
        }
        if (hit.edgeDist >= plan.flatFrom) {
            FlatRun run;
            bool found = false;
            if (x >= searchFrom) {
                if constexpr (kGeometry == kHex) {
                    found = FindFlatRunOutOfLine<kGeometry>(settings, plan.runSearch, point, x, y,
                                                            last, searchSlack, &run);
                } else {
                    found = FindFlatRunOn<kGeometry>(settings, plan.runSearch, point, x, y, last,
                                                     searchSlack, &run);
                }
            }
            if (found) {
                // The stretch starts with this pixel or with the next; a
                // pixel of it is shaded as the chain shades it.
                if (run.first > x) {
                    ShadeFlatOrFully<Pixel, kGeometry>(context, hit, x, y, input, outRow + x);
                }
                ShadeStretchInRow<Pixel>(context, run.color, run.first, run.last, y, row, outRow);
                x = run.last + 1;
                continue;
            }
            // A search that finds nothing has tried the next pixel as a
            // start too.
            if (x >= searchFrom) {
                searchFrom = std::int64_t{x} + searchSpacing;
                if constexpr (kGeometry == kHex) {
                    searchSpacing = std::min<std::int64_t>(searchSpacing * 2, kMaxSearchSpacing);
                }
            }
        } else {
            if constexpr (kGeometry == kHex) searchSpacing = 2;
            if (noneNearEdge) {
                ShadeNoneNearEdgeOn<Pixel, kGeometry>(context, hit, x, y, input, outRow + x);
                ++x;
                continue;
            }
        }
        ShadeFlatOrFully<Pixel, kGeometry>(context, hit, x, y, input, outRow + x);
        ++x;
    }
    // A row wider than a record holds leaves its last pixels to their calls.
    const std::uint64_t length = std::min<std::uint64_t>(last - from, kRunLengthMask);
    context.runs.rows[static_cast<std::uint32_t>(y)].store(ShadedAheadRecord(from + 1, length),
                                                           std::memory_order_relaxed);
}

template <typename Pixel>
void ShadeRowAheadOn(const IterateContext& context, A_long from, A_long y) {
    switch (context.settings.geometry) {
        case kDiamond:
            return ShadeRowAhead<Pixel, LocateDiamond, kDiamond>(context, from, y);
        case kTriangle:
            return ShadeRowAhead<Pixel, LocateTriangle, kTriangle>(context, from, y);
        case kHex:
            return ShadeRowAhead<Pixel, LocateHex, kHex>(context, from, y);
        default:
            return ShadeRowAhead<Pixel, LocateSquare, kSquare>(context, from, y);
    }
}

// Every pixel but those of a stretch shaded ahead. Inside the stretch found
// last on this row: flat, of the stretch's colour. As unsigned values,
// positions before the first row or pixel are beyond the last, so one
// comparison tests both ends.
template <typename Pixel>
[[gnu::noinline]] PF_Err ShadeNotAhead(const IterateContext& context, A_long x, A_long y,
                                       const Pixel* in, Pixel* out) {
    const RowRuns& runs = context.runs;
    if (static_cast<std::uint32_t>(y) < runs.rowCount) {
        const std::uint64_t record =
            runs.rows[static_cast<std::uint32_t>(y)].load(std::memory_order_relaxed);
        const std::uint32_t offset = OffsetInRecord(x, record);
        if (!IsShadedAhead(record) && offset < ((record >> kRunLengthShift) & kRunLengthMask)) {
            const auto color = static_cast<std::int32_t>((record >> kRunColorShift) & 3);
            ShadeInStretch(context, color, x, y, in, out);
            return PF_Err_NONE;
        }
        // The row's first call: the rest of the row at once, where the
        // worlds allow. Only then, so that a host passing a row's pixels in
        // another order shades each of them once more at most.
        if (record == 0 && MayShadeAhead(context, x, y, in, out, runs.lastColumn)) {
            ShadeRowAheadOn<Pixel>(context, x, y);
            return PF_Err_NONE;
        }
    }
    // The same choice as LocateCell: a geometry value outside the known ones
    // draws the square lattice. The same branch every pixel of a render.
    switch (context.settings.geometry) {
        case kDiamond:
            return ShadeOn<Pixel, LocateDiamond, kDiamond>(context, x, y, in, out);
        case kTriangle:
            return ShadeOn<Pixel, LocateTriangle, kTriangle>(context, x, y, in, out);
        case kHex:
            return ShadeOn<Pixel, LocateHex, kHex>(context, x, y, in, out);
        default:
            return ShadeOn<Pixel, LocateSquare, kSquare>(context, x, y, in, out);
    }
}

// Most pixels lie in a stretch shaded ahead: they cost one comparison and
// return; everything else is out of line.
template <typename Pixel>
PF_Err ShadeOnePixel(void* refcon, A_long x, A_long y, const Pixel* in, Pixel* out) {
    if (refcon == nullptr) {
        return PF_Err_NONE;
    }
    const IterateContext& context = *static_cast<const IterateContext*>(refcon);
    if (static_cast<std::uint32_t>(y) < context.runs.rowCount) {
        const std::uint64_t record =
            context.runs.rows[static_cast<std::uint32_t>(y)].load(std::memory_order_relaxed);
        // As unsigned values, pixels before the first are beyond the last;
        // the signed high word is negative for a stretch not shaded ahead.
        const std::int64_t offset = OffsetInRecord(x, record);
        if (offset < static_cast<std::int64_t>(record) >> kRunLengthShift) [[likely]] {
            return PF_Err_NONE;
        }
    }
    return ShadeNotAhead(context, x, y, in, out);
}

}  // namespace

PF_Err PixelAdapter8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
    return ShadeOnePixel(refcon, x, y, in, out);
}

PF_Err PixelAdapter16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
    return ShadeOnePixel(refcon, x, y, in, out);
}

PF_Err PixelAdapterFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out) {
    return ShadeOnePixel(refcon, x, y, in, out);
}

}  // namespace vexa::plugin
