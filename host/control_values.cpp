/*
 * Turns the text a user gives for an effect control into the value in its PF_ParamDef, and current
 * or default values back into text. SetFromText finds the control through FindControl and runs
 * ParseControlValue inside the store's Update. ParseControlValue picks a parser by param_type and
 * lets it work on a copy, which replaces the definition only once the whole text is accepted.
 * Refused text ends in a ControlValueError, an unresolved name in a HostError. Points and angles
 * are stored as fixed point, through ToFixed and FromFixed.
 */
#include "control_values.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "param_store.h"
#include "text.h"

namespace vexa::host {
namespace {

constexpr double kFixedOne = A_Fixed_ONE;
constexpr int kColorChannelMax = 255;

// The name sits in a fixed-size array, so the search for its end is bounded by that size in case
// no zero is found.
std::string ControlName(const PF_ParamDef& def) {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

[[noreturn]] void Fail(const PF_ParamDef& def, std::string_view text, const std::string& why) {
    throw ControlValueError("bad value " + Quoted(text) + " for " + Quoted(ControlName(def)) +
                            ": " + why);
}

std::string RangeText(double low, double high) {
    return FormatNumber(low) + " to " + FormatNumber(high);
}

// Both ends of the range are allowed, and a control for which ValidRange gives nothing passes
// unchecked. The angle parser and the two slider parsers call this; popup, colour and checkbox
// bound their values themselves.
void CheckRange(const PF_ParamDef& def, std::string_view text, double value) {
    const auto range = ValidRange(def);
    if (range && (value < range->first || value > range->second)) {
        Fail(def, text, "outside the valid range " + RangeText(range->first, range->second));
    }
}

// `part` is the number to read and `whole` the text quoted in an error: for the point "10,abc" the
// second call reads "abc" but reports "10,abc".
PF_Fixed ParseFixed(const PF_ParamDef& def, std::string_view whole, std::string_view part,
                    const char* what) {
    const auto number = ParseDouble(part);
    if (!number) Fail(def, whole, std::string("expected ") + what);
    const auto fixed = ToFixed(*number);
    if (!fixed) {
        Fail(def, whole,
             "outside the range fixed point can hold, " +
                 RangeText(FromFixed(std::numeric_limits<PF_Fixed>::min()),
                           FromFixed(std::numeric_limits<PF_Fixed>::max())));
    }
    return *fixed;
}

// The number of the choice called `wanted`: exact text first, then ignoring
// case. 0 when none matches; -1 when, ignoring case, several do (were two
// choices to differ only in case, picking either would be a guess).
long long ChoiceNumber(const std::vector<std::string>& choices, std::string_view wanted) {
    // Separators are skipped but keep their number. With the choices "Add", "add", "(-" and
    // "Screen", the text "add" gives 2, "screen" gives 4 and "ADD" gives -1.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (!IsSeparatorChoice(choices[i]) && choices[i] == wanted) return long(i) + 1;
    }
    long long found = 0;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (IsSeparatorChoice(choices[i]) || !EqualsIgnoreCase(choices[i], wanted)) continue;
        if (found != 0) return -1;
        found = long(i) + 1;
    }
    return found;
}

void ParsePopup(std::string_view text, PF_ParamDef& def) {
    const auto choices = PopupChoices(def);
    const std::string_view wanted = Trim(text);
    long long number = 0;
    // A whole number is taken as a choice number before the names are looked at, so "2" picks the
    // second entry even if another choice is called "2".
    if (const auto asNumber = ParseInteger(wanted)) {
        number = *asNumber;
    } else {
        number = ChoiceNumber(choices, wanted);
        if (number <= 0) {
            std::vector<std::string> names;
            std::string list;
            for (const auto& choice : choices) {
                if (IsSeparatorChoice(choice)) continue;
                names.push_back(choice);
                list += (list.empty() ? "" : ", ") + Quoted(choice);
            }
            // A suggestion is sought only when nothing matched. An ambiguous name is answered with
            // the list of choices, whose exact spelling tells them apart.
            const std::string suggestion = number < 0 ? "" : DidYouMean(wanted, names);
            Fail(def, text,
                 std::string(number < 0 ? "matches more than one choice when case is ignored"
                                        : "not a choice") +
                     (suggestion.empty() ? "; choices are " + list : suggestion));
        }
    }
    // The count the popup registered bounds the value the effect may get,
    // whatever its list of names holds.
    if (number < 1 || number > def.u.pd.num_choices) {
        Fail(def, text, "choice numbers run from 1 to " + std::to_string(def.u.pd.num_choices));
    }
    // The list of names may be shorter than num_choices, so the index is checked first. With three
    // names and num_choices of 5, number 4 is accepted without a name.
    if (std::size_t(number) <= choices.size() &&
        IsSeparatorChoice(choices[std::size_t(number - 1)])) {
        Fail(def, text, "choice " + std::to_string(number) + " is a separator line, not a choice");
    }
    def.u.pd.value = static_cast<A_long>(number);
}

void ParsePoint(std::string_view text, PF_ParamDef& def) {
    const auto parts = Split(text, ',');
    if (parts.size() != 2) Fail(def, text, "expected X,Y in layer pixels");
    // No valid range applies to a point: a coordinate may lie outside the layer and is bounded
    // only by what fixed point can hold.
    def.u.td.x_value = ParseFixed(def, text, parts[0], "X,Y in layer pixels");
    def.u.td.y_value = ParseFixed(def, text, parts[1], "X,Y in layer pixels");
}

void ParseAngle(std::string_view text, PF_ParamDef& def) {
    const PF_Fixed value = ParseFixed(def, text, text, "an angle in degrees");
    // Checked after rounding to fixed point, the form the limits are registered in, so a typed
    // limit that rounds to the registered one is accepted.
    CheckRange(def, text, FromFixed(value));
    def.u.ad.value = value;
}

// Answers -1 for anything but a hexadecimal digit, which the caller must test before adding the
// digit to a channel.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Colour text is parsed without knowing the control, so this error carries the reason alone;
// ParseColor catches it and adds the control's name and the text.
[[noreturn]] void ColorFail(const std::string& why) { throw ControlValueError(why); }

ColorText ParseHexColor(std::string_view hex) {
    // "#rgb" repeats each digit ("#f80" is "#ff8800"); the longer forms
    // give two digits a channel.
    const std::size_t digits = hex.size();
    if (digits != 3 && digits != 6 && digits != 8) ColorFail("expected #rgb, #rrggbb or #rrggbbaa");
    const std::size_t perChannel = digits == 3 ? 1 : 2;
    ColorText color;
    // Three or six digits give three channels; eight give four, the last being alpha.
    const std::size_t channels = digits / perChannel;
    for (std::size_t i = 0; i < channels; ++i) {
        int value = 0;
        for (std::size_t d = 0; d < perChannel; ++d) {
            const int digit = HexDigit(hex[i * perChannel + d]);
            if (digit < 0) ColorFail("expected #rgb, #rrggbb or #rrggbbaa in hexadecimal digits");
            value = value * 16 + digit;
        }
        // Repeating a digit d means 16 × d + d, so 8 becomes 136 and f becomes 255.
        if (perChannel == 1) value *= 17;
        color.channels[i] = double(value) / kColorChannelMax;
    }
    color.alphaGiven = channels == 4;
    return color;
}

// Stores red, green and blue in `def` and returns a note for the user when the text also gave an
// alpha, otherwise an empty string.
std::string ParseColor(std::string_view text, PF_ParamDef& def) {
    ColorText color;
    try {
        color = ParseColorText(text);
    } catch (const ControlValueError& e) {
        Fail(def, text, e.what());
    }
    // A colour control holds 8 bits a channel: fractions are rounded to the
    // nearest of its 256 steps.
    A_u_char channels[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const double value = color.channels[i];
        // Numbers written with a decimal point arrive here without a range check, so "1.0,128,0"
        // is refused at its second channel. The negated test also refuses a NaN, for which both
        // comparisons are false.
        if (!(value >= 0.0 && value <= 1.0)) {
            Fail(def, text, "each channel must be in the valid range 0 to 1");
        }
        // Whole numbers were divided by 255 on the way in, and rounding brings the same number
        // back where a plain cast could land one below. A fraction of 0.5 gives 127.5, stored as
        // 128.
        channels[i] = A_u_char(std::lround(value * kColorChannelMax));
    }
    def.u.cd.value.red = channels[0];
    def.u.cd.value.green = channels[1];
    def.u.cd.value.blue = channels[2];
    // A colour control shows no alpha to set: the opacity sliders say how
    // opaque the fills are, so the registered alpha stays.
    if (color.alphaGiven) {
        return "the alpha in " + Quoted(text) + " is ignored: " + Quoted(ControlName(def)) +
               " has red, green and blue only; its opacity is a control of its own";
    }
    return "";
}

void ParseFloatSlider(std::string_view text, PF_ParamDef& def) {
    const auto value = ParseDouble(text);
    if (!value) Fail(def, text, "expected a decimal number");
    CheckRange(def, text, *value);
    def.u.fs_d.value = *value;
}

void ParseCheckbox(std::string_view text, PF_ParamDef& def) {
    const std::string_view word = Trim(text);
    // Words are compared whole and without regard to case: "ON" sets 1, while "2" or an empty text
    // is in neither list and is refused.
    for (const char* on : {"on", "yes", "true", "1"}) {
        if (EqualsIgnoreCase(word, on)) {
            def.u.bd.value = 1;
            return;
        }
    }
    for (const char* off : {"off", "no", "false", "0"}) {
        if (EqualsIgnoreCase(word, off)) {
            def.u.bd.value = 0;
            return;
        }
    }
    Fail(def, text, "expected on or off (also yes/no, true/false, 1/0)");
}

void ParseSlider(std::string_view text, PF_ParamDef& def) {
    const auto value = ParseInteger(text);
    if (!value) Fail(def, text, "expected a whole number");
    // The slider's own range is tested first, so its limits appear in the message; the test after
    // it keeps the cast to A_long within range.
    CheckRange(def, text, double(*value));
    if (*value < std::numeric_limits<A_long>::min() ||
        *value > std::numeric_limits<A_long>::max()) {
        Fail(def, text, "too large");
    }
    def.u.sd.value = static_cast<A_long>(*value);
}

std::string FormatFixed(PF_Fixed value) { return FormatNumber(FromFixed(value)); }

std::string FormatColor(const PF_Pixel& pixel) {
    return std::to_string(pixel.red) + "," + std::to_string(pixel.green) + "," +
           std::to_string(pixel.blue);
}

// A value without a name in the list is shown as its number, which ParsePopup reads back as long
// as it lies within num_choices.
std::string FormatPopup(const PF_ParamDef& def, A_long number) {
    const auto choices = PopupChoices(def);
    if (number >= 1 && number <= A_long(choices.size())) return choices[std::size_t(number - 1)];
    return std::to_string(number);
}

// The current value (`dephault` false) or the default of any control.
std::string Format(const PF_ParamDef& def, bool dephault) {
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_POPUP:
            return FormatPopup(def, dephault ? u.pd.dephault : u.pd.value);
        case PF_Param_POINT:
            return dephault ? FormatFixed(u.td.x_dephault) + "," + FormatFixed(u.td.y_dephault)
                            : FormatFixed(u.td.x_value) + "," + FormatFixed(u.td.y_value);
        case PF_Param_ANGLE:
            return FormatFixed(dephault ? u.ad.dephault : u.ad.value);
        case PF_Param_COLOR:
            return FormatColor(dephault ? u.cd.dephault : u.cd.value);
        case PF_Param_FLOAT_SLIDER:
            return FormatNumber(dephault ? double(u.fs_d.dephault) : u.fs_d.value);
        case PF_Param_CHECKBOX:
            return (dephault ? u.bd.dephault : u.bd.value) ? "on" : "off";
        case PF_Param_SLIDER:
            return std::to_string(dephault ? u.sd.dephault : u.sd.value);
        // Types that ParseControlValue refuses to set, buttons among them, have no text.
        default:
            return "";
    }
}

}  // namespace

