// The effect's 25 controls, in registration order: one row each with its ID,
// type, name, flags and values. ParamsSetup walks this table; nothing else
// lists the controls.
#pragma once

#include <cstddef>
#include <iterator>

#include "entry/host_api.h"
#include "params/param_index.h"
#include "settings/blend_mode_choices.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

// Popup values are the TileGeometry numbers.
inline constexpr char kGeometryChoices[] = "Square|Diamond|Triangle|Hex";
inline constexpr A_short kGeometryChoiceCount = 4;
inline constexpr char kAnchorChoices[] = "Vertex|Face";
inline constexpr A_short kAnchorChoiceCount = 2;
inline constexpr char kSwapButtonLabel[] = "Swap";
inline constexpr A_short kBlendModeChoiceCount = static_cast<A_short>(std::size(kBlendModeChoices));

// How ParamsSetup treats a registration the host refuses.
enum class AddParamRule {
    // Always registered; a refusal ends the setup with that code at once.
    kStop,
    // Registered only while nothing has been refused; a refusal is kept and
    // returned at the end, after the remaining stop-kind registrations.
    kRecord,
};

// One registration. Which value fields matter depends on `type`.
struct ParamSpec {
    ParamIndex position = kParamInputLayer;
    A_long id = 0;  // the project's key for the value: never renumber
    PF_ParamType type = PF_Param_GROUP_END;
    const char* name = "";
    PF_ParamFlags flags = PF_ParamFlag_NONE;
    PF_ParamUIFlags uiFlags = PF_PUI_NONE;
    AddParamRule rule = AddParamRule::kRecord;

    // Sliders (float and integer): ranges and default.
    float validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0, dephault = 0;
    A_short precision = 0;
    PF_ValueDisplayFlags displayFlags = PF_ValueDisplayFlag_NONE;
    // Popups: choices, their count and the default (also checkbox default).
    const char* choices = nullptr;
    A_short numChoices = 0;
    // Points: default in per cent of the layer size. Colours: default.
    double pointXPercent = 0, pointYPercent = 0;
    PF_Pixel color{};
};

