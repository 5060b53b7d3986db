#include "render/pixel_adapters.h"

#include <cstddef>
#include <cstdint>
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

// The chain from the CellHit on, for every pixel the 8-bit tables do not
// cover: all pixels at 16-bit and float, and the edges (and the
// non-separable blend modes) at 8-bit.
template <typename Pixel>
void ShadeFromHit(const IterateContext& context, const CellHit& hit, A_long x, A_long y,
                  const Pixel* input, Pixel* out) {
    const RenderSettings& settings = context.settings;
    const ShadePlan* plan = context.shadePlan;
    const bool flat = plan != nullptr && hit.edgeDist >= plan->flatFrom;
    const FillSample fill =
        flat ? plan->flat[hit.primary][hit.neighbour] : ComputeFillSample(settings, hit);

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
    const Rgba shaded = CompositeFill(fill, red, green, blue, alpha, x, y, settings);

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

// Where the 8-bit tables serve the flat pixels, the rest of the chain is the
// rare path, kept out of line so that the common one stays short.
[[gnu::noinline]] void ShadeFromHitOutOfLine(const IterateContext& context, CellHit hit, A_long x,
                                             A_long y, const PF_Pixel* input, PF_Pixel* out) {
    ShadeFromHit(context, hit, x, y, input, out);
}

// A pixel whose CellHit is known: at 8-bit a flat pixel is four table
// lookups, every other pixel takes the rest of the chain.
template <typename Pixel>
[[gnu::always_inline]] inline void ShadeFlatOrFully(const IterateContext& context,
                                                    const CellHit& hit, A_long x, A_long y,
                                                    const Pixel* input, Pixel* out) {
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
        const ShadePlan* plan = context.shadePlan;
        if (plan != nullptr && plan->bytes != FlatBytesUse::kNone) {
            if (hit.edgeDist >= plan->flatFrom) {
                WriteFlatBytes(*plan, context.settings, hit, x, y, input, out);
            } else {
                ShadeFromHitOutOfLine(context, hit, x, y, input, out);
            }
            return;
        }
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

// A flat pixel under a blend that works on the whole colour: CompositeFill's
// blend and the adapter's store, the fill's colour and amount taken from the
// plan; the layer's alpha passes. A copy per blend op, with the blend
// inlined; out of line, for the registers the blend needs.
template <typename Pixel, std::uint32_t kOp>
[[gnu::noinline]] void ShadeWholeColorInStretch(const IterateContext& context, std::int32_t color,
                                                const Pixel* input, Pixel* out) {
    const ShadePlan& plan = *context.shadePlan;
    const Pixel pixel = input != nullptr ? *input : Pixel{};
    const double alpha = ChannelToDouble(pixel.alpha);
    if (!(alpha > 0.0)) {
        *out = Pixel{};
        return;
    }
    const Rgb backdrop{ChannelToDouble(pixel.red), ChannelToDouble(pixel.green),
                       ChannelToDouble(pixel.blue)};
    const Rgb c =
        BlendNonSeparable<kOp>(backdrop, plan.runSource[color], plan.runAmount[color]);
    StoreChannel(alpha, &out->alpha);
    StoreChannel(c.red, &out->red);
    StoreChannel(c.green, &out->green);
    StoreChannel(c.blue, &out->blue);
}

template <typename Pixel>
void ShadeWholeColorInStretch(const IterateContext& context, std::int32_t color,
                              const Pixel* input, Pixel* out) {
    switch (context.settings.blendOp) {
        case kBlendHue:
            return ShadeWholeColorInStretch<Pixel, kBlendHue>(context, color, input, out);
        case kBlendSaturation:
            return ShadeWholeColorInStretch<Pixel, kBlendSaturation>(context, color, input, out);
        case kBlendColor:
            return ShadeWholeColorInStretch<Pixel, kBlendColor>(context, color, input, out);
        default:
            return ShadeWholeColorInStretch<Pixel, kBlendLuminosity>(context, color, input, out);
    }
}

// A pixel inside a row's stretch: flat, in a cell of colour `color`, shaded
// as the plan chose for the render.
template <typename Pixel>
[[gnu::always_inline]] inline void ShadeInStretch(const IterateContext& context,
                                                  std::int32_t color, A_long x, A_long y,
                                                  const Pixel* in, Pixel* out) {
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
        case StretchShade::kNone: {
            // CompositeFill and the adapter's store, with the fill's colour
            // stored once for the render.
            const FlatNone& none = plan.none[color];
            const double alpha =
                none.amount * (input != nullptr ? ChannelToDouble(input->alpha) : 0.0);
            if (!(alpha > 0.0)) {
                *out = Pixel{};
                return;
            }
            StoreChannel(alpha, &out->alpha);
            if constexpr (std::is_same_v<Pixel, PF_Pixel>) {
                out->red = none.color8[0], out->green = none.color8[1], out->blue = none.color8[2];
            } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
                out->red = none.color16[0], out->green = none.color16[1];
                out->blue = none.color16[2];
            } else {
                out->red = none.colorFloat[0], out->green = none.colorFloat[1];
                out->blue = none.colorFloat[2];
            }
            return;
        }
        case StretchShade::kWholeColor:
            ShadeWholeColorInStretch(context, color, input, out);
            return;
        case StretchShade::kChain:
            break;
    }
    ShadeInStretchFully(context, color, x, y, input, out);
}

