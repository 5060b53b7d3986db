// ReadRenderSettings: worked examples and edge cases, compared as exact
// doubles, on parameter arrays that start from the effect's own defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "param_capture.h"
#include "params/param_table.h"
#include "params/read_render_settings.h"
#include "settings/blend_mode_choices.h"

using namespace vexa::plugin;

namespace {

// Checks how ReadRenderSettings turns parameter values and the host's resolution into a
// RenderSettings record. Each case starts from a fresh ParamArray of defaults, edits a few
// controls through its setup function, reads the settings and looks up the fields it names through
// Fields. Separate tables cover the edge normalisers and the blend mode popup, and the last test
// checks that the tail of the record is left alone. Point and angle values pass through Fixed,
// because the host stores them as 16.16 fixed point.
PF_Fixed Fixed(double value) { return static_cast<PF_Fixed>(value * A_Fixed_ONE); }

// Reads one field of the record as a double, by name, for the case tables.
const std::map<std::string, std::function<double(const RenderSettings&)>>& Fields() {
    // Everything is widened to double so that one table can hold enums, integers and reals.
    // Integers stay exact up to 2^53, so this does not weaken the comparison.
    static const std::map<std::string, std::function<double(const RenderSettings&)>> fields = {
        {"geometry", [](const RenderSettings& s) { return s.geometry; }},
        {"originX", [](const RenderSettings& s) { return s.originX; }},
        {"originY", [](const RenderSettings& s) { return s.originY; }},
        {"cosRotation", [](const RenderSettings& s) { return s.cosRotation; }},
        {"sinRotation", [](const RenderSettings& s) { return s.sinRotation; }},
        {"cellU", [](const RenderSettings& s) { return s.cellU; }},
        {"cellV", [](const RenderSettings& s) { return s.cellV; }},
        {"invCellU", [](const RenderSettings& s) { return s.invCellU; }},
        {"invCellV", [](const RenderSettings& s) { return s.invCellV; }},
        {"antialias", [](const RenderSettings& s) { return s.antialias; }},
        {"edgeScale0", [](const RenderSettings& s) { return s.edgeScale[0]; }},
        {"edgeScale1", [](const RenderSettings& s) { return s.edgeScale[1]; }},
        {"edgeScale2", [](const RenderSettings& s) { return s.edgeScale[2]; }},
        {"fill0.red", [](const RenderSettings& s) { return s.fills[0].red; }},
        {"fill1.red", [](const RenderSettings& s) { return s.fills[1].red; }},
        {"fill1.green", [](const RenderSettings& s) { return s.fills[1].green; }},
        {"fill1.blue", [](const RenderSettings& s) { return s.fills[1].blue; }},
        {"fill1.opacity", [](const RenderSettings& s) { return s.fills[1].opacity; }},
        {"fill2.red", [](const RenderSettings& s) { return s.fills[2].red; }},
        {"fill2.green", [](const RenderSettings& s) { return s.fills[2].green; }},
        {"fill2.blue", [](const RenderSettings& s) { return s.fills[2].blue; }},
        {"fill2.opacity", [](const RenderSettings& s) { return s.fills[2].opacity; }},
        {"halfGap", [](const RenderSettings& s) { return s.halfGap; }},
        {"compositeClass", [](const RenderSettings& s) { return s.compositeClass; }},
        {"blendOp", [](const RenderSettings& s) { return s.blendOp; }},
        {"opacity", [](const RenderSettings& s) { return s.opacity; }},
        {"ditherSeed", [](const RenderSettings& s) { return s.ditherSeed; }},
    };
    return fields;
}

// The setup changes only what differs from the defaults at full resolution, and only the fields
// listed in expected are compared.
struct SettingsCase {
    const char* name;
    std::function<void(ParamArray&, PF_InData&)> setup;
    std::vector<std::pair<std::string, double>> expected;
};

// A zeroed PF_InData would have zero denominators, which is an edge case of its own, so both
// ratios are set to 1/1. The output origin stays at 0, 0.
PF_InData FullResolution() {
    PF_InData in{};
    in.downsample_x = {1, 1};
    in.downsample_y = {1, 1};
    return in;
}

// Replaces the default, which ParamArray leaves as 50 per cent, with a position in pixels.
void Center(ParamArray& p, double x, double y) {
    p[kParamGridCenter].td.x_value = Fixed(x);
    p[kParamGridCenter].td.y_value = Fixed(y);
}

const std::vector<SettingsCase>& Cases() {
    static const std::vector<SettingsCase> cases = {
        {"worked example: square, face, 30 degrees, half resolution",
         [](ParamArray& p, PF_InData& in) {
             p[kParamGridGeometry].pd.value = kSquare;
             Center(p, 300, 200);
             // Face moves the origin by half a cell, (37.5, 25), turned by the rotation: 37.5 *
             // cos 30 - 25 * sin 30 = 19.976 and 37.5 * sin 30 + 25 * cos 30 = 40.401. Taken from
             // the centre (300, 200), this gives the expected origin.
             p[kParamGridAnchor].pd.value = kAnchorFace;
             p[kParamGridRotation].ad.value = Fixed(30);
             p[kParamCellSize].fs_d.value = 100;
             p[kParamCellScaleU].fs_d.value = 150;
             p[kParamCellScaleV].fs_d.value = 100;
             // Half resolution scales both cell sides: 100 * 1.5 / 2 = 75 and 100 * 1 / 2 = 50.
             // The gap of 6 becomes 3, and half of that is the expected 1.5.
             in.downsample_x = {1, 2};
             p[kParamGapWidth].fs_d.value = 6;
             p[kParamBlendMode].pd.value = 13;
             p[kParamOpacity].fs_d.value = 80;
             // PF_Pixel lists alpha first, so this is opaque blue.
             p[kParamColor2].cd.value = PF_Pixel{255, 0, 0, 255};
             p[kParamOpacity2].fs_d.value = 50;
         },
         {{"geometry", kSquare},
          {"cellU", 75},
          {"cellV", 50},
          {"originX", 280.0240473580835},
          {"originY", 159.59936490538905},
          {"fill1.red", 0},
          {"fill1.green", 0},
          {"fill1.blue", 1},
          {"fill1.opacity", 0.5},
          {"halfGap", 1.5},
          {"compositeClass", kCompositeBlend},
          {"blendOp", kBlendHardLight},
          {"opacity", 0.8}}},
        {"only the horizontal downsampling counts; the centre is not scaled",
         [](ParamArray& p, PF_InData& in) {
             Center(p, 40, 30);
             // The two ratios differ so that a use of the vertical one would show: with 1/4, cellV
             // would be 25 instead of 50.
             in.downsample_x = {1, 2};
             in.downsample_y = {1, 4};
             p[kParamGapWidth].fs_d.value = 10;
         },
         {{"cellU", 50}, {"cellV", 50}, {"halfGap", 2.5}, {"originX", 40}, {"originY", 30}}},
        {"small cells at 1/16 are not clamped",
         [](ParamArray& p, PF_InData& in) {
             // 2 * 0.1 / 16 is 0.0125, small but still above the 0.001 floor that the next case
             // reaches.
             p[kParamCellSize].fs_d.value = 2;
             p[kParamCellScaleU].fs_d.value = 10;
             p[kParamCellScaleV].fs_d.value = 10;
             in.downsample_x = {1, 16};
         },
         {{"cellU", 0.0125}, {"cellV", 0.0125}}},
        {"a base size below 0.001 is raised before the scales, the cells again after",
         [](ParamArray& p, PF_InData& in) {
             // The base is 2 / 4000 = 0.0005, raised to 0.001. U then becomes 0.0001 and is raised
             // again to 0.001, while V becomes 0.01. Without the first raise V would be 0.005, so
             // the case pins both steps. The inverses follow the raised cells.
             p[kParamCellSize].fs_d.value = 2;
             p[kParamCellScaleU].fs_d.value = 10;
             p[kParamCellScaleV].fs_d.value = 1000;
             in.downsample_x = {1, 4000};
         },
         {{"cellU", 0.001}, {"cellV", 0.01}, {"invCellU", 1000}, {"invCellV", 100}}},
        {"a zero denominator counts as one instead of making the cells NaN",
         [](ParamArray& p, PF_InData& in) {
             // With the denominator taken as 1 the scale is full resolution, so the cells stay at
             // 100 and a gap of 4 gives 2.
             in.downsample_x = {1, 0};
             p[kParamGapWidth].fs_d.value = 4;
         },
         {{"cellU", 100}, {"cellV", 100}, {"halfGap", 2}}},
        {"output origin moves the centre; square vertex, no rotation",
         [](ParamArray& p, PF_InData& in) {
             Center(p, 10, 20);
             // The output origin is subtracted: 10 - (-5) = 15 and 20 - 7 = 13.
             in.output_origin_x = -5;
             in.output_origin_y = 7;
         },
         {{"originX", 15}, {"originY", 13}, {"cosRotation", 1}, {"sinRotation", 0}}},
        {"hex face: the grid centre is a hexagon centre",
         [](ParamArray& p, PF_InData&) {
             p[kParamGridGeometry].pd.value = kHex;
             p[kParamGridAnchor].pd.value = kAnchorFace;
             Center(p, 0, 0);
         },
         {{"originX", 0}, {"originY", 0}}},
        {"hex vertex: one cell along U, a third of a row along V",
         [](ParamArray& p, PF_InData&) {
             // The anchor keeps its default, Vertex. A row is 100 * sqrt(3) = 173.2 high, and a
             // third of that is 57.735.
             p[kParamGridGeometry].pd.value = kHex;
             Center(p, 0, 0);
         },
         {{"originX", -100}, {"originY", -57.735026918962575}}},
        {"triangle face",
         [](ParamArray& p, PF_InData&) {
             // The offset equals that of the hex vertex, with the anchors swapped: for triangles
             // Face is the one that moves the origin and Vertex leaves it in place.
             p[kParamGridGeometry].pd.value = kTriangle;
             p[kParamGridAnchor].pd.value = kAnchorFace;
             Center(p, 0, 0);
         },
         {{"originX", -100}, {"originY", -57.735026918962575}}},
        {"triangle vertex",
         [](ParamArray& p, PF_InData&) {
             p[kParamGridGeometry].pd.value = kTriangle;
             Center(p, 0, 0);
         },
         {{"originX", 0}, {"originY", 0}}},
        {"diamond face sits half a cell along V",
         [](ParamArray& p, PF_InData&) {
             // Only V moves: half of the 100 pixel cell, with nothing along U.
             p[kParamGridGeometry].pd.value = kDiamond;
             p[kParamGridAnchor].pd.value = kAnchorFace;
             Center(p, 0, 0);
         },
         {{"originX", 0}, {"originY", -50}}},
        {"an unknown geometry gets no anchor offset",
         [](ParamArray& p, PF_InData&) {
             // The value is stored as given rather than forced into 1 to 4. Face is selected to
             // show that the missing offset comes from the geometry and not from the anchor.
             p[kParamGridGeometry].pd.value = 9;
             p[kParamGridAnchor].pd.value = kAnchorFace;
             Center(p, 0, 0);
         },
         {{"geometry", 9}, {"originX", 0}, {"originY", 0}}},
        {"an unknown anchor value is Vertex",
         [](ParamArray& p, PF_InData&) {
             // The default geometry is Square, where Face would have moved the origin by half a
             // cell to (-50, -50), so zero shows that 7 was taken as Vertex.
             p[kParamGridAnchor].pd.value = 7;
             Center(p, 0, 0);
         },
         {{"originX", 0}, {"originY", 0}}},
        {"colour alpha is ignored; grey 128 is 128/255",
         [](ParamArray& p, PF_InData&) {
             // Alpha is 0 here, yet the fill's opacity comes out as 0.25, because it is read from
             // the Opacity 3 slider alone.
             p[kParamColor3].cd.value = PF_Pixel{0, 128, 128, 128};
             p[kParamOpacity3].fs_d.value = 25;
         },
         {{"fill2.red", 0.5019607843137255},
          {"fill2.green", 0.5019607843137255},
          {"fill2.blue", 0.5019607843137255},
          {"fill2.opacity", 0.25}}},
        {"defaults",
         [](ParamArray&, PF_InData&) {},
         {{"geometry", kSquare},
          {"cellU", 100},
          {"cellV", 100},
          {"antialias", 1},
          {"fill0.red", 1},
          {"fill1.red", 0},
          {"halfGap", 0},
          {"compositeClass", kCompositeNone},
          {"blendOp", kBlendNormal},
          {"opacity", 1},
          {"ditherSeed", 1000}}},
        {"antialiasing off, any other non-zero is on",
         [](ParamArray& p, PF_InData&) { p[kParamAntialiasing].bd.value = 0; },
         {{"antialias", 0}}},
        {"antialiasing non-zero",
         [](ParamArray& p, PF_InData&) { p[kParamAntialiasing].bd.value = 5; },
         {{"antialias", 1}}},
        {"dither seed passes through",
         [](ParamArray& p, PF_InData&) { p[kParamDitherSeed].sd.value = 9999; },
         {{"ditherSeed", 9999}}},
    };
    return cases;
}

TEST(ReadRenderSettings, CasesGiveExactValues) {
    for (const SettingsCase& c : Cases()) {
        // Built anew for each case, so one setup's edits cannot reach the next.
        ParamArray params;
        PF_InData in = FullResolution();
        c.setup(params, in);
        RenderSettings settings{};
        EXPECT_EQ(ReadRenderSettings(&in, params.pointers, &settings), PF_Err_NONE) << c.name;
        for (const auto& [field, value] : c.expected) {
            // The comparison has no tolerance, so even reordering the arithmetic in
            // ReadRenderSettings can fail a case by one unit in the last place. A misspelt field
            // name makes at() throw, which fails the test instead of skipping the check.
            EXPECT_EQ(Fields().at(field)(settings), value) << c.name << ": " << field;
        }
    }
}

// One geometry with a horizontal scale in per cent, and the three edgeScale entries it should
// give.
struct EdgeCase {
    TileGeometry geometry;
    double scale_u;
    double expected[3];
};

// Normalisers at "Cell Size" 100, full resolution. The triangle's middle
// entry comes out one unit in the last place above the others because its
// arguments differ.
TEST(ReadRenderSettings, EdgeScaleByGeometry) {
    // The first two diamond entries equal U * V / sqrt(U^2 + V^2): with cells of 200 by 100 that
    // is 20000 / 223.607 = 89.443. The third is 1e30 whatever the size. Stretching U alone leaves
    // the triangle's middle entry unchanged, so that one depends on V only, while the first hex
    // entry equals U itself.
    const EdgeCase cases[] = {
        {kTriangle, 100, {86.60254037844386, 86.60254037844388, 86.60254037844386}},
        {kHex, 100, {100, 100, 100}},
        {kDiamond, 100, {70.71067811865476, 70.71067811865476, 1e30}},
        {kHex, 200, {200, 110.94003924504581, 110.94003924504581}},
        {kDiamond, 200, {89.44271909999159, 89.44271909999159, 1e30}},
        {kTriangle, 200, {130.93073414159542, 86.60254037844388, 130.93073414159542}},
        // The square never reads them; it gets the triangle's.
        {kSquare, 100, {86.60254037844386, 86.60254037844388, 86.60254037844386}},
    };
    for (const EdgeCase& c : cases) {
        ParamArray params;
        PF_InData in = FullResolution();
        params[kParamGridGeometry].pd.value = c.geometry;
        // Cell Scale V stays at 100 per cent, so a 200 here makes the cells twice as wide as they
        // are high.
        params[kParamCellScaleU].fs_d.value = c.scale_u;
        RenderSettings settings{};
        ReadRenderSettings(&in, params.pointers, &settings);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(settings.edgeScale[i], c.expected[i])
                << "geometry " << c.geometry << ", Cell Scale U " << c.scale_u << ", entry " << i;
        }
    }
}

