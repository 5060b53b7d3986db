// Control values as text: one table of what each control type reads, stores
// and writes back, run through the parser itself, through the host's store,
// and through the session both tessel and tessel-raw apply --set with, on the
// built module. A second table holds what every path must refuse.
#include "control_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli_error.h"
#include "control_defs.h"
#include "effect_session.h"
#include "param_store.h"

namespace vexa::host {
namespace {

using namespace test_support;

// The value fields of a definition, whatever its type: popup, checkbox and
// slider {value}; float slider {value}; angle {16.16}; point {x, y in 16.16};
// colour {red, green, blue, alpha}.
std::vector<double> ValueOf(const PF_ParamDef& def) {
    // The union's members share storage, so param_type alone decides which one may be read. Whole
    // numbers of up to 32 bits fit a double exactly, which lets the tests compare the results with
    // plain equality.
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_POPUP:
            return {double(u.pd.value)};
        case PF_Param_CHECKBOX:
            return {double(u.bd.value)};
        case PF_Param_SLIDER:
            return {double(u.sd.value)};
        case PF_Param_FLOAT_SLIDER:
            return {u.fs_d.value};
        case PF_Param_ANGLE:
            return {double(u.ad.value)};
        case PF_Param_POINT:
            // Both coordinates stay in raw 16.16 units: a point at 100 comes back as 6553600, not
            // 100. Expected values therefore have to be multiplied by kOne.
            return {double(u.td.x_value), double(u.td.y_value)};
        case PF_Param_COLOR:
            // The order here is the order of the stored column in the tables, and alpha comes last
            // even though the control's text never writes it.
            return {double(u.cd.value.red), double(u.cd.value.green), double(u.cd.value.blue),
                    double(u.cd.value.alpha)};
        // Buttons and groups end here. An empty list equals another empty list, so comparing
        // ValueOf alone can't show that such a definition was left untouched; the refusal test
        // compares bytes for that reason.
        default:
            return {};
    }
}

// The effect's controls, as control_defs.h shapes them.
const std::map<std::string, std::function<PF_ParamDef()>>& Controls() {
    // The map holds the functions that build definitions, not definitions, so a caller gets a
    // fresh default to write on. Its sorted keys also fix the order in which Fill registers the
    // controls: "Antialiasing" comes first, and the "Zebra" row further down expects the list of
    // names to begin there.
    static const std::map<std::string, std::function<PF_ParamDef()>> controls = {
        {"Blend Mode", BlendModeDef},  {"Grid Geometry", GeometryDef},
        {"Grid Center", CenterDef},    {"Grid Rotation", RotationDef},
        {"Cell Size", CellSizeDef},    {"Color 3", ColorDef},
        {"Antialiasing", CheckboxDef}, {"Dither Seed", SeedDef},
        {"Swap Colors", ButtonDef},    {"Grid", GroupDef},
    };
    return controls;
}

// A double, so that fractions survive the multiplication: 200.5 * kOne is exactly 13139968.
constexpr double kOne = 65536.0;  // 1.0 in 16.16

// One accepted text, with the value it must leave in the definition and the text that value is
// written back as. The parser, store and session tests all walk the same rows, so a new row is
// checked on the three paths at once.
struct RoundTrip {
    // Stated separately from the control so that coverage can be checked without building
    // definitions. The parser test asserts that it matches the control's real type.
    PF_ParamType type;
    const char* control;
    const char* text;
    // In the order and units ValueOf returns: one number for most types, two for a point, four for
    // a colour.
    std::vector<double> stored;
    const char* canonical;  // what FormatControlValue writes afterwards
};

// Popup values count from 1, so "hex" is 4 in Square, Diamond, Triangle, Hex, and names match
// whatever their case or outer blanks. For the tiny point, 0.000005086 * 65536 is about 0.333 and
// becomes 0, while 0.000010173 * 65536 is about 0.667 and becomes 1, written back as 1/65536. For
// colour fractions, 0.25 * 255 = 63.75 gives 64, 0.75 * 255 = 191.25 gives 191 and 0.1 * 255 =
// 25.5 gives 26.
const RoundTrip kRoundTrips[] = {
    {PF_Param_POPUP, "Blend Mode", "Soft Light", {12}, "Soft Light"},
    {PF_Param_POPUP, "Blend Mode", "12", {12}, "Soft Light"},
    {PF_Param_POPUP, "Blend Mode", "26", {26}, "Dither Only"},
    {PF_Param_POPUP, "Grid Geometry", "hex", {4}, "Hex"},
    {PF_Param_POPUP, "Grid Geometry", " Diamond ", {2}, "Diamond"},
    {PF_Param_POPUP, "Grid Geometry", "+3", {3}, "Triangle"},
    {PF_Param_POINT, "Grid Center", "100,200.5", {100 * kOne, 200.5 * kOne}, "100,200.5"},
    {PF_Param_POINT, "Grid Center", "12.5, -3", {12.5 * kOne, -3 * kOne}, "12.5,-3"},
    {PF_Param_POINT, "Grid Center", "-40,5000", {-40 * kOne, 5000 * kOne}, "-40,5000"},
    // 1/3 of a step rounds down, 2/3 rounds up: the nearest 1/65536.
    {PF_Param_POINT, "Grid Center", "0.000005086,0.000010173", {0, 1}, "0,1.52587890625e-05"},
    {PF_Param_ANGLE, "Grid Rotation", "30", {30 * kOne}, "30"},
    {PF_Param_ANGLE, "Grid Rotation", "-22.5", {-22.5 * kOne}, "-22.5"},
    {PF_Param_ANGLE, "Grid Rotation", "725", {725 * kOne}, "725"},
    {PF_Param_ANGLE, "Grid Rotation", "+1e1", {10 * kOne}, "10"},
    // Half a step goes away from zero.
    {PF_Param_ANGLE, "Grid Rotation", "0.00000762939453125", {1}, "1.52587890625e-05"},
    {PF_Param_COLOR, "Color 3", "255,0,16", {255, 0, 16, 255}, "255,0,16"},
    {PF_Param_COLOR, "Color 3", " 10, 20, 30 ", {10, 20, 30, 255}, "10,20,30"},
    {PF_Param_COLOR, "Color 3", "#F2c14e", {0xf2, 0xc1, 0x4e, 255}, "242,193,78"},
    {PF_Param_COLOR, "Color 3", "#f80", {255, 0x88, 0, 255}, "255,136,0"},
    // A decimal point anywhere makes every channel a fraction of full scale,
    // rounded to the nearest of 256 steps (halves away from zero).
    {PF_Param_COLOR, "Color 3", "1.0,0.5,0", {255, 128, 0, 255}, "255,128,0"},
    {PF_Param_COLOR, "Color 3", "0.25,0.75,1e-1", {64, 191, 26, 255}, "64,191,26"},
    // Nothing but 0s and 1s reads as fractions too: "1" is full scale.
    {PF_Param_COLOR, "Color 3", "1,1,1", {255, 255, 255, 255}, "255,255,255"},
    {PF_Param_COLOR, "Color 3", "0,0,1", {0, 0, 255, 255}, "0,0,255"},
    {PF_Param_COLOR, "Color 3", "1,2,0", {1, 2, 0, 255}, "1,2,0"},
    // A given alpha is ignored (with a note): the control has none to set.
    {PF_Param_COLOR, "Color 3", "255,128,0,64", {255, 128, 0, 255}, "255,128,0"},
    {PF_Param_COLOR, "Color 3", "#ff880080", {255, 0x88, 0, 255}, "255,136,0"},
    {PF_Param_FLOAT_SLIDER, "Cell Size", "12.75", {12.75}, "12.75"},
    {PF_Param_FLOAT_SLIDER, "Cell Size", "2", {2}, "2"},
    {PF_Param_FLOAT_SLIDER, "Cell Size", "8e3", {8000}, "8000"},
    {PF_Param_FLOAT_SLIDER, "Cell Size", " 100 ", {100}, "100"},
    {PF_Param_CHECKBOX, "Antialiasing", "off", {0}, "off"},
    {PF_Param_CHECKBOX, "Antialiasing", "ON", {1}, "on"},
    {PF_Param_CHECKBOX, "Antialiasing", "0", {0}, "off"},
    {PF_Param_CHECKBOX, "Antialiasing", "1", {1}, "on"},
    {PF_Param_CHECKBOX, "Antialiasing", "No", {0}, "off"},
    {PF_Param_CHECKBOX, "Antialiasing", "yes", {1}, "on"},
    {PF_Param_CHECKBOX, "Antialiasing", "FALSE", {0}, "off"},
    {PF_Param_CHECKBOX, "Antialiasing", "true", {1}, "on"},
    {PF_Param_SLIDER, "Dither Seed", "9999", {9999}, "9999"},
    {PF_Param_SLIDER, "Dither Seed", "0", {0}, "0"},
    {PF_Param_SLIDER, "Dither Seed", "+42", {42}, "42"},
};

// Goes into the failure messages, since a loop over a table would otherwise not show which row
// failed.
std::string Label(const RoundTrip& c) { return std::string(c.control) + " = \"" + c.text + "\""; }

TEST(ControlValues, TheTableCoversEveryTypeThatHoldsAValue) {
    // Guards the table itself: if the last row of a type were removed, the loops below would still
    // pass while no longer testing that type. A new type that holds a value has to be added to
    // this list and to ValueOf.
    std::vector<PF_ParamType> seen;
    for (const RoundTrip& c : kRoundTrips) seen.push_back(c.type);
    for (const PF_ParamType type : {PF_Param_POPUP, PF_Param_POINT, PF_Param_ANGLE, PF_Param_COLOR,
                                    PF_Param_FLOAT_SLIDER, PF_Param_CHECKBOX, PF_Param_SLIDER}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), type), seen.end()) << ParamTypeName(type);
    }
}