// After a flat pixel that no stretch covered: the stretch of flat pixels
// from it onward, kept for the row. Only called where the render keeps
// stretches, which it does only with a plan whose flat results depend on the
// cell's colour alone. `point` is the pixel's lattice point.
template <std::int32_t kGeometry>
[[gnu::noinline]] void RememberFlatRun(const IterateContext& context, LatticePoint point,
                                       A_long x, A_long y) {
    const RowRuns& runs = context.runs;
    if (static_cast<std::uint32_t>(y) >= runs.rowCount) return;
    FlatRun run;
    if (!FindFlatRunOn<kGeometry>(context.settings, context.shadePlan->runSearch, point, x, y,
                                  runs.lastColumn, &run)) {
        return;
    }
    const std::uint64_t length = static_cast<std::uint64_t>(run.last) - run.first + 1;
    const std::uint64_t record = static_cast<std::uint32_t>(run.first) |
                                 (length << kRunLengthShift) |
                                 (static_cast<std::uint64_t>(run.color) << kRunColorShift);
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
[[gnu::noinline]] PF_Err ShadeOn(const IterateContext& context, A_long x, A_long y,
                                 const Pixel* in, Pixel* out) {
    const RenderSettings& settings = context.settings;
    const Pixel* input = InputPixel(context.source, x, y, in);
    const ShadePlan* plan = context.shadePlan;
    const LatticePoint point = ToLattice(settings, x, y);
    if constexpr (kGeometry == kHex) {
        std::int32_t color = 0;
        if (plan != nullptr && plan->hexInterior &&
            HexInteriorColor(settings, point, plan->flatFrom, &color)) {
            // Flat, and its result is the same whatever the neighbour.
            ShadeFlat(context, color, x, y, input, out);
            if (context.runs.rowCount != 0) RememberFlatRun<kGeometry>(context, point, x, y);
            return PF_Err_NONE;
        }
    }
    const CellHit hit = Locate(settings, point);
    ShadeFlatOrFully(context, hit, x, y, input, out);
    if (context.runs.rowCount != 0 && hit.edgeDist >= plan->flatFrom) {
        RememberFlatRun<kGeometry>(context, point, x, y);
    }
    return PF_Err_NONE;
}

template <typename Pixel>
PF_Err ShadeOnePixel(void* refcon, A_long x, A_long y, const Pixel* in, Pixel* out) {
    if (refcon == nullptr) {
        return PF_Err_NONE;
    }
    const IterateContext& context = *static_cast<const IterateContext*>(refcon);
    // Inside the stretch found last on this row: flat, of the stretch's
    // colour. As unsigned values, positions before the first row or pixel
    // are beyond the last, so one comparison tests both ends.
    const RowRuns& runs = context.runs;
    if (static_cast<std::uint32_t>(y) < runs.rowCount) {
        const std::uint64_t record =
            runs.rows[static_cast<std::uint32_t>(y)].load(std::memory_order_relaxed);
        const auto length = static_cast<std::uint32_t>((record >> kRunLengthShift) & kRunLengthMask);
        if (static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(record) < length) {
            const auto color = static_cast<std::int32_t>(record >> kRunColorShift);
            ShadeInStretch(context, color, x, y, in, out);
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

}  // namespace

PF_Err PixelAdapter8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
    return ShadeOnePixel(refcon, x, y, in, out);
}

PF_Err PixelAdapter16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
    return ShadeOnePixel(refcon, x, y, in, out);
}

PF_Err PixelAdapterFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                         PF_PixelFloat* out) {
    return ShadeOnePixel(refcon, x, y, in, out);
}

}  // namespace vexa::plugin
