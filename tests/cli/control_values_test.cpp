/*
 * Checks how text becomes the value held in a PF_ParamDef, how that value is printed again, and
 * how bad text is refused. Two tables drive the parsing tests: a row names a factory for a
 * definition, the text to parse, and what must come of it. Good rows are parsed, inspected through
 * a predicate and formatted back; bad rows must throw a CliError with a telling message and leave
 * the value union untouched. The remaining tests cover the control's name in messages, the
 * conversion to fixed point, and the numbering of popup choices.
 */
#include "control_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cli_error.h"
#include "test_defs.h"

namespace vexa::cli {
namespace {

using namespace vexa::cli::testing;

// A value that parses, and what it must store.
struct GoodCase {
    const char* label;
    // Called anew for each row, so no row sees a value that an earlier one stored.
    std::function<PF_ParamDef()> make;
    const char* text;
    std::function<bool(const PF_ParamDef&)> stored;
    const char* shownAs;  // FormatControlValue afterwards
};

// Popup values count from 1, and points and angles are held in steps of 1/65536: 200.5 becomes 200
// × 65536 + 32768 = 13139968. The last column is the normal spelling, which can differ from the
// input: "8e3" comes back as "8000", "#F2c14e" as "242,193,78" and "1" on a checkbox as "on".
const GoodCase kGoodCases[] = {
    {"popup by text", BlendModeDef, "Soft Light", [](auto& d) { return d.u.pd.value == 12; }, "Soft Light"},
    {"popup by number", BlendModeDef, "26", [](auto& d) { return d.u.pd.value == 26; }, "Dither Only"},
    {"popup any case", GeometryDef, "hex", [](auto& d) { return d.u.pd.value == 4; }, "Hex"},
    {"popup blanks", GeometryDef, " Diamond ", [](auto& d) { return d.u.pd.value == 2; }, "Diamond"},
    {"point pixels", CenterDef, "100,200.5",
     [](auto& d) { return d.u.td.x_value == 100 * 65536 && d.u.td.y_value == 200 * 65536 + 32768; }, "100,200.5"},
    {"point off layer", CenterDef, "-40,5000",
     [](auto& d) { return d.u.td.x_value == -40 * 65536 && d.u.td.y_value == 5000 * 65536; }, "-40,5000"},
    // 1/3 of a step rounds down, 2/3 rounds up: the nearest 1/65536.
    {"point rounds to nearest step", CenterDef, "0.000005086,0.000010173",
     [](auto& d) { return d.u.td.x_value == 0 && d.u.td.y_value == 1; }, "0,1.52587890625e-05"},
    {"angle degrees", RotationDef, "30", [](auto& d) { return d.u.ad.value == 30 * 65536; }, "30"},
    {"angle negative fraction", RotationDef, "-22.5", [](auto& d) { return d.u.ad.value == -22 * 65536 - 32768; }, "-22.5"},
    {"angle beyond a turn", RotationDef, "725", [](auto& d) { return d.u.ad.value == 725 * 65536; }, "725"},
    {"angle half step ties away from zero", RotationDef, "0.00000762939453125",
     [](auto& d) { return d.u.ad.value == 1; }, "1.52587890625e-05"},
    {"colour triple", ColorDef, "255,0,16",
     [](auto& d) { return d.u.cd.value.red == 255 && d.u.cd.value.green == 0 && d.u.cd.value.blue == 16 && d.u.cd.value.alpha == 255; }, "255,0,16"},
    {"colour hex", ColorDef, "#F2c14e",
     [](auto& d) { return d.u.cd.value.red == 0xf2 && d.u.cd.value.green == 0xc1 && d.u.cd.value.blue == 0x4e; }, "242,193,78"},
    {"float slider decimal", CellSizeDef, "12.75", [](auto& d) { return d.u.fs_d.value == 12.75; }, "12.75"},
    {"float slider at its minimum", CellSizeDef, "2", [](auto& d) { return d.u.fs_d.value == 2.0; }, "2"},
    {"float slider exponent", CellSizeDef, "8e3", [](auto& d) { return d.u.fs_d.value == 8000.0; }, "8000"},
    {"checkbox off", CheckboxDef, "off", [](auto& d) { return d.u.bd.value == 0; }, "off"},
    {"checkbox 1", CheckboxDef, "1", [](auto& d) { return d.u.bd.value == 1; }, "on"},
    {"checkbox ON", CheckboxDef, "ON", [](auto& d) { return d.u.bd.value == 1; }, "on"},
    {"slider integer", SeedDef, "9999", [](auto& d) { return d.u.sd.value == 9999; }, "9999"},
    {"slider zero", SeedDef, "0", [](auto& d) { return d.u.sd.value == 0; }, "0"},
};

TEST(ControlValues, ParsesEachTypeSyntax) {
    for (const auto& c : kGoodCases) {
        PF_ParamDef def = c.make();
        // A throw ends the test here, since the checks below would then judge a definition that
        // never took the value.
        ASSERT_NO_THROW(ParseControlValue(c.text, def)) << c.label;
        EXPECT_TRUE(c.stored(def)) << c.label << ": " << c.text;
        EXPECT_EQ(FormatControlValue(def), c.shownAs) << c.label;
    }
}

// A value that must be refused, and a piece of the message that says why.
struct BadCase {
    const char* label;
    std::function<PF_ParamDef()> make;
    const char* text;
    // Only a fragment, so the rest of the wording can change without breaking the row.
    const char* message;
};

// Several rows sit just past a limit: 10000 and -1 around the slider's 0 to 9999, 5 and 0 around a
// popup of 4 choices, 256 for a colour channel. The point 40000 fails because 40000 × 65536 =
// 2621440000 is more than a 32-bit PF_Fixed can hold.
const BadCase kBadCases[] = {
    {"popup unknown text", GeometryDef, "Octagon", "choices are \"Square\", \"Diamond\", \"Triangle\", \"Hex\""},
    {"popup number too big", GeometryDef, "5", "from 1 to 4"},
    {"popup number zero", GeometryDef, "0", "from 1 to 4"},
    {"popup separator by number", BlendModeDef, "5", "separator"},
    {"popup separator by text", BlendModeDef, "(-", "not a choice"},
    {"point one number", CenterDef, "100", "X,Y"},
    {"point three numbers", CenterDef, "1,2,3", "X,Y"},
    {"point not a number", CenterDef, "a,b", "X,Y"},
    {"point beyond fixed point", CenterDef, "40000,0", "range fixed point can hold"},
    {"angle words", RotationDef, "thirty", "angle in degrees"},
    {"angle infinite", RotationDef, "inf", "angle in degrees"},
    {"colour channel above 255", ColorDef, "256,0,0", "valid range 0 to 255"},
    {"colour negative", ColorDef, "-1,0,0", "valid range 0 to 255"},
    {"colour fraction", ColorDef, "0.5,0,0", "whole numbers"},
    {"colour two channels", ColorDef, "1,2", "R,G,B"},
    {"colour short hex", ColorDef, "#fff", "#rrggbb"},
    {"colour bad hex digit", ColorDef, "#ggffff", "#rrggbb"},
    {"float slider above range", CellSizeDef, "9000", "valid range 2 to 8000"},
    {"float slider below range", CellSizeDef, "1.5", "valid range 2 to 8000"},
    {"float slider not a number", CellSizeDef, "big", "decimal number"},
    {"float slider nan", CellSizeDef, "nan", "decimal number"},
    {"float slider trailing text", CellSizeDef, "40px", "decimal number"},
    {"checkbox yes", CheckboxDef, "yes", "on, off, 1 or 0"},
    {"slider fraction", SeedDef, "1.5", "whole number"},
    {"slider above range", SeedDef, "10000", "valid range 0 to 9999"},
    {"slider below range", SeedDef, "-1", "valid range 0 to 9999"},
    {"button", ButtonDef, "1", "--press"},
    {"group", GroupDef, "1", "holds no value"},
};

TEST(ControlValues, RefusesBadValuesNamingWhy) {
    for (const auto& c : kBadCases) {
        PF_ParamDef def = c.make();
        // Kept for the byte comparison after the catch, which must find the value union as it was.
        const PF_ParamDef before = def;
        try {
            ParseControlValue(c.text, def);
            // Records the failure without leaving the loop, so the remaining rows are still tried.
            ADD_FAILURE() << c.label << ": " << c.text << " was accepted";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kUsage) << c.label;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": message was: " << e.what();
        }
        // Nothing is clamped or half-stored on a refusal.
        EXPECT_EQ(std::memcmp(&before.u, &def.u, sizeof def.u), 0) << c.label;
    }
}

TEST(ControlValues, MessagesNameTheControl) {
    PF_ParamDef def = CellSizeDef();
    try {
        // 0 is below the slider's minimum of 2, so the call has to throw.
        ParseControlValue("0", def);
        FAIL();
    } catch (const CliError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Cell Size\""), std::string::npos) << e.what();
    }
}

