// The "Blend Mode" popup: every choice with its saved popup value and what it
// selects in the render settings. The popup's menu text and the decoding of
// its value both come from this one table; the blend modes' names come from
// the blend ops' own table (kBlendOps).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "settings/render_settings.h"

namespace vexa::plugin {

struct BlendModeChoice {
    std::int32_t value;  // the popup value saved in projects, 1-based
    const char* name;    // "(-" is a menu separator: shown, never chosen
    CompositeClass compositeClass;
    BlendOp blendOp;
};

inline constexpr char kMenuSeparator[] = "(-";

// The rows of the table below: an item that blends under its blend op's
// name (kBlendOps), and a separator.
constexpr BlendModeChoice BlendItem(std::int32_t value, BlendOp op) {
    return BlendModeChoice{value, BlendOpName(op), kCompositeBlend, op};
}
constexpr BlendModeChoice Separator(std::int32_t value) {
    return BlendModeChoice{value, kMenuSeparator, kCompositeBlend, kBlendNormal};
}

// Separators take a number like any item; choosing one is impossible, but a
// value that lands on one renders as "Normal".
inline constexpr BlendModeChoice kBlendModeChoices[] = {
    {1, "None", kCompositeNone, kBlendNormal},
    BlendItem(2, kBlendNormal),
    {3, "Stencil Alpha", kCompositeStencil, kBlendNormal},
    {4, "Silhouette Alpha", kCompositeSilhouette, kBlendNormal},
    Separator(5),
    BlendItem(6, kBlendAdd),
    BlendItem(7, kBlendNegativeAdd),
    BlendItem(8, kBlendMultiply),
    BlendItem(9, kBlendScreen),
    Separator(10),
    BlendItem(11, kBlendOverlay),
    BlendItem(12, kBlendSoftLight),
    BlendItem(13, kBlendHardLight),
    BlendItem(14, kBlendLinearLight),
    Separator(15),
    BlendItem(16, kBlendLighten),
    BlendItem(17, kBlendDarken),
    BlendItem(18, kBlendDifference),
    Separator(19),
    BlendItem(20, kBlendHue),
    BlendItem(21, kBlendSaturation),
    BlendItem(22, kBlendColor),
    BlendItem(23, kBlendLuminosity),
    Separator(24),
    BlendItem(25, kBlendDither),
    BlendItem(26, kBlendDitherOnly),
};

static_assert(std::size(kBlendModeChoices) == 26, "the popup has 26 numbered items");

// Named popup values the rest of the effect tests for.
enum BlendModeValue : std::int32_t {
    kBlendModeNone = 1,
    kBlendModeNormal = 2,
    kBlendModeDither = 25,
    kBlendModeDitherOnly = 26,
};

namespace blend_mode_detail {

constexpr bool ValuesAreConsecutive() {
    for (std::size_t i = 0; i < std::size(kBlendModeChoices); ++i) {
        if (kBlendModeChoices[i].value != static_cast<std::int32_t>(i + 1)) return false;
    }
    return true;
}

constexpr std::size_t Length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

// Names joined with '|', plus the terminating zero.
constexpr std::size_t ChoiceStringSize() {
    std::size_t size = 0;
    for (const auto& choice : kBlendModeChoices) size += Length(choice.name) + 1;
    return size;
}

constexpr std::array<char, ChoiceStringSize()> JoinChoices() {
    std::array<char, ChoiceStringSize()> text{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < std::size(kBlendModeChoices); ++i) {
        if (i > 0) text[k++] = '|';
        for (const char* c = kBlendModeChoices[i].name; *c != '\0'; ++c) text[k++] = *c;
    }
    text[k] = '\0';
    return text;
}

constexpr bool Is(std::int32_t value, const char* name) {
    const char* actual = kBlendModeChoices[value - 1].name;
    std::size_t i = 0;
    for (; actual[i] != '\0' && name[i] != '\0'; ++i) {
        if (actual[i] != name[i]) return false;
    }
    return actual[i] == name[i];
}

}  // namespace blend_mode_detail

static_assert(blend_mode_detail::ValuesAreConsecutive(),
              "row i of the table holds popup value i + 1");
static_assert(blend_mode_detail::Is(kBlendModeNone, "None") &&
                  blend_mode_detail::Is(kBlendModeNormal, "Normal") &&
                  blend_mode_detail::Is(kBlendModeDither, "Dither") &&
                  blend_mode_detail::Is(kBlendModeDitherOnly, "Dither Only"),
              "named popup values agree with the table");

// "None|Normal|Stencil Alpha|...|Dither|Dither Only", for the popup.
inline constexpr auto kBlendModeChoiceString = blend_mode_detail::JoinChoices();

// The table row for a popup value; values outside the popup decode as the
// separators do, to Normal blending.
constexpr BlendModeChoice DecodeBlendMode(std::int32_t value) {
    if (value < 1 || value > static_cast<std::int32_t>(std::size(kBlendModeChoices))) {
        return BlendModeChoice{value, "", kCompositeBlend, kBlendNormal};
    }
    return kBlendModeChoices[value - 1];
}

}  // namespace vexa::plugin