TEST(ControlValues, ParsesStoresAndWritesBackEachType) {
    for (const RoundTrip& c : kRoundTrips) {
        // Built anew for each row, so a value left by the row before can't make this one pass.
        PF_ParamDef def = Controls().at(c.control)();
        // Fatal, because with another type ValueOf would read a different union member and the
        // comparisons below would mean nothing.
        ASSERT_EQ(def.param_type, c.type) << Label(c);
        ASSERT_NO_THROW(ParseControlValue(c.text, def)) << Label(c);
        EXPECT_EQ(ValueOf(def), c.stored) << Label(c);
        EXPECT_EQ(FormatControlValue(def), c.canonical) << Label(c);
        // What is written reads back as the same value.
        PF_ParamDef again = Controls().at(c.control)();
        // Starts from a second fresh definition, so the value has to come from the canonical text.
        // "1,1,1" shows why this matters: it stores 255 in each colour channel and is written as
        // "255,255,255", which must then be read on the 0 to 255 scale.
        ParseControlValue(c.canonical, again);
        EXPECT_EQ(ValueOf(again), c.stored) << Label(c) << ", read back from " << c.canonical;
    }
}

// A store holding the test controls, as a parameter setup would leave it.
void Fill(ParamStore& store) {
    for (const auto& [name, make] : Controls()) {
        // A fatal assertion returns only from this function, which must be void for that, and the
        // calling test carries on with a partly filled store. The two numbers are the layer's
        // width and height.
        ASSERT_EQ(store.Add(make(), 1920, 1080).err, PF_Err_NONE) << name;
    }
}