namespace param_table_detail {

constexpr PF_ParamFlags kCollapsed = PF_ParamFlag_START_COLLAPSED;
constexpr PF_ParamFlags kSupervise = PF_ParamFlag_SUPERVISE;
constexpr PF_ParamFlags kNoFlags = PF_ParamFlag_NONE;
constexpr AddParamRule kStop = AddParamRule::kStop;
constexpr AddParamRule kRecord = AddParamRule::kRecord;

constexpr ParamSpec Base(ParamIndex position, A_long id, PF_ParamType type, const char* name,
                         PF_ParamFlags flags, AddParamRule rule) {
    ParamSpec spec;
    spec.position = position;
    spec.id = id;
    spec.type = type;
    spec.name = name;
    spec.flags = flags;
    spec.rule = rule;
    return spec;
}

constexpr ParamSpec GroupStart(ParamIndex position, A_long id, const char* name,
                               PF_ParamFlags flags, AddParamRule rule) {
    return Base(position, id, PF_Param_GROUP_START, name, flags, rule);
}

constexpr ParamSpec GroupEnd(ParamIndex position, A_long id, AddParamRule rule) {
    return Base(position, id, PF_Param_GROUP_END, "", kNoFlags, rule);
}

constexpr ParamSpec Popup(ParamIndex position, A_long id, const char* name, PF_ParamFlags flags,
                          AddParamRule rule, const char* choices, A_short numChoices,
                          A_short dephault) {
    ParamSpec spec = Base(position, id, PF_Param_POPUP, name, flags, rule);
    spec.choices = choices;
    spec.numChoices = numChoices;
    spec.dephault = dephault;
    return spec;
}

constexpr ParamSpec Point(ParamIndex position, A_long id, const char* name, PF_ParamFlags flags,
                          AddParamRule rule, double xPercent, double yPercent) {
    ParamSpec spec = Base(position, id, PF_Param_POINT, name, flags, rule);
    spec.pointXPercent = xPercent;
    spec.pointYPercent = yPercent;
    return spec;
}

constexpr ParamSpec Angle(ParamIndex position, A_long id, const char* name, PF_ParamFlags flags,
                          AddParamRule rule, float degrees) {
    ParamSpec spec = Base(position, id, PF_Param_ANGLE, name, flags, rule);
    spec.dephault = degrees;
    return spec;
}

constexpr ParamSpec FloatSlider(ParamIndex position, A_long id, const char* name,
                                PF_ParamFlags flags, AddParamRule rule, float dephault,
                                float validMin, float validMax, float sliderMin, float sliderMax,
                                PF_ValueDisplayFlags display) {
    ParamSpec spec = Base(position, id, PF_Param_FLOAT_SLIDER, name, flags, rule);
    spec.dephault = dephault;
    spec.validMin = validMin;
    spec.validMax = validMax;
    spec.sliderMin = sliderMin;
    spec.sliderMax = sliderMax;
    spec.precision = 1;  // every float control shows one decimal
    spec.displayFlags = display;
    return spec;
}

constexpr ParamSpec Slider(ParamIndex position, A_long id, const char* name, PF_ParamFlags flags,
                           PF_ParamUIFlags uiFlags, AddParamRule rule, float dephault,
                           float validMin, float validMax) {
    ParamSpec spec = Base(position, id, PF_Param_SLIDER, name, flags, rule);
    spec.uiFlags = uiFlags;
    spec.dephault = dephault;
    spec.validMin = spec.sliderMin = validMin;
    spec.validMax = spec.sliderMax = validMax;
    return spec;
}

constexpr ParamSpec Color(ParamIndex position, A_long id, const char* name, AddParamRule rule,
                          A_u_char red, A_u_char green, A_u_char blue) {
    ParamSpec spec = Base(position, id, PF_Param_COLOR, name, kNoFlags, rule);
    spec.color = PF_Pixel{255, red, green, blue};
    return spec;
}

constexpr ParamSpec Checkbox(ParamIndex position, A_long id, const char* name, PF_ParamFlags flags,
                             AddParamRule rule, float dephault) {
    ParamSpec spec = Base(position, id, PF_Param_CHECKBOX, name, flags, rule);
    spec.dephault = dephault;
    return spec;
}

constexpr ParamSpec Button(ParamIndex position, A_long id, const char* name, AddParamRule rule,
                           const char* label) {
    ParamSpec spec = Base(position, id, PF_Param_BUTTON, name, kNoFlags, rule);
    spec.choices = label;
    return spec;
}

constexpr PF_ValueDisplayFlags kPercentDisplay = PF_ValueDisplayFlag_PERCENT;
constexpr PF_ValueDisplayFlags kPlainDisplay = PF_ValueDisplayFlag_NONE;

}  // namespace param_table_detail

