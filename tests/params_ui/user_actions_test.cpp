// The host's side of a person at the controls: which commands a changed
// value or a pressed button sends, and in what order.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ui_test_host.h"

namespace {

using vexa::host::Host;
using vexa::host::HostError;
using vexa::host::UserActionResult;
using namespace ui_test;

// Checks what the host's helpers for a person's actions do, rather than how the controls look.
// SetControl and Press return a result that lists the commands sent, and the tests compare that
// list, the stored values and the log of UI calls. Mistakes in a name or value come back as a
// HostError, while a command that fails is reported in the result. Commands keeps the order of
// sending, so comparing two lists compares order as well.
std::vector<PF_Cmd> Commands(const UserActionResult& result) {
    std::vector<PF_Cmd> cmds;
    for (const auto& command : result.commands) cmds.push_back(command.cmd);
    return cmds;
}

struct ValueCase {
    const char* name;
    const char* value;
    // The complete list in order; an extra command fails the case just as a missing one does.
    std::vector<PF_Cmd> sent;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name << "=" << c.value; }

class ValueChange : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueChange, SupervisedControlsAreToldBeforeTheUIUpdate) {
    const ValueCase& c = GetParam();
    auto host = StartedHost();
    const UserActionResult result = vexa::host::SetControl(*host, c.name, c.value);
    EXPECT_TRUE(result.ok()) << c.name << ": " << result.Describe();
    EXPECT_EQ(Commands(result), c.sent) << c.name;
    EXPECT_TRUE(result.taken.empty()) << c.name;
}

// The first two controls get a user-changed command ahead of the update; "Cell Size" and "Color 3"
// cause the update alone.
INSTANTIATE_TEST_SUITE_P(
    Controls, ValueChange,
    ::testing::Values(
        ValueCase{"Grid Geometry", "Hex", {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI}},
        ValueCase{"Blend Mode", "Dither", {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI}},
        ValueCase{"Cell Size", "50", {PF_Cmd_UPDATE_PARAMS_UI}},
        ValueCase{"Color 3", "#102030", {PF_Cmd_UPDATE_PARAMS_UI}}));

// With Hex a press turns (1, 2, 3) into (3, 1, 2); with Square it swaps only the first two, giving
// (1, 3, 2). The other order would end at (3, 2, 1), so the result shows which geometry each press
// saw.
TEST(UserActions, PressesAndSettingsApplyInTheOrderGiven) {
    auto host = StartedHost();
    const PF_Pixel start[3] = {host->params().At(kColor1).def.u.cd.value,
                               host->params().At(kColor2).def.u.cd.value,
                               host->params().At(kColor3).def.u.cd.value};
    Set(*host, "Grid Geometry", "Hex");
    ASSERT_TRUE(vexa::host::Press(*host, "Swap Colors").ok());  // (3, 1, 2)
    Set(*host, "Grid Geometry", "Square");
    ASSERT_TRUE(vexa::host::Press(*host, "Swap Colors").ok());  // (1, 3, 2)

    // Zero-based indices into `start`: slot 1 holds 2, so "Color 2" should have the starting
    // "Color 3".
    const int want[3] = {0, 2, 1};
    const int positions[3] = {kColor1, kColor2, kColor3};
    for (int slot = 0; slot < 3; ++slot) {
        const PF_Pixel got = host->params().At(positions[slot]).def.u.cd.value;
        const PF_Pixel& expected = start[want[slot]];
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << "Color " << slot + 1 << " should hold the starting Color " << want[slot] + 1;
    }
}

struct RefusedCase {
    const char* label;
    const char* name;
    const char* value;  // nullptr: a press
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// The exception alone wouldn't prove that nothing happened, so the UI call count and every stored
// value are compared as well.
TEST_P(Refused, ThrowsBeforeSendingAnything) {
    const RefusedCase& c = GetParam();
    auto host = StartedHost();
    const std::size_t calls_before = vexa::host::UICalls(*host).size();
    const auto before = host->params().Entries();
    if (c.value == nullptr) {
        EXPECT_THROW(vexa::host::Press(*host, c.name), HostError) << c.label;
    } else {
        EXPECT_THROW(vexa::host::SetControl(*host, c.name, c.value), HostError) << c.label;
    }
    EXPECT_EQ(vexa::host::UICalls(*host).size(), calls_before) << c.label;
    const auto after = host->params().Entries();
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Only the value union is compared, not the rest of the definition.
        EXPECT_EQ(std::memcmp(&after[i].def.u, &before[i].def.u, sizeof(PF_ParamDefUnion)), 0)
            << c.label << ": value at " << i << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, Refused,
    ::testing::Values(RefusedCase{"press of an unknown name", "Shuffle", nullptr},
                      RefusedCase{"press of a popup", "Grid Geometry", nullptr},
                      RefusedCase{"setting of an unknown name", "Shuffle", "1"},
                      RefusedCase{"popup choice that does not exist", "Grid Geometry", "Octagon"},
                      RefusedCase{"value out of range", "Dither Seed", "10000"}));

TEST(UserActions, AFailedUIUpdateIsReported) {
    auto host = StartedHost();
    // Withheld after the start, so the first update succeeded and only the one caused by
    // SetControl fails.
    host->suites().Withhold(kPFParamUtilsSuite);
    const UserActionResult result = vexa::host::SetControl(*host, "Grid Geometry", "Hex");
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.first_error(), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_NE(result.Describe().find("update parameters UI failed with error 516"),
              std::string::npos)
        << result.Describe();
    // The value itself was set; only the controls' state could not follow.
    EXPECT_EQ(host->params().At(kGridGeometry).def.u.pd.value, kHexValue);
    // Hex would enable "Color 3"; it keeps the disabled state from the start because the update
    // failed.
    EXPECT_FALSE(host->params().At(kColor3).enabled());
}

}  // namespace