TEST(ControlValues, TheStoreKeepsWhatTheTextSays) {
    for (const RoundTrip& c : kRoundTrips) {
        // A new store per row keeps the rows independent of one another, at the price of
        // registering the controls again.
        ParamStore store;
        Fill(store);
        ASSERT_NO_THROW(SetFromText(store, c.control, c.text)) << Label(c);
        // Looked up again by name after the write, so the check reads what the store holds and not
        // a definition the test kept.
        const ParamEntry entry = store.At(store.Find(c.control));
        EXPECT_EQ(ValueOf(entry.def), c.stored) << Label(c);
        EXPECT_EQ(FormatControlValue(entry.def), c.canonical) << Label(c);
    }
}

// The session tessel and tessel-raw both apply --set with, on the built
// module's own registrations.
TEST(ControlValues, BothCommandsStoreTheSameOnTheModule) {
    // One session serves the whole table, so rows for the same control overwrite each other and
    // the module is not loaded again for each row.
    cli::EffectSession session(TESSEL_MODULE_PATH, HostOptions{});
    for (const RoundTrip& c : kRoundTrips) {
        ASSERT_NO_THROW(session.Prepare({cli::ControlChange{false, c.control, c.text}}))
            << Label(c);
        // Prepare takes the texts and refuses bad ones; the values are read only after ApplyAt has
        // run for time 0. Keep the two in this order.
        session.ApplyAt(0.0);
        const ParamEntry entry = session.host().params().At(session.FindControl(c.control));
        EXPECT_EQ(ValueOf(entry.def), c.stored) << Label(c);
        EXPECT_EQ(FormatControlValue(entry.def), c.canonical) << Label(c);
    }
}