// These are the types that ParseControlValue and Format handle; a new settable type needs an entry
// here and a case in both.
const ValueSyntax kValueSyntaxes[7] = {
    {PF_Param_POPUP, "a choice's text, or its number counted from 1"},
    {PF_Param_POINT, "X,Y in layer pixels at full resolution"},
    {PF_Param_ANGLE, "degrees"},
    {PF_Param_COLOR, "R,G,B 0 to 255, 1.0,0.5,0 as fractions, #rgb or #rrggbb"},
    {PF_Param_FLOAT_SLIDER, "a decimal number"},
    {PF_Param_CHECKBOX, "on or off (also yes/no, true/false, 1/0)"},
    {PF_Param_SLIDER, "a whole number"},
};

// Gives the channels as fractions of full intensity. Hexadecimal digits and whole numbers are
// divided by 255, while numbers with a decimal point are passed on as they are, leaving their
// range to the caller.
ColorText ParseColorText(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == '#') return ParseHexColor(trimmed.substr(1));

    const auto parts = Split(trimmed, ',');
    if (parts.size() != 3 && parts.size() != 4) {
        ColorFail(
            "expected R,G,B or R,G,B,A (0 to 255, or 0 to 1 with a decimal point), "
            "#rgb, #rrggbb or #rrggbbaa");
    }
    ColorText color;
    color.alphaGiven = parts.size() == 4;
    bool decimal = false;
    bool onlyZeroOrOne = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = Trim(parts[i]);
        const auto value = ParseDouble(part);
        if (!value) ColorFail("expected numbers R,G,B or R,G,B,A, e.g. 255,128,0 or 1.0,0.5,0");
        // One number with a point or an exponent makes the whole colour fractional, so "1.0,1,0"
        // is not divided by 255.
        decimal = decimal || part.find_first_of(".eE") != std::string_view::npos;
        onlyZeroOrOne = onlyZeroOrOne && (*value == 0.0 || *value == 1.0);
        color.channels[i] = *value;
    }
    // Without a decimal point the numbers count as 0 to 255, unless each of them is 0 or 1:
    // "1,1,0" is full yellow, while "2,1,0" becomes 2/255, 1/255 and 0.
    if (!decimal && !onlyZeroOrOne) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const double value = color.channels[i];
            if (value < 0.0 || value > kColorChannelMax) {
                ColorFail(
                    "each channel must be in the valid range 0 to 255 (or 0 to 1 with a "
                    "decimal point)");
            }
            color.channels[i] = value / kColorChannelMax;
        }
    }
    return color;
}

