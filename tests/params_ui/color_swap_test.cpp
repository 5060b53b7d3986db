// The "Swap Colors" button through the built module: the colours, with
// their alpha and their opacities, swap or rotate; exactly the written
// definitions come back marked; other positions change nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ui_test_host.h"

namespace {

using vexa::host::Host;
using vexa::host::UserActionResult;
using namespace ui_test;

// Three slot contents that differ in every channel, alpha included, so a
// channel left behind shows.
struct SlotValue {
    PF_Pixel color;
    double opacity;
};
const SlotValue kStartSlots[3] = {
    {{10, 200, 1, 2}, 11.5},   // A, a
    {{20, 3, 150, 4}, 22.25},  // B, b
    {{30, 5, 6, 100}, 33.0},   // C, c
};
const int kColorPositions[3] = {kColor1, kColor2, kColor3};
const int kOpacityPositions[3] = {kOpacity1, kOpacity2, kOpacity3};
const char kSlotNames[] = "ABC";

void FillSlots(Host& host) {
    for (int i = 0; i < 3; ++i) {
        PF_ParamDefUnion color = host.params().At(kColorPositions[i]).def.u;
        color.cd.value = kStartSlots[i].color;
        host.params().SetValue(kColorPositions[i], color);
        PF_ParamDefUnion opacity = host.params().At(kOpacityPositions[i]).def.u;
        opacity.fs_d.value = kStartSlots[i].opacity;
        host.params().SetValue(kOpacityPositions[i], opacity);
    }
}

void SetGeometryValue(Host& host, A_long value) {
    PF_ParamDefUnion geometry = host.params().At(kGridGeometry).def.u;
    geometry.pd.value = value;
    host.params().SetValue(kGridGeometry, geometry);
}

bool SamePixel(const PF_Pixel& a, const PF_Pixel& b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string PixelText(const PF_Pixel& p) {
    return "(a " + std::to_string(p.alpha) + ", r " + std::to_string(p.red) + ", g " +
           std::to_string(p.green) + ", b " + std::to_string(p.blue) + ")";
}

const std::vector<int> kTwoSlotsMarked = {kColor1, kOpacity1, kColor2, kOpacity2};
const std::vector<int> kThreeSlotsMarked = {kColor1,   kOpacity1, kColor2,
                                            kOpacity2, kColor3,   kOpacity3};

struct SwapCase {
    const char* label;
    A_long geometry;  // "Grid Geometry" value
    int presses;
    int slotGets[3];                 // which starting slot (0 = A) each slot holds afterwards
    const std::vector<int>* marked;  // positions handed back by every press
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.label; }

class SwapPress : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapPress, MovesColorsWithAlphaAndOpacity) {
    const SwapCase& c = GetParam();
    auto host = StartedHost();
    SetGeometryValue(*host, c.geometry);
    FillSlots(*host);

    for (int press = 1; press <= c.presses; ++press) {
        const UserActionResult result = vexa::host::Press(*host, "Swap Colors");
        ASSERT_TRUE(result.ok()) << c.label << ", press " << press << ": " << result.Describe();
        EXPECT_EQ(result.position, kSwapColors);
        EXPECT_EQ(result.taken, *c.marked) << c.label << ", press " << press;
        // The values changed, so the controls are brought up to date.
        ASSERT_EQ(result.commands.size(), 2u) << c.label;
        EXPECT_EQ(result.commands[0].cmd, PF_Cmd_USER_CHANGED_PARAM) << c.label;
        EXPECT_EQ(result.commands[1].cmd, PF_Cmd_UPDATE_PARAMS_UI) << c.label;
    }

    for (int slot = 0; slot < 3; ++slot) {
        const SlotValue& want = kStartSlots[c.slotGets[slot]];
        const PF_Pixel color = host->params().At(kColorPositions[slot]).def.u.cd.value;
        const double opacity = host->params().At(kOpacityPositions[slot]).def.u.fs_d.value;
        EXPECT_TRUE(SamePixel(color, want.color))
            << c.label << ": Color " << slot + 1 << " is " << PixelText(color) << ", want "
            << kSlotNames[c.slotGets[slot]] << " " << PixelText(want.color);
        EXPECT_EQ(opacity, want.opacity) << c.label << ": Opacity " << slot + 1
                                         << ", want that of slot " << kSlotNames[c.slotGets[slot]];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, SwapPress,
    ::testing::Values(
        SwapCase{"Square, one press", kSquareValue, 1, {1, 0, 2}, &kTwoSlotsMarked},
        SwapCase{"Diamond, one press", kDiamondValue, 1, {1, 0, 2}, &kTwoSlotsMarked},
        SwapCase{"Triangle, one press", kTriangleValue, 1, {1, 0, 2}, &kTwoSlotsMarked},
        SwapCase{"Triangle, two presses", kTriangleValue, 2, {0, 1, 2}, &kTwoSlotsMarked},
        // Not a choice of the popup: anything but Hex shows two colours.
        SwapCase{"geometry value 0, one press", 0, 1, {1, 0, 2}, &kTwoSlotsMarked},
        SwapCase{"Hex, one press", kHexValue, 1, {2, 0, 1}, &kThreeSlotsMarked},
        SwapCase{"Hex, two presses", kHexValue, 2, {1, 2, 0}, &kThreeSlotsMarked},
        SwapCase{"Hex, three presses", kHexValue, 3, {0, 1, 2}, &kThreeSlotsMarked}),
    [](const ::testing::TestParamInfo<SwapCase>& info) {
        std::string name = info.param.label;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// ---------------------------------------------------------------------------
// A user-changed-parameter command for any other position leaves every
// value alone and hands nothing back.
// ---------------------------------------------------------------------------
class OtherPosition : public ::testing::TestWithParam<int> {};

TEST_P(OtherPosition, ChangesNothing) {
    const int position = GetParam();
    auto host = StartedHost();
    // Hex, so a press taken by mistake would touch all six controls.
    Set(*host, "Grid Geometry", "Hex");
    FillSlots(*host);
    const std::vector<vexa::host::ParamEntry> before = host->params().Entries();

    const UserActionResult result = vexa::host::SendUserChangedParam(*host, position);
    ASSERT_TRUE(result.ok()) << "position " << position << ": " << result.Describe();
    EXPECT_TRUE(result.taken.empty()) << "position " << position;
    // Nothing changed, so no UI update follows.
    EXPECT_EQ(result.commands.size(), 1u) << "position " << position;

    const std::vector<vexa::host::ParamEntry> after = host->params().Entries();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(std::memcmp(&after[i].def.u, &before[i].def.u, sizeof(PF_ParamDefUnion)), 0)
            << "position " << position << " changed the value at " << i;
    }
}

// The layer, a group start, both other supervised popups, the fill controls
// themselves and the last position.
INSTANTIATE_TEST_SUITE_P(Positions, OtherPosition,
                         ::testing::Values(0, 1, kGridGeometry, kColor1, kOpacity3, 18, kBlendMode,
                                           kDitherSeed, 25));

}  // namespace