// A text that must be refused, and a piece of the message that says why.
struct Refusal {
    const char* control;
    const char* text;
    const char* message;
};

// Which rule refuses a colour depends on how it is spelled. "255.0,0,0" has a decimal point, so it
// is read as fractions and 255 lies far above 1, while "-1,0,0" has no point and holds more than
// 0s and 1s, so it is checked against 0 to 255. "40000,0" fails because signed 16.16 ends just
// below 32768. "2.0" is no popup choice although "2" would be, and 5 in "Blend Mode" is the
// position of a separator line.
const Refusal kRefusals[] = {
    {"Grid Geometry", "Octagon", "choices are \"Square\", \"Diamond\", \"Triangle\", \"Hex\""},
    {"Grid Geometry", "5", "from 1 to 4"},
    {"Grid Geometry", "0", "from 1 to 4"},
    {"Grid Geometry", "2.0", "not a choice"},
    {"Blend Mode", "5", "separator"},
    {"Blend Mode", "(-", "not a choice"},
    {"Grid Center", "100", "X,Y"},
    {"Grid Center", "1,2,3", "X,Y"},
    {"Grid Center", "a,b", "X,Y"},
    {"Grid Center", "1,b", "X,Y"},  // nothing half stored
    {"Grid Center", "1;2", "X,Y"},
    {"Grid Center", "40000,0", "range fixed point can hold"},
    {"Grid Rotation", "thirty", "angle in degrees"},
    {"Grid Rotation", "inf", "angle in degrees"},
    {"Color 3", "256,0,0", "valid range 0 to 255"},
    {"Color 3", "-1,0,0", "valid range 0 to 255"},
    {"Color 3", "255.0,0,0", "valid range 0 to 1"},
    {"Color 3", "1.5,0,0", "valid range 0 to 1"},
    {"Color 3", "-0.5,0,0", "valid range 0 to 1"},
    {"Color 3", "1,2", "R,G,B"},
    {"Color 3", "1,2,3,4,5", "R,G,B"},
    {"Color 3", "red", "R,G,B"},
    {"Color 3", "a,b,c", "expected numbers"},
    {"Color 3", "#ffff", "#rgb, #rrggbb or #rrggbbaa"},
    {"Color 3", "#ggffff", "#rrggbb"},
    {"Color 3", "#", "#rrggbb"},
    {"Cell Size", "9000", "valid range 2 to 8000"},
    {"Cell Size", "1.5", "valid range 2 to 8000"},
    {"Cell Size", "big", "decimal number"},
    {"Cell Size", "nan", "decimal number"},
    {"Cell Size", "40px", "decimal number"},
    {"Cell Size", "", "decimal number"},
    {"Antialiasing", "maybe", "expected on or off"},
    {"Antialiasing", "2", "expected on or off"},
    {"Dither Seed", "1.5", "whole number"},
    {"Dither Seed", "10000", "valid range 0 to 9999"},
    {"Dither Seed", "-1", "valid range 0 to 9999"},
    {"Swap Colors", "1", "pressed, not set"},
    {"Grid", "1", "holds no value"},
};

std::string Label(const Refusal& c) { return std::string(c.control) + " = \"" + c.text + "\""; }

// Looks for a fragment anywhere in the message, so the wording around it can change without
// breaking the tables.
bool Says(const std::exception& e, const char* part) {
    return std::string(e.what()).find(part) != std::string::npos;
}

TEST(ControlValues, RefusesBadValuesNamingWhyAndChangingNothing) {
    for (const Refusal& c : kRefusals) {
        PF_ParamDef def = Controls().at(c.control)();
        // Taken before parsing, because the parser writes into def itself and leaves no other
        // record of the old value.
        const PF_ParamDef before = def;
        try {
            ParseControlValue(c.text, def);
            // Reached only if nothing was thrown. It is not fatal, so the byte comparison and the
            // store check below still run for this row.
            ADD_FAILURE() << Label(c) << " was accepted";
        } catch (const ControlValueError& e) {
            EXPECT_TRUE(Says(e, c.message)) << Label(c) << ": " << e.what();
            // The parser gets no name besides the one inside def, so this also checks that it
            // takes the name from there.
            EXPECT_TRUE(Says(e, c.control)) << Label(c) << ": " << e.what();
        }
        // Compares the whole union, defaults and limits included, and so also covers the button
        // and the group, for which ValueOf returns nothing. For "1,b" it catches an X that was
        // written before Y turned out to be bad.
        EXPECT_EQ(std::memcmp(&before.u, &def.u, sizeof def.u), 0) << Label(c);

        ParamStore store;
        Fill(store);
        const int position = store.Find(c.control);
        // Copied out before the call, so that the later comparison has the old bytes and not a
        // view of the changed entry.
        const PF_ParamDefUnion stored = store.At(position).def.u;
        EXPECT_THROW(SetFromText(store, c.control, c.text), ControlValueError) << Label(c);
        const PF_ParamDefUnion after = store.At(position).def.u;
        EXPECT_EQ(std::memcmp(&stored, &after, sizeof stored), 0) << Label(c);
    }
}