std::vector<std::string> PopupChoices(const PF_ParamDef& def) {
    std::vector<std::string> choices;
    if (def.param_type != PF_Param_POPUP || def.u.pd.u.namesptr == nullptr) return choices;
    // Empty pieces and separators stay in the list, because a choice's number is its place here
    // plus one.
    for (const auto piece : Split(def.u.pd.u.namesptr, '|')) choices.emplace_back(piece);
    return choices;
}

// substr stops at the end of a shorter text, so an empty or one-character choice is simply not a
// separator.
bool IsSeparatorChoice(std::string_view choice) { return choice.substr(0, 2) == "(-"; }

std::string ParseControlValue(std::string_view text, PF_ParamDef& def) {
    // Parsed into a copy, so a refusal half way (a good X, a bad Y) leaves
    // nothing behind.
    PF_ParamDef parsed = def;
    std::string note;
    switch (def.param_type) {
        case PF_Param_POPUP:
            ParsePopup(text, parsed);
            break;
        case PF_Param_POINT:
            ParsePoint(text, parsed);
            break;
        case PF_Param_ANGLE:
            ParseAngle(text, parsed);
            break;
        case PF_Param_COLOR:
            note = ParseColor(text, parsed);
            break;
        case PF_Param_FLOAT_SLIDER:
            ParseFloatSlider(text, parsed);
            break;
        case PF_Param_CHECKBOX:
            ParseCheckbox(text, parsed);
            break;
        case PF_Param_SLIDER:
            ParseSlider(text, parsed);
            break;
        case PF_Param_BUTTON:
            throw ControlValueError(Quoted(ControlName(def)) +
                                    " is a button; it is pressed, not set");
        default:
            throw ControlValueError(Quoted(ControlName(def)) + " is a " +
                                    ParamTypeName(def.param_type) + " and holds no value to set");
    }
    // The one place that writes to the caller's definition, so new checks belong above it.
    def = parsed;
    return note;
}

