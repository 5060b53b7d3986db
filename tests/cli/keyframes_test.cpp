/*
 * Checks the text form of keyframe animation: a list such as "10@0:ease,20@10" is parsed against a
 * control definition into a track, which is then asked for the control's value at a frame. One
 * table compares that value as formatted text, so rounding is covered along with interpolation. A
 * second table holds lists that have to be refused, and checks the exit code and wording of the
 * error. The tests share no mutable state.
 */
#include "keyframes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cli_error.h"
#include "control_defs.h"
#include "control_values.h"

namespace vexa::cli {
namespace {

using namespace test_support;
using host::FormatControlValue;

// The definition decides how an interpolated number ends up: 1.5 becomes 2 on the integer slider,
// while the float slider keeps 11.5625.
struct InterpolationCase {
    const char* label;
    std::function<PF_ParamDef()> make;
    const char* keys;
    // A double, because a track can be asked between whole frames, although the frames typed in a
    // key list have to be whole.
    double frame;
    const char* expected;  // FormatControlValue of the value at the frame
};

const InterpolationCase kInterpolation[] = {
    {"float slider midway", CellSizeDef, "10@0,20@10", 5, "15"},
    {"float slider at a key", CellSizeDef, "10@0,20@10", 10, "20"},
    {"held before the first key", CellSizeDef, "10@5,20@10", 0, "10"},
    {"held after the last key", CellSizeDef, "10@5,20@10", 99, "20"},
    {"single key holds everywhere", CellSizeDef, "42@7", -3, "42"},
    {"three keys, second segment", CellSizeDef, "10@0,20@10,40@20", 15, "30"},
    {"fractional frame", CellSizeDef, "10@0,110@1", 0.25, "35"},
    {"integer slider rounds", SeedDef, "0@0,3@2", 1, "2"},  // 1.5 rounds away from zero
    {"integer slider exact", SeedDef, "0@0,9999@9999", 1234, "1234"},
    {"angle in degrees", RotationDef, "0@0,90@30", 10, "30"},
    {"angle downwards", RotationDef, "45@0,-45@4", 1, "22.5"},
    {"point both axes", CenterDef, "0,0@0,100,-50@10", 3, "30,-15"},
    {"colour midway", ColorDef, "0,0,0@0,255,100,1@2", 1, "128,50,1"},
    {"colour hex keys", ColorDef, "#000000@0,#ff0000@10", 5, "128,0,0"},
    {"negative frames", CellSizeDef, "10@-10,20@10", 0, "15"},
    {"keys at the ends of the range", CellSizeDef, "10@-9999999,20@9999999", 0, "15"},
    // Angles are numbers: 350 to 10 turns back through 180, not across 0.
    {"angle the long way, as typed", RotationDef, "350@0,10@10", 5, "180"},
    {"linear named", CellSizeDef, "10@0:linear,20@10", 5, "15"},
    {"hold stays until the next key", CellSizeDef, "10@0:hold,20@10", 9.999, "10"},
    {"hold jumps at the next key", CellSizeDef, "10@0:hold,20@10", 10, "20"},
    {"hold then linear", CellSizeDef, "10@0:hold,20@10,40@20", 15, "30"},
    {"hold on an angle", RotationDef, "0@0:hold,90@10", 5, "0"},
    {"ease both ends, midway", CellSizeDef, "10@0:ease,20@10:ease", 5, "15"},
    {"ease both ends, a quarter", CellSizeDef, "10@0:ease,20@10:ease", 2.5, "11.5625"},
    {"ease out of a key", CellSizeDef, "10@0:ease,20@10", 5, "13.75"},
    {"ease into a key", CellSizeDef, "10@0,20@10:ease", 5, "16.25"},
    {"ease on a colour", ColorDef, "#000000@0:ease,#ff0000@10:ease", 2, "27,0,0"},
    {"a mode on the last key changes nothing", CellSizeDef, "10@0,20@10:hold", 20, "20"},
};

TEST(Keyframes, InterpolateByEachKeysModeAndHoldOutside) {
    for (const auto& c : kInterpolation) {
        // The definition made here is a temporary, gone after this statement, so the track has to
        // keep whatever At needs from it.
        const KeyTrack track = ParseKeyList(c.keys, c.make());
        EXPECT_EQ(FormatControlValue(track.At(c.frame)), c.expected)
            << c.label << ": " << c.keys << " at frame " << c.frame;
    }
}

TEST(Keyframes, KeyValuesComeBackExactlyAtTheirFrames) {
    const KeyTrack track = ParseKeyList("0.1,0.2@0,12.345,-7.5@7,3,4@8", CenterDef());
    for (const auto& key : track.keys()) {
        const PF_ParamDef at = track.At(double(key.frame));
        // Compares the stored fields exactly rather than as text, so even a tiny rounding error
        // from interpolating at a key would show. Frame 7 matters most, since it ends one segment
        // and starts the next.
        EXPECT_EQ(at.u.td.x_value, key.def.u.td.x_value) << "frame " << key.frame;
        EXPECT_EQ(at.u.td.y_value, key.def.u.td.y_value) << "frame " << key.frame;
    }
}

struct BadKeysCase {
    const char* label;
    std::function<PF_ParamDef()> make;
    const char* keys;
    const char* message;
};

// Equal frames are refused as well as descending ones, since two keys on one frame would leave a
// segment of zero length to interpolate over.
const BadKeysCase kBadKeys[] = {
    {"popup cannot animate", GeometryDef, "Square@0,Hex@10", "cannot be animated"},
    {"checkbox cannot animate", CheckboxDef, "on@0,off@1", "cannot be animated"},
    {"frames must increase", CellSizeDef, "10@5,20@5", "increase"},
    {"frames must increase (backwards)", CellSizeDef, "10@5,20@1", "increase"},
    {"frame not a number", CellSizeDef, "10@x", "not a whole number"},
    {"fractional frame", CellSizeDef, "10@1.5", "not a whole number"},
    {"missing comma between keys", CellSizeDef, "10@0 20@5", "separated by commas"},
    {"trailing comma", CellSizeDef, "10@0,", "after the last comma"},
    {"value out of range in a key", CellSizeDef, "10@0,9000@5", "valid range 2 to 8000"},
    {"bad value in a key", ColorDef, "0,0,0@0,300,0,0@5", "valid range 0 to 255"},
    {"point key with one number", CenterDef, "1@0,2,3@1", "X,Y"},
    // Key frames lie where a frame range can reach, so no distance between
    // two of them overflows.
    {"frames at the ends of 64 bits", CellSizeDef, "10@-9223372036854775807,20@9223372036854775807",
     "lies outside"},
    {"frame just past the range", CellSizeDef, "10@0,20@10000000", "lies outside"},
    {"frame just before the range", CellSizeDef, "10@-10000000,20@0", "lies outside"},
    {"unknown key mode", CellSizeDef, "10@0:bounce,20@5", "not linear, hold or ease"},
    {"empty key mode", CellSizeDef, "10@0:,20@5", "not linear, hold or ease"},
};

TEST(Keyframes, RefusesBadKeyLists) {
    for (const auto& c : kBadKeys) {
        try {
            ParseKeyList(c.keys, c.make());
            // Records a failure without throwing, so the remaining rows still run. An exception
            // other than CliError is not caught here and ends the test.
            ADD_FAILURE() << c.label << ": " << c.keys << " was accepted";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kUsage) << c.label;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": message was: " << e.what();
        }
    }
}

// A comma alone does not make a key list, because plain points and colours contain commas too;
// "100,200" has to stay a value.
TEST(Keyframes, KeyListsAreToldApartFromValues) {
    EXPECT_TRUE(IsKeyList("1@0"));
    EXPECT_FALSE(IsKeyList("#ff0000"));
    EXPECT_FALSE(IsKeyList("100,200"));
}

}  // namespace
}  // namespace vexa::cli