TEST(ReadRenderSettings, BlendModePopupDecodes) {
    struct Row {
        A_long value;
        std::uint32_t composite;
        std::uint32_t op;
    };
    // Values 5, 10, 15, 19 and 24 are separators and decode like Normal. Values outside the popup
    // do the same; they do not fall back to the default entry 1, whose composite class is None.
    const Row rows[] = {
        {1, kCompositeNone, kBlendNormal},
        {2, kCompositeBlend, kBlendNormal},
        {3, kCompositeStencil, kBlendNormal},
        {4, kCompositeSilhouette, kBlendNormal},
        {5, kCompositeBlend, kBlendNormal},
        {6, kCompositeBlend, kBlendAdd},
        {7, kCompositeBlend, kBlendNegativeAdd},
        {8, kCompositeBlend, kBlendMultiply},
        {9, kCompositeBlend, kBlendScreen},
        {10, kCompositeBlend, kBlendNormal},
        {11, kCompositeBlend, kBlendOverlay},
        {12, kCompositeBlend, kBlendSoftLight},
        {13, kCompositeBlend, kBlendHardLight},
        {14, kCompositeBlend, kBlendLinearLight},
        {15, kCompositeBlend, kBlendNormal},
        {16, kCompositeBlend, kBlendLighten},
        {17, kCompositeBlend, kBlendDarken},
        {18, kCompositeBlend, kBlendDifference},
        {19, kCompositeBlend, kBlendNormal},
        {20, kCompositeBlend, kBlendHue},
        {21, kCompositeBlend, kBlendSaturation},
        {22, kCompositeBlend, kBlendColor},
        {23, kCompositeBlend, kBlendLuminosity},
        {24, kCompositeBlend, kBlendNormal},
        {25, kCompositeBlend, kBlendDither},
        {26, kCompositeBlend, kBlendDitherOnly},
        // Outside the popup: Normal.
        {0, kCompositeBlend, kBlendNormal},
        {-1, kCompositeBlend, kBlendNormal},
        {27, kCompositeBlend, kBlendNormal},
        {100000, kCompositeBlend, kBlendNormal},
    };
    for (const Row& row : rows) {
        ParamArray params;
        PF_InData in = FullResolution();
        // Written straight into the array, with no host to keep it within the popup, so the values
        // out of range do reach the decoder.
        params[kParamBlendMode].pd.value = row.value;
        RenderSettings settings{};
        ReadRenderSettings(&in, params.pointers, &settings);
        EXPECT_EQ(settings.compositeClass, row.composite) << "Blend Mode value " << row.value;
        EXPECT_EQ(settings.blendOp, row.op) << "Blend Mode value " << row.value;
    }
}