namespace param_table_detail {

// The ID is how a saved project finds each value, so a control keeps its ID
// for good wherever it sits in the list. Up to "Swap Colors" IDs and positions
// agree; "Gap Width" has ID 28, the controls after it are numbered two above
// their positions, and IDs 18 to 20 name no control. Change none of them.
inline constexpr ParamSpec kRows[] = {
    // clang-format off
    //          position                ID  name             flags       rule     values
    GroupStart (kParamGridGroupStart,     1, "Grid",          kNoFlags,   kRecord),
    Popup      (kParamGridGeometry,       2, "Grid Geometry", kSupervise, kStop,   kGeometryChoices, kGeometryChoiceCount, kSquare),
    Point      (kParamGridCenter,         3, "Grid Center",   kNoFlags,   kStop,   50.0, 50.0),
    Popup      (kParamGridAnchor,         4, "Grid Anchor",   kCollapsed, kStop,   kAnchorChoices, kAnchorChoiceCount, kAnchorVertex),
    Angle      (kParamGridRotation,       5, "Grid Rotation", kCollapsed, kRecord, 0.0f),
    //          position                ID  name             flags       rule     default valid range  slider range  display
    FloatSlider(kParamCellSize,           6, "Cell Size",     kCollapsed, kStop,   100,    2,  8000,    4, 1000,     kPlainDisplay),
    FloatSlider(kParamCellScaleU,         7, "Cell Scale U",  kCollapsed, kStop,   100,   10,  1000,   10,  400,     kPercentDisplay),
    FloatSlider(kParamCellScaleV,         8, "Cell Scale V",  kCollapsed, kStop,   100,   10,  1000,   10,  400,     kPercentDisplay),
    GroupEnd   (kParamGridGroupEnd,       9,                              kRecord),
    GroupStart (kParamFillGroupStart,    10, "Fill",          kNoFlags,   kRecord),
    Color      (kParamColor1,            11, "Color 1",                   kStop,   255, 255, 255),
    FloatSlider(kParamOpacity1,          12, "Opacity 1",     kCollapsed, kStop,   100,    0,   100,    0,  100,     kPercentDisplay),
    Color      (kParamColor2,            13, "Color 2",                   kStop,     0,   0,   0),
    FloatSlider(kParamOpacity2,          14, "Opacity 2",     kCollapsed, kStop,   100,    0,   100,    0,  100,     kPercentDisplay),
    Color      (kParamColor3,            15, "Color 3",                   kStop,   128, 128, 128),
    FloatSlider(kParamOpacity3,          16, "Opacity 3",     kCollapsed, kStop,   100,    0,   100,    0,  100,     kPercentDisplay),
    Button     (kParamSwapColors,        17, "Swap Colors",               kStop,   kSwapButtonLabel),
    FloatSlider(kParamGapWidth,          28, "Gap Width",     kCollapsed, kStop,     0,    0,  8000,    0,   50,     kPlainDisplay),
    Popup      (kParamBlendMode,         21, "Blend Mode",    kSupervise, kRecord, kBlendModeChoiceString.data(), kBlendModeChoiceCount, kBlendModeNone),
    FloatSlider(kParamOpacity,           22, "Opacity",       kCollapsed, kStop,   100,    0,   100,    0,  100,     kPercentDisplay),
    GroupEnd   (kParamFillGroupEnd,      23,                              kRecord),
    // Opens collapsed through the group flag that global setup declares.
    GroupStart (kParamRenderingGroupStart, 24, "Rendering",   kCollapsed, kRecord),
    Checkbox   (kParamAntialiasing,      25, "Antialiasing",  kCollapsed, kRecord, 1),
    // Greyed out until a dither blend mode is chosen; valid and slider range 0 to 9999.
    Slider     (kParamDitherSeed,        26, "Dither Seed",   kCollapsed, PF_PUI_DISABLED, kStop, 1000, 0, 9999),
    GroupEnd   (kParamRenderingGroupEnd, 27,                              kRecord),
    // clang-format on
};

}  // namespace param_table_detail

inline constexpr const auto& kParamTable = param_table_detail::kRows;

namespace param_table_detail {

// Row i registers position i + 1, so the table and ParamIndex agree.
constexpr bool PositionsMatchParamIndex() {
    for (std::size_t i = 0; i < std::size(kParamTable); ++i) {
        if (kParamTable[i].position != static_cast<int>(i) + 1) return false;
    }
    return true;
}

constexpr bool IdsAreUnique() {
    for (std::size_t i = 0; i < std::size(kParamTable); ++i) {
        for (std::size_t j = i + 1; j < std::size(kParamTable); ++j) {
            if (kParamTable[i].id == kParamTable[j].id) return false;
        }
    }
    return true;
}

}  // namespace param_table_detail

static_assert(std::size(kParamTable) == kParamCount - 1,
              "every position but the input layer is registered");
static_assert(param_table_detail::PositionsMatchParamIndex(), "the table is in ParamIndex order");
static_assert(param_table_detail::IdsAreUnique(), "parameter IDs are unique");
static_assert(kParamTable[kParamGapWidth - 1].id == 28 &&
                  kParamTable[kParamBlendMode - 1].id == 21 &&
                  kParamTable[kParamRenderingGroupEnd - 1].id == 27,
              "IDs from Gap Width on differ from positions");

}  // namespace vexa::plugin