TEST(ControlValues, BothCommandsRefuseTheSameAsBadUsage) {
    cli::EffectSession session(TESSEL_MODULE_PATH, HostOptions{});
    for (const Refusal& c : kRefusals) {
        try {
            // The refusal has to come from Prepare, before any ApplyAt, and as a CliError with the
            // usage exit code instead of the ControlValueError that the parser and the store
            // throw. The message must still carry the same reason.
            session.Prepare({cli::ControlChange{false, c.control, c.text}});
            ADD_FAILURE() << Label(c) << " was accepted";
        } catch (const cli::CliError& e) {
            EXPECT_EQ(e.code(), cli::ExitCode::kUsage) << Label(c);
            EXPECT_TRUE(Says(e, c.message)) << Label(c) << ": " << e.what();
        }
    }
}

TEST(ControlValues, NamesAreFoundExactlyElseIgnoringCaseWhenUnique) {
    ParamStore store;
    Fill(store);
    PF_ParamDef twin = CellSizeDef();
    // Differs from "Cell Size" in case only. With both in the store, "CELL SIZE" is still found
    // because an exact match wins, but "cell size" equals neither and matches both once case is
    // ignored, so it has to be refused.
    std::strcpy(twin.name, "CELL SIZE");
    ASSERT_EQ(store.Add(twin, 1920, 1080).err, PF_Err_NONE);
    // In each row one of the last two pointers is null, and that tells which outcome is expected:
    // a position or a refusal.
    struct Case {
        const char* name;
        const char* found;    // the control's registered name, or null
        const char* message;  // else a piece of the refusal
    };
    const Case cases[] = {
        {"Grid Geometry", "Grid Geometry", nullptr},
        {"grid geometry", "Grid Geometry", nullptr},
        {"CELL SIZE", "CELL SIZE", nullptr},
        {"cell size", nullptr, "ambiguous"},
        {"Cell Sise", nullptr, "unknown control \"Cell Sise\"; did you mean \"Cell Size\""},
        {"Colour 3", nullptr, "did you mean \"Color 3\"?"},
        {"Zebra", nullptr, "unknown control \"Zebra\"; controls are \"Antialiasing\""},
        {"", nullptr, "unknown control"},  // not the host's unnamed input layer
    };
    for (const Case& c : cases) {
        try {
            const int position = FindControl(store, c.name);
            // Fatal, since the next line would compare a name with a null pointer if a row that
            // expects a refusal were found.
            ASSERT_NE(c.found, nullptr) << c.name << " was found";
            EXPECT_EQ(store.At(position).name(), c.found) << c.name;
        } catch (const HostError& e) {
            // Says hands the pointer to std::string::find, which must not get null, so a refusal
            // nobody expected has to stop here.
            ASSERT_NE(c.message, nullptr) << c.name << ": " << e.what();
            EXPECT_TRUE(Says(e, c.message)) << c.name << ": " << e.what();
        }
    }
}

TEST(ControlValues, AnAlphaGivenToAColourControlIsNoted) {
    const struct {
        const char* text;
        bool noted;
    } cases[] = {
        {"255,128,0", false},   {"1.0,0.5,0", false},    {"#ff8800", false},  {"#f80", false},
        {"255,128,0,64", true}, {"1.0,0.5,0,0.5", true}, {"#ff880080", true},
    };
    for (const auto& c : cases) {
        PF_ParamDef def = ColorDef();
        // An empty note means there was nothing to report. Alpha in the text is no error: the
        // colour is accepted and the note is the only sign that part of it was dropped.
        const std::string note = ParseControlValue(c.text, def);
        EXPECT_EQ(!note.empty(), c.noted) << c.text << ": " << note;
        if (c.noted) {
            EXPECT_NE(note.find("alpha"), std::string::npos) << note;
        }
    }
}