std::string FormatControlValue(const PF_ParamDef& def) { return Format(def, false); }
std::string FormatControlDefault(const PF_ParamDef& def) { return Format(def, true); }

// The lowest and highest value allowed, both included, in the units the user types; nullopt for
// types without limits, such as points. Angle limits are converted from fixed point to degrees.
std::optional<std::pair<double, double>> ValidRange(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            return std::pair{double(def.u.fs_d.valid_min), double(def.u.fs_d.valid_max)};
        case PF_Param_SLIDER:
            return std::pair{double(def.u.sd.valid_min), double(def.u.sd.valid_max)};
        case PF_Param_COLOR:
            return std::pair{0.0, double(kColorChannelMax)};
        case PF_Param_POPUP:
            return std::pair{1.0, double(def.u.pd.num_choices)};
        case PF_Param_CHECKBOX:
            return std::pair{0.0, 1.0};
        case PF_Param_ANGLE:
            // An angle registered without limits turns freely.
            if (def.u.ad.valid_min == 0 && def.u.ad.valid_max == 0) return std::nullopt;
            return std::pair{FromFixed(def.u.ad.valid_min), FromFixed(def.u.ad.valid_max)};
        default:
            return std::nullopt;
    }
}

// The span of the slider itself. Typed values are checked against ValidRange instead, so they may
// lie outside this span.
std::optional<std::pair<double, double>> SliderRange(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            return std::pair{double(def.u.fs_d.slider_min), double(def.u.fs_d.slider_max)};
        case PF_Param_SLIDER:
            return std::pair{double(def.u.sd.slider_min), double(def.u.sd.slider_max)};
        default:
            return std::nullopt;
    }
}

