// ParamsSetup against a host that records every registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_capture.h"

using namespace vexa::plugin;

namespace {

// Runs ParamsSetup against the recording host in ParamCapture and checks what was registered, in
// which order, and what happens when the host refuses. Tests of order and refusal read the capture
// directly. Tests of ranges and defaults go through ParamArray, which places registration i at
// position i + 1 because position 0 is the input layer, so they also check that the kParam
// constants agree with the registration order.
TEST(ParamsSetup, RegistersTwentyFiveControlsInOrder) {
    struct Row {
        const char* name;
        A_long id;
        PF_ParamType type;
        PF_ParamFlags flags;
    };
    constexpr PF_ParamFlags kCollapsed = PF_ParamFlag_START_COLLAPSED;
    // Supervision makes the host send PF_Cmd_USER_CHANGED_PARAM when the control changes; in this
    // table two popups ask for it, Grid Geometry and Blend Mode.
    constexpr PF_ParamFlags kSupervise = PF_ParamFlag_SUPERVISE;
    // Ids are independent of order: Gap Width has 28 yet sits between 17 and 21, and 18 to 20 are
    // not used. The host matches saved parameters by id, so a control that moves must keep its id.
    const Row expected[] = {
        {"Grid", 1, PF_Param_GROUP_START, 0},
        {"Grid Geometry", 2, PF_Param_POPUP, kSupervise},
        {"Grid Center", 3, PF_Param_POINT, 0},
        {"Grid Anchor", 4, PF_Param_POPUP, kCollapsed},
        {"Grid Rotation", 5, PF_Param_ANGLE, kCollapsed},
        {"Cell Size", 6, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"Cell Scale U", 7, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"Cell Scale V", 8, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"", 9, PF_Param_GROUP_END, 0},
        {"Fill", 10, PF_Param_GROUP_START, 0},
        {"Color 1", 11, PF_Param_COLOR, 0},
        {"Opacity 1", 12, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"Color 2", 13, PF_Param_COLOR, 0},
        {"Opacity 2", 14, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"Color 3", 15, PF_Param_COLOR, 0},
        {"Opacity 3", 16, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"Swap Colors", 17, PF_Param_BUTTON, 0},
        {"Gap Width", 28, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"Blend Mode", 21, PF_Param_POPUP, kSupervise},
        {"Opacity", 22, PF_Param_FLOAT_SLIDER, kCollapsed},
        {"", 23, PF_Param_GROUP_END, 0},
        {"Rendering", 24, PF_Param_GROUP_START, kCollapsed},
        {"Antialiasing", 25, PF_Param_CHECKBOX, kCollapsed},
        {"Dither Seed", 26, PF_Param_SLIDER, kCollapsed},
        {"", 27, PF_Param_GROUP_END, 0},
    };
    ParamCapture capture;
    EXPECT_EQ(capture.Run(), PF_Err_NONE);
    // The count is one more than the 25 registrations because the input layer, which is never
    // registered, counts as a parameter.
    EXPECT_EQ(capture.num_params, 26);
    // Has to be fatal, since the loop below indexes expected by the number of captured
    // registrations.
    ASSERT_EQ(capture.defs.size(), std::size(expected));
    for (std::size_t i = 0; i < capture.defs.size(); ++i) {
        const PF_ParamDef& def = capture.defs[i];
        const Row& row = expected[i];
        // The message carries the registration number because the three group ends share an empty
        // name.
        EXPECT_STREQ(def.name, row.name) << "registration " << i + 1;
        EXPECT_EQ(def.uu.id, row.id) << row.name;
        EXPECT_EQ(def.param_type, row.type) << row.name;
        // Compared whole rather than masked, so an extra flag fails as surely as one left out.
        EXPECT_EQ(def.flags, row.flags) << row.name;
        // Only the dither seed starts greyed out.
        EXPECT_EQ(def.ui_flags, i + 1 == kParamDitherSeed ? PF_PUI_DISABLED : 0) << row.name;
        EXPECT_EQ(def.ui_width, 0) << row.name;
        EXPECT_EQ(def.ui_height, 0) << row.name;
        // Appending makes the call order the parameter order, which is what the kParam positions
        // rely on.
        EXPECT_EQ(capture.indices[i], PF_ParamIndex_APPEND) << row.name;
    }
}

TEST(ParamsSetup, FloatSlidersCarryTheirRanges) {
    struct Row {
        int position;
        float dephault, valid_min, valid_max, slider_min, slider_max;
        PF_ValueDisplayFlags display;
    };
    constexpr PF_ValueDisplayFlags kPercent = PF_ValueDisplayFlag_PERCENT;
    // The valid limits bound what can be typed and the slider limits what can be dragged, so Cell
    // Size accepts 8000 although its slider stops at 1000.
    const Row rows[] = {
        {kParamCellSize, 100, 2, 8000, 4, 1000, 0},
        {kParamCellScaleU, 100, 10, 1000, 10, 400, kPercent},
        {kParamCellScaleV, 100, 10, 1000, 10, 400, kPercent},
        {kParamOpacity1, 100, 0, 100, 0, 100, kPercent},
        {kParamOpacity2, 100, 0, 100, 0, 100, kPercent},
        {kParamOpacity3, 100, 0, 100, 0, 100, kPercent},
        {kParamGapWidth, 0, 0, 8000, 0, 50, 0},
        {kParamOpacity, 100, 0, 100, 0, 100, kPercent},
    };
    // The constructor runs ParamsSetup but drops its result, so a setup that stops early shows up
    // here as zeroed fields.
    ParamArray params;
    for (const Row& row : rows) {
        const PF_FloatSliderDef& fs = params[row.position].fs_d;
        const char* name = params.defs[row.position].name;
        // The starting value and the value that a reset restores are separate fields, so both are
        // checked.
        EXPECT_EQ(fs.value, row.dephault) << name;
        EXPECT_EQ(fs.dephault, row.dephault) << name;
        EXPECT_EQ(fs.valid_min, row.valid_min) << name;
        EXPECT_EQ(fs.valid_max, row.valid_max) << name;
        EXPECT_EQ(fs.slider_min, row.slider_min) << name;
        EXPECT_EQ(fs.slider_max, row.slider_max) << name;
        EXPECT_EQ(fs.precision, 1) << name;
        EXPECT_EQ(fs.display_flags, row.display) << name;
        EXPECT_EQ(fs.phase, 0) << name;
        EXPECT_EQ(fs.fs_flags, 0) << name;
        EXPECT_EQ(fs.curve_tolerance, 0) << name;
        EXPECT_EQ(fs.useExponent, 0) << name;
        EXPECT_EQ(fs.value_desc[0], '\0') << name;
    }
}

TEST(ParamsSetup, OtherControlsCarryTheirDefaults) {
    ParamArray p;
    // Popup values count from 1 in the order of the text, so the default 1 is Square and 4 is Hex.
    EXPECT_STREQ(p[kParamGridGeometry].pd.u.namesptr, "Square|Diamond|Triangle|Hex");
    EXPECT_EQ(p[kParamGridGeometry].pd.num_choices, 4);
    EXPECT_EQ(p[kParamGridGeometry].pd.dephault, 1);
    EXPECT_EQ(p[kParamGridGeometry].pd.value, 1);
    EXPECT_STREQ(p[kParamGridAnchor].pd.u.namesptr, "Vertex|Face");
    EXPECT_EQ(p[kParamGridAnchor].pd.num_choices, 2);
    EXPECT_EQ(p[kParamGridAnchor].pd.value, 1);
    // The separators count as choices: 21 modes and 5 separators make 26.
    EXPECT_EQ(p[kParamBlendMode].pd.num_choices, 26);
    EXPECT_EQ(p[kParamBlendMode].pd.value, 1);
    EXPECT_EQ(p[kParamBlendMode].pd.dephault, 1);

    // 50 per cent each way, which the host turns into the layer's centre.
    EXPECT_EQ(p[kParamGridCenter].td.x_value, 0x00320000);
    // Points are 16.16 fixed point, so 50 is 50 * 65536 = 0x00320000.
    EXPECT_EQ(p[kParamGridCenter].td.y_value, 0x00320000);
    EXPECT_EQ(p[kParamGridCenter].td.x_dephault, 0x00320000);
    EXPECT_EQ(p[kParamGridCenter].td.y_dephault, 0x00320000);
    // Zero lets the centre be placed outside the layer.
    EXPECT_EQ(p[kParamGridCenter].td.restrict_bounds, 0);

    EXPECT_EQ(p[kParamGridRotation].ad.value, 0);
    EXPECT_EQ(p[kParamGridRotation].ad.dephault, 0);

    struct ColorRow {
        int position;
        A_u_char grey;
    };
    for (const ColorRow& c :
         {ColorRow{kParamColor1, 255}, ColorRow{kParamColor2, 0}, ColorRow{kParamColor3, 128}}) {
        for (const PF_Pixel& px : {p[c.position].cd.value, p[c.position].cd.dephault}) {
            EXPECT_EQ(px.alpha, 255) << p.defs[c.position].name;
            EXPECT_EQ(px.red, c.grey) << p.defs[c.position].name;
            EXPECT_EQ(px.green, c.grey) << p.defs[c.position].name;
            EXPECT_EQ(px.blue, c.grey) << p.defs[c.position].name;
        }
    }

    // This is the text on the button face, separate from the control's name, "Swap Colors".
    EXPECT_STREQ(p[kParamSwapColors].button_d.u.namesptr, "Swap");
    EXPECT_EQ(p[kParamAntialiasing].bd.value, 1);
    EXPECT_EQ(p[kParamAntialiasing].bd.dephault, 1);
    EXPECT_STREQ(p[kParamAntialiasing].bd.u.nameptr, "");

    const PF_SliderDef& seed = p[kParamDitherSeed].sd;
    EXPECT_EQ(seed.value, 1000);
    EXPECT_EQ(seed.dephault, 1000);
    EXPECT_EQ(seed.valid_min, 0);
    EXPECT_EQ(seed.valid_max, 9999);
    EXPECT_EQ(seed.slider_min, 0);
    EXPECT_EQ(seed.slider_max, 9999);
    EXPECT_EQ(seed.value_str[0], '\0');
    EXPECT_EQ(seed.value_desc[0], '\0');
}

// A refused registration of the stop kind ends the setup at once; one of the
// record kind is kept, later record-kind registrations are skipped, and the
// stop-kind ones still go through.
TEST(ParamsSetup, RefusedRegistrationsFollowTheirKind) {
    struct Case {
        const char* refused;
        // AddParam records a call before it looks for a refusal, so the refused name is part of
        // the list.
        std::vector<std::string> calls;  // every add_param, the refused one included
        A_long num_params;               // -1: left unwritten
    };
    // Refusing "Grid" skips the other eight record-kind registrations: Grid Rotation, Fill, Blend
    // Mode, Rendering, Antialiasing and the three group ends. That leaves 16 of the 25.
    const std::vector<std::string> kStopKindAfterGrid = {
        "Grid Geometry", "Grid Center", "Grid Anchor", "Cell Size",  "Cell Scale U", "Cell Scale V",
        "Color 1",       "Opacity 1",   "Color 2",     "Opacity 2",  "Color 3",      "Opacity 3",
        "Swap Colors",   "Gap Width",   "Opacity",     "Dither Seed"};
    std::vector<std::string> grid_calls = {"Grid"};
    grid_calls.insert(grid_calls.end(), kStopKindAfterGrid.begin(), kStopKindAfterGrid.end());
    // Refusing "Blend Mode" drops only the four record-kind calls after it, giving 21 calls, and
    // the count is still written. Refusing "Dither Seed" stops at call 24, before the last group
    // end, and the count stays unwritten.
    const Case cases[] = {
        {"Cell Size",
         {"Grid", "Grid Geometry", "Grid Center", "Grid Anchor", "Grid Rotation", "Cell Size"},
         -1},
        {"Grid", grid_calls, 26},
        {"Blend Mode",
         {"Grid",         "Grid Geometry", "Grid Center",
          "Grid Anchor",  "Grid Rotation", "Cell Size",
          "Cell Scale U", "Cell Scale V",  "",
          "Fill",         "Color 1",       "Opacity 1",
          "Color 2",      "Opacity 2",     "Color 3",
          "Opacity 3",    "Swap Colors",   "Gap Width",
          "Blend Mode",   "Opacity",       "Dither Seed"},
         26},
        {"Dither Seed",
         {"Grid",         "Grid Geometry", "Grid Center",
          "Grid Anchor",  "Grid Rotation", "Cell Size",
          "Cell Scale U", "Cell Scale V",  "",
          "Fill",         "Color 1",       "Opacity 1",
          "Color 2",      "Opacity 2",     "Color 3",
          "Opacity 3",    "Swap Colors",   "Gap Width",
          "Blend Mode",   "Opacity",       "",
          "Rendering",    "Antialiasing",  "Dither Seed"},
         -1},
    };
    // Both kinds have to hand this code back unchanged, so the result alone does not tell them
    // apart; the call list and num_params do.
    constexpr PF_Err kRefusal = 7;
    for (const Case& c : cases) {
        ParamCapture capture;
        // Refusals match by name, so an empty name here would refuse all three group ends.
        capture.refuse = {{c.refused, kRefusal}};
        EXPECT_EQ(capture.Run(), kRefusal) << "refusing " << c.refused;
        EXPECT_EQ(capture.Names(), c.calls) << "refusing " << c.refused;
        EXPECT_EQ(capture.num_params, c.num_params) << "refusing " << c.refused;
    }
}

// The zeroed PF_InData has a null add_param. ParamsSetup has to notice this before its first
// registration and leave the count alone.
TEST(ParamsSetup, HostWithoutAddParamIsRefusedNotCalled) {
    PF_InData in{};
    PF_OutData out{};
    // Starting from -1 tells an unwritten count from one that was set to zero.
    out.num_params = -1;
    EXPECT_EQ(ParamsSetup(&in, &out), PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(out.num_params, -1);
}

}  // namespace