// Every colour option reads one syntax; the layer colour keeps what the
// control would round away: fractions beyond 8 bits, values above full
// scale, alpha.
TEST(ControlValues, ColourTextReadsEverySpelling) {
    // Channels are red, green, blue and alpha with 1.0 as full scale, whichever scale the text
    // used. Alpha is 1.0 when none was given, so alphaGiven is needed to tell "1,1,1" from
    // "1,1,1,1".
    struct Case {
        const char* text;
        double channels[4];
        bool alphaGiven;
    };
    // Without a decimal point, 51 becomes 51 / 255 = 0.2 and 2 becomes 2 / 255, but a text of only
    // 0s and 1s is taken as fractions. "2.5,1,0" has a point and keeps 2.5, where a colour control
    // refuses "1.5,0,0". In hex, 33, 66 and 99 are 51, 102 and 153, giving 0.2, 0.4 and 0.6.
    const Case cases[] = {
        {"255,0,51", {1.0, 0.0, 0.2, 1.0}, false},
        {"255,0,51,102", {1.0, 0.0, 0.2, 0.4}, true},
        {"1,1,1,1", {1.0, 1.0, 1.0, 1.0}, true},
        {"0,1,0", {0.0, 1.0, 0.0, 1.0}, false},
        {"1,0,0,0", {1.0, 0.0, 0.0, 0.0}, true},
        {"2,0,0", {2.0 / 255, 0.0, 0.0, 1.0}, false},
        {"0.1,0.2,0.3,0.4", {0.1, 0.2, 0.3, 0.4}, true},
        {"2.5,1,0", {2.5, 1.0, 0.0, 1.0}, false},
        {"#fff", {1.0, 1.0, 1.0, 1.0}, false},
        {"#336699", {0.2, 0.4, 0.6, 1.0}, false},
        {"#33669900", {0.2, 0.4, 0.6, 0.0}, true},
        {" #AbCdEf ", {171 / 255.0, 205 / 255.0, 239 / 255.0, 1.0}, false},
    };
    for (const Case& c : cases) {
        const ColorText color = ParseColorText(c.text);
        for (int i = 0; i < 4; ++i) {
            // Exact equality works because a single division by 255 rounds to the double nearest
            // the true quotient, the same one the literal 0.2 names. Scaling by a precomputed 1 /
            // 255 could differ in the last bit and fail here.
            EXPECT_EQ(color.channels[i], c.channels[i]) << c.text << " channel " << i;
        }
        EXPECT_EQ(color.alphaGiven, c.alphaGiven) << c.text;
    }
    for (const char* bad :
         {"", "256,0,0", "-1,0,0", "1,2", "#12345", "#12345g", "1;2;3", "x,0,0"}) {
        EXPECT_THROW(ParseColorText(bad), ControlValueError) << bad;
    }
}

TEST(ControlValues, FixedPointRoundsToNearestAndRefusesOverflow) {
    struct Case {
        double value;
        // Empty means the value does not fit and ToFixed must refuse it instead of wrapping or
        // clamping.
        std::optional<PF_Fixed> fixed;
    };
    // The range is lopsided: -32768 * 65536 is exactly the smallest 32-bit number and is accepted,
    // while 32768 * 65536 = 2147483648 is one above the largest and is refused.
    const Case cases[] = {
        {0.0, 0},
        {1.0, 65536},
        {-1.0, -65536},
        {0.5 / 65536.0, 1},  // a half step goes away from zero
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
    // Fatal, because the indexes below need all 26 entries. They count from 0 and popup values
    // from 1, so choices[25] is the "Dither Only" that the table above stores as 26.
    ASSERT_EQ(choices.size(), 26u);
    EXPECT_EQ(choices[24], "Dither");
    EXPECT_EQ(choices[25], "Dither Only");
    int separators = 0;
    // Separators take up numbers without being selectable. Dropping them from the list would leave
    // 21 names and shift the value of each choice that follows one.
    for (const auto& c : choices) separators += IsSeparatorChoice(c) ? 1 : 0;
    EXPECT_EQ(separators, 5);
}

}  // namespace
}  // namespace vexa::host
