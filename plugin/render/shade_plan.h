// What a render works out once, before its iterate, so that most pixels skip
// most of the per-pixel chain. Every entry is the chain's own result for the
// inputs it stands for, computed by the same kernels, so a pixel shaded
// through the plan is bit for bit the pixel the whole chain would give.
//
// - Flat fills: away from the edges the fill sample depends on the two
//   colour indices alone (shading/flat_fill.h), so it is taken from a table
//   of nine.
// - Hex: deep inside a hexagon only its colour matters, which a cheaper
//   test than the full lattice can tell for certain.
// - 8-bit flat pixels: when the composite works channel by channel (or
//   picks between two such results by the dither hash), each output channel
//   of a flat pixel is a function of one input byte, so the whole pixel is
//   four table lookups; under "None" the colour is the fill's, so it is one
//   lookup by the input alpha.
// - Stretches: the pixels of a row deep inside one cell (shading/flat_run.h)
//   know their cell's colour without the lattice; how they are shaded is
//   chosen here once for the render, with what that way needs by colour.
#pragma once

#include <cstdint>

#include "compositing/blend_pixel.h"
#include "compositing/color.h"
#include "entry/host_api.h"
#include "settings/render_settings.h"
#include "shading/fill_sample.h"
#include "shading/flat_run.h"

namespace vexa::plugin {

constexpr int kByteValues = 256;

// What an 8-bit flat pixel becomes, channel by channel, indexed by the
// input byte (a transparent input outside the source world reads as four
// zero bytes, which convert to the same zero doubles).
struct FlatBytes {
    std::uint8_t color[3][kByteValues];  // output red, green, blue
    std::uint8_t alpha[kByteValues];
    // The shaded alpha is not above 0: the whole output pixel is zero.
    std::uint8_t clear[kByteValues];
    // The output colour does not depend on the input ("None"): then the
    // whole output pixel, by the input alpha, as the pixel's four bytes.
    bool byAlphaAlone;
    PF_Pixel whole[kByteValues];
};

// A fill colour as each depth stores it.
struct StoredColor {
    A_u_char color8[3];
    A_u_short color16[3];
    float colorFloat[3];
};

// A flat pixel's fill under "None", ready to store: the amount the input
// alpha is multiplied by, and the colour.
struct FlatNone {
    double amount;
    StoredColor color;
};

// How a pixel inside a row's stretch of flat pixels is shaded.
enum class StretchShade : std::uint8_t {
    kChain,       // from the flat fill sample on, as any flat pixel
    kByAlpha,     // 8-bit "None": one lookup by the input alpha
    kFaces,       // 8-bit, channel by channel: four lookups
    kDither,      // the same, the face picked by the dither hash
    kNone,        // "None" without the 8-bit tables: only the alpha is multiplied
    kWholeColor,  // Hue, Saturation, Color, Luminosity: the blend alone
};

enum class FlatBytesUse : std::uint8_t {
    kNone,    // 8-bit flat pixels convert and composite in doubles
    kFaces,   // face[primary][neighbour]
    kDither,  // face[primary][neighbour] below ditherCut[primary][neighbour], else hidden
};

struct ShadePlan {
    // A pixel whose CellHit has edgeDist >= flatFrom has the flat fill.
    double flatFrom;
    FillSample flat[kFillCount][kFillCount];  // by primary, neighbour

    // Hex: a flat pixel's result does not depend on the colour across its
    // nearest side, so the cheaper interior test (shading/hex_interior.h)
    // may stand in for LocateHex deep inside a hexagon.
    bool hexInterior;

    FlatBytesUse bytes;
    FlatBytes face[kFillCount][kFillCount];  // by primary, neighbour
    FlatBytes hidden;                        // dither: where the fill does not show
    std::uint32_t ditherCut[kFillCount][kFillCount];

    // How the render finds stretches of flat pixels along a row.
    FlatRunSearch runSearch;
    // A pixel inside a row's stretch of flat pixels knows only its cell's
    // colour; its neighbour is the other colour of a two-colour lattice (a
    // Hex stretch ignores it). How it is shaded, chosen once per render:
    StretchShade stretch;
    // kByAlpha: the whole output pixel by the input alpha, by colour.
    const PF_Pixel* runWhole[kFillCount];
    // kFaces, kDither: the face and dither cut, by colour.
    const FlatBytes* runFace[kFillCount];
    std::uint32_t runCut[kFillCount];
    // kNone: the fill's colour at each depth and its amount, by colour.
    FlatNone none[kFillCount];
    // Under "None", a pixel near an edge where antialiasing takes nothing
    // from the neighbour has the flat fill's colour: stored, by primary and
    // neighbour.
    StoredColor nearEdge[kFillCount][kFillCount];
    // Under "None" with antialiasing, a gap of at least a pixel each side of
    // an edge and every fill's opacity in 0..1, the weights of a pixel near
    // an edge need not be worked out: within half a pixel of the edge the
    // gap covers it whole, whatever antialiasing weighs, and beyond that
    // antialiasing takes nothing from the neighbour, so the coverage is the
    // gap's ramp times the pixel's own fill's opacity.
    bool gapRampOnly;
    // kWholeColor: the fill's colour as the blend takes it, and its amount,
    // by colour.
    BlendSource runSource[kFillCount];
    double runAmount[kFillCount];
    // kWholeColor: each flat fill's colour as the blend takes it, by
    // primary and neighbour, for the flat pixels outside stretches and the
    // edge pixels whose colour is the flat fill's.
    BlendSource flatSource[kFillCount][kFillCount];
    // kWholeColor: every fill's colour and opacity lies in 0..1, so the fill
    // colour of every pixel does too, and the blend of it with an integer
    // pixel is finite. A pixel the fill does not cover at all (amount 0)
    // then keeps the layer's colour: (1 - 0) * backdrop + blended * 0.
    bool uncoveredKeepsLayer;
};

// Fills `plan` for `settings` (which must not change until the iterate has
// returned). The 8-bit tables are made only for an 8-bit render of at least
// `pixels` worth the cost.
void PrepareShadePlan(const RenderSettings& settings, bool eightBit, std::int64_t pixels,
                      ShadePlan* plan);

}  // namespace vexa::plugin
