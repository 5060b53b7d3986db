#include "render/shade_plan.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "compositing/composite.h"
#include "compositing/dither.h"
#include "render/pixel_conversions.h"
#include "shading/flat_fill.h"

namespace vexa::plugin {

namespace {

// Making the 8-bit tables composites about ten thousand pixels' worth; a
// render of fewer pixels than this is faster without them.
constexpr std::int64_t kFlatBytesWorthPixels = 64 * 1024;

// Records, for every input byte, what the adapter does with a shaded pixel
// whose four input channels all held that byte: `shade` gives the shaded
// pixel of doubles, and each channel is kept from the row of its own input.
template <typename Shade>
void FillFlatBytes(Shade shade, FlatBytes* bytes) {
    for (int i = 0; i < kByteValues; ++i) {
        const double value = ChannelToDouble(static_cast<A_u_char>(i));
        const Rgba shaded = shade(value);
        // As the adapter does: no alpha above 0, nothing of the pixel is kept.
        bytes->clear[i] = shaded.alpha > 0.0 ? 0 : 1;
        StoreChannel(shaded.alpha, &bytes->alpha[i]);
        StoreChannel(shaded.red, &bytes->color[0][i]);
        StoreChannel(shaded.green, &bytes->color[1][i]);
        StoreChannel(shaded.blue, &bytes->color[2][i]);
    }
    bytes->byAlphaAlone = true;
    for (int c = 0; c < 3; ++c) {
        for (int i = 1; i < kByteValues; ++i) {
            if (bytes->color[c][i] != bytes->color[c][0]) bytes->byAlphaAlone = false;
        }
    }
    for (int i = 0; i < kByteValues; ++i) {
        bytes->whole[i] = bytes->clear[i] != 0 ? PF_Pixel{}
                                               : PF_Pixel{bytes->alpha[i], bytes->color[0][0],
                                                          bytes->color[1][0], bytes->color[2][0]};
    }
}

void PrepareFlatBytes(const RenderSettings& settings, ShadePlan* plan) {
    const CompositeShape shape = ShapeOfComposite(settings);
    if (shape == CompositeShape::kWholeColor) {
        plan->bytes = FlatBytesUse::kNone;
        return;
    }
    for (int primary = 0; primary < kFillCount; ++primary) {
        for (int neighbour = 0; neighbour < kFillCount; ++neighbour) {
            const FillSample& fill = plan->flat[primary][neighbour];
            FlatBytes* face = &plan->face[primary][neighbour];
            if (shape == CompositeShape::kChannelwise) {
                // The position plays no part in a channelwise composite.
                FillFlatBytes(
                    [&](double v) { return CompositeFill(fill, v, v, v, v, 0, 0, settings); },
                    face);
            } else {
                const double f = fill.coverage * settings.opacity;
                plan->ditherCut[primary][neighbour] = DitherCut(f);
                FillFlatBytes(
                    [&](double v) { return DitherPixel(fill, v, v, v, v, true, settings.blendOp); },
                    face);
            }
        }
    }
    if (shape == CompositeShape::kDither) {
        // Where the fill does not show, the fill plays no part either.
        const FillSample& any = plan->flat[0][0];
        FillFlatBytes(
            [&](double v) { return DitherPixel(any, v, v, v, v, false, settings.blendOp); },
            &plan->hidden);
        plan->bytes = FlatBytesUse::kDither;
    } else {
        plan->bytes = FlatBytesUse::kFaces;
    }
}

// Whether every flat result of a cell depends on its own colour alone, never
// on the colour across its nearest side: bit for bit the same fill sample,
// and at 8-bit the same tables and dither cut, for every neighbour.
bool FlatIgnoresNeighbour(const ShadePlan& plan) {
    for (int primary = 0; primary < kFillCount; ++primary) {
        for (int neighbour = 1; neighbour < kFillCount; ++neighbour) {
            if (std::memcmp(&plan.flat[primary][0], &plan.flat[primary][neighbour],
                            sizeof(FillSample)) != 0) {
                return false;
            }
            if (plan.bytes == FlatBytesUse::kNone) continue;
            if (std::memcmp(&plan.face[primary][0], &plan.face[primary][neighbour],
                            sizeof(FlatBytes)) != 0) {
                return false;
            }
            if (plan.bytes == FlatBytesUse::kDither &&
                plan.ditherCut[primary][0] != plan.ditherCut[primary][neighbour]) {
                return false;
            }
        }
    }
    return true;
}

StoredColor StoredColorOf(const FillSample& fill) {
    StoredColor stored{};
    const double channels[3] = {fill.red, fill.green, fill.blue};
    for (int c = 0; c < 3; ++c) {
        StoreChannel(channels[c], &stored.color8[c]);
        StoreChannel(channels[c], &stored.color16[c]);
        StoreChannel(channels[c], &stored.colorFloat[c]);
    }
    return stored;
}

// Whether a value is a number from 0 to 1, as the controls give a fill's
// colour and opacity; damaged settings may hold anything.
bool InUnitRange(double v) { return v >= 0.0 && v <= 1.0; }

bool FillsInRange(const RenderSettings& settings) {
    for (const FillEntry& fill : settings.fills) {
        for (const double v : {fill.red, fill.green, fill.blue, fill.opacity}) {
            if (!InUnitRange(v)) return false;
        }
    }
    return true;
}

bool OpacitiesInRange(const RenderSettings& settings) {
    for (const FillEntry& fill : settings.fills) {
        if (!InUnitRange(fill.opacity)) return false;
    }
    return true;
}

}  // namespace

void PrepareShadePlan(const RenderSettings& settings, bool eightBit, std::int64_t pixels,
                      ShadePlan* plan) {
    plan->flatFrom = FlatFillFrom(settings);
    plan->runSearch = MakeFlatRunSearch(settings, plan->flatFrom);
    for (int primary = 0; primary < kFillCount; ++primary) {
        for (int neighbour = 0; neighbour < kFillCount; ++neighbour) {
            plan->flat[primary][neighbour] = FlatFillSample(settings, primary, neighbour);
            const FillSample& fill = plan->flat[primary][neighbour];
            plan->nearEdge[primary][neighbour] = StoredColorOf(fill);
            plan->flatSource[primary][neighbour] =
                MakeBlendSource(Rgb{fill.red, fill.green, fill.blue});
        }
    }
    plan->uncoveredKeepsLayer = FillsInRange(settings);
    plan->gapRampOnly = settings.compositeClass == kCompositeNone && settings.antialias != 0 &&
                        settings.halfGap >= 1.0 && std::isfinite(settings.halfGap) &&
                        OpacitiesInRange(settings);
    plan->bytes = FlatBytesUse::kNone;
    if (eightBit && pixels >= kFlatBytesWorthPixels) {
        PrepareFlatBytes(settings, plan);
    }
    bool byAlpha = plan->bytes == FlatBytesUse::kFaces;
    for (int color = 0; color < kFillCount; ++color) {
        const int neighbour = color == 0 ? 1 : 0;
        const FillSample& fill = plan->flat[color][neighbour];
        const bool tables = plan->bytes != FlatBytesUse::kNone;
        plan->runFace[color] = tables ? &plan->face[color][neighbour] : nullptr;
        plan->runCut[color] =
            plan->bytes == FlatBytesUse::kDither ? plan->ditherCut[color][neighbour] : 0;
        byAlpha = byAlpha && plan->face[color][neighbour].byAlphaAlone;
        plan->runWhole[color] = tables ? plan->face[color][neighbour].whole : nullptr;
        // What CompositeFill works with, by parts.
        const double amount = fill.coverage * settings.opacity;
        FlatNone& none = plan->none[color];
        none.amount = amount;
        none.color = plan->nearEdge[color][neighbour];
        plan->runSource[color] = plan->flatSource[color][neighbour];
        plan->runAmount[color] = amount;
    }
    if (plan->bytes == FlatBytesUse::kDither) {
        plan->stretch = StretchShade::kDither;
    } else if (plan->bytes == FlatBytesUse::kFaces) {
        plan->stretch = byAlpha ? StretchShade::kByAlpha : StretchShade::kFaces;
    } else if (ShapeOfComposite(settings) == CompositeShape::kWholeColor) {
        plan->stretch = StretchShade::kWholeColor;
    } else if (settings.compositeClass == kCompositeNone) {
        plan->stretch = StretchShade::kNone;
    } else {
        plan->stretch = StretchShade::kChain;
    }
    // The neighbour's weight in a flat fill is (1 - 1) * its opacity, zero
    // for every finite opacity, so this holds but for damaged settings.
    plan->hexInterior = settings.geometry == kHex &&
                        plan->flatFrom < std::numeric_limits<double>::infinity() &&
                        FlatIgnoresNeighbour(*plan);
}

}  // namespace vexa::plugin