TEST(BlendModeChoices, MenuTextNumbersSeparatorsLikeItems) {
    // The "(-" entries take up numbers too, so Add is 6 and not 5. An entry inserted in the middle
    // shifts every later value, including those stored in saved projects and in the table of the
    // test above.
    EXPECT_STREQ(kBlendModeChoiceString.data(),
                 "None|Normal|Stencil Alpha|Silhouette Alpha|(-|Add|Negative Add|Multiply|"
                 "Screen|(-|Overlay|Soft Light|Hard Light|Linear Light|(-|Lighten|Darken|"
                 "Difference|(-|Hue|Saturation|Color|Luminosity|(-|Dither|Dither Only");
    EXPECT_STREQ(DecodeBlendMode(25).name, "Dither");
    EXPECT_STREQ(DecodeBlendMode(26).name, "Dither Only");
    // A separator's name is its own menu text, so the decoder's table has an entry for each popup
    // value and the two stay aligned.
    for (A_long separator : {5, 10, 15, 19, 24}) {
        EXPECT_STREQ(DecodeBlendMode(separator).name, "(-") << "value " << separator;
    }
}

// The dither offsets after ditherSeed belong to the smart render: whatever
// the caller put there stays.
TEST(ReadRenderSettings, LeavesTheSmartRenderFieldsAlone) {
    ParamArray params;
    PF_InData in = FullResolution();
    RenderSettings settings;
    // A non-zero pattern is needed here, since a write of zero into a zeroed tail would not show.
    std::memset(&settings, 0xA5, sizeof settings);
    RenderSettings before;
    // Copied with memcpy because plain assignment need not carry over padding bytes, and the loop
    // below compares those too.
    std::memcpy(&before, &settings, sizeof settings);
    ReadRenderSettings(&in, params.pointers, &settings);
    // The check runs from ditherOffsetX to the end of the record, so a field that
    // ReadRenderSettings fills in has to be declared before that member.
    const std::size_t tail = offsetof(RenderSettings, ditherOffsetX);
    const auto* now = reinterpret_cast<const unsigned char*>(&settings);
    const auto* was = reinterpret_cast<const unsigned char*>(&before);
    for (std::size_t i = tail; i < sizeof settings; ++i) {
        EXPECT_EQ(now[i], was[i]) << "byte " << i << " of the record";
    }
}

}  // namespace