TEST(ControlValues, FixedPointRoundsToNearestAndRefusesOverflow) {
    struct Case {
        double value;
        // Empty when the value does not fit, which keeps a refusal distinct from a true 0.
        std::optional<PF_Fixed> fixed;
    };
    // The divisions by 65536 are exact in binary, so 0.5 / 65536.0 is truly half a step and tests
    // the tie. The range is lopsided: -32768 × 65536 is exactly the smallest 32-bit value, while
    // 32768 × 65536 = 2147483648 is one more than the largest.
    const Case cases[] = {
        {0.0, 0},
        {1.0, 65536},
        {-1.0, -65536},
        {0.5 / 65536.0, 1},    // a half step goes away from zero
        {-0.5 / 65536.0, -1},
        {0.49 / 65536.0, 0},
        {32767.0, 32767 * 65536},
        {-32768.0, std::numeric_limits<PF_Fixed>::min()},
        {32768.0, std::nullopt},
        {-32768.5, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToFixed(c.value), c.fixed) << "for " << c.value;
    }
}

TEST(ControlValues, PopupChoicesKeepSeparatorsInTheNumbering) {
    const auto choices = PopupChoices(BlendModeDef());
    // Must stop the test on a mismatch, because the indexing below needs all 26 entries.
    ASSERT_EQ(choices.size(), 26u);
    // Index 24 is popup value 25: the list counts from 0, the stored value from 1.
    EXPECT_EQ(choices[24], "Dither");
    EXPECT_EQ(choices[25], "Dither Only");
    int separators = 0;
    for (const auto& c : choices) separators += IsSeparatorChoice(c) ? 1 : 0;
    EXPECT_EQ(separators, 5);
}

}  // namespace
}  // namespace vexa::cli