std::optional<PF_Fixed> ToFixed(double value) {
    // Scaling by a power of two is exact, so only the rounding step decides.
    const double scaled = std::round(value * kFixedOne);
    // Tested before the cast, which is undefined for a value that does not fit, and negated so
    // that a NaN is refused too. With 65536 steps to the unit, 32767.99999 rounds to the largest
    // PF_Fixed and passes, while 32767.999999 rounds one above it and is refused.
    if (!(scaled >= double(std::numeric_limits<PF_Fixed>::min()) &&
          scaled <= double(std::numeric_limits<PF_Fixed>::max()))) {
        return std::nullopt;
    }
    return static_cast<PF_Fixed>(scaled);
}

// Exact, since a double holds each 32-bit integer and the division is by a power of two; ToFixed
// gives the same fixed value back.
double FromFixed(PF_Fixed value) { return double(value) / kFixedOne; }

// Returns a position above 0 or throws HostError, so callers need no test for a missing control.
int FindControl(const ParamStore& store, std::string_view name) {
    const int position = store.Find(std::string(name));
    // Position 0 is the host's own input layer, not a control.
    if (position > 0) return position;
    const std::vector<ParamEntry> entries = store.Entries();
    int sameButCase = 0;
    std::vector<std::string> names;
    std::string list;
    for (const ParamEntry& entry : entries) {
        if (entry.position == 0) continue;
        // Counted over every control, while the names offered in the message are only those that
        // can be set or pressed.
        if (EqualsIgnoreCase(entry.name(), name)) ++sameButCase;
        if (HoldsValue(entry.def) || entry.def.param_type == PF_Param_BUTTON) {
            names.push_back(entry.name());
            list += (list.empty() ? "" : ", ") + Quoted(entry.name());
        }
    }
    // When several names differ from the request only in case, a suggestion would be a guess, so
    // the user is asked for the exact spelling.
    if (sameButCase > 1) {
        throw HostError("control name " + Quoted(name) +
                        " is ambiguous; give it exactly as registered");
    }
    const std::string suggestion = DidYouMean(name, names);
    throw HostError("unknown control " + Quoted(name) +
                    (suggestion.empty() ? "; controls are " + list : suggestion));
}

std::string SetFromText(ParamStore& store, std::string_view name, std::string_view text) {
    std::string note;
    // The name is resolved before Update is entered, so an unknown control throws without reaching
    // it. A refused value throws out of the lambda with the definition unchanged.
    store.Update(FindControl(store, name),
                 [&](PF_ParamDef& def) { note = ParseControlValue(text, def); });
    return note;
}

}  // namespace vexa::host
