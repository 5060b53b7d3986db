/*
 * Turns typed text into the value fields of a parameter definition and turns those fields back
 * into text. ParseControlValue and the two Format functions each switch on param_type, which
 * decides the member of the union `u` that may be touched. The parsers turn down bad text through
 * Fail, which throws a usage error naming the control and quoting what was typed. Angles and
 * points are stored in fixed point, so they pass through ToFixed on the way in and FromFixed on
 * the way out. Nothing is kept between calls: the definition passed in is all that changes.
 */
#include "control_values.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cli_error.h"
#include "param_store.h"
#include "text.h"

namespace vexa::cli {
namespace {

constexpr double kFixedScale = 65536.0;  // 16 fraction bits
constexpr int kColorChannelMax = 255;

// The name sits in a fixed-size array that a long name may fill without a terminating zero, so the
// search for its end stops at the array's size.
std::string ControlName(const PF_ParamDef& def) {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

// `text` is the whole value as typed, even when just one part of it was bad. Callers dereference
// an optional right after a check that ends here, so this must never return.
[[noreturn]] void Fail(const PF_ParamDef& def, std::string_view text, const std::string& why) {
    throw CliError(ExitCode::kUsage,
                   "bad value " + Quoted(text) + " for " + Quoted(ControlName(def)) + ": " + why);
}

std::string RangeText(double low, double high) {
    return FormatNumber(low) + " to " + FormatNumber(high);
}

// Both ends of the range are accepted. Where ValidRange gives none, as for an angle registered
// without limits, nothing is checked.
void CheckRange(const PF_ParamDef& def, std::string_view text, double value) {
    const auto range = ValidRange(def);
    if (range && (value < range->first || value > range->second)) {
        Fail(def, text, "outside the valid range " + RangeText(range->first, range->second));
    }
}

// `part` is the piece to read, one coordinate of a point or the whole of an angle; `whole` goes
// into the messages. A number that reads well can still be too big: 40000 is refused because 16
// fraction bits leave room only for -32768 up to just under 32768.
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

void ParsePopup(std::string_view text, PF_ParamDef& def) {
    const auto choices = PopupChoices(def);
    const std::string_view wanted = Trim(text);
    // 0 stands for "nothing found yet", which works because choices count from 1. With the names
    // "Add|(-|Screen", the text "Screen" stops the first loop at index 2 and gives 3.
    long long number = 0;
    // A number is tried before any text, so a choice whose own text is a whole number is reached
    // by its position, not by that text.
    if (const auto asNumber = ParseInteger(wanted)) {
        number = *asNumber;
        // This must hold before `choices` is indexed further down. With an empty list every number
        // is refused.
        if (number < 1 || number > static_cast<long long>(choices.size())) {
            Fail(def, text, "choice numbers run from 1 to " + std::to_string(choices.size()));
        }
    } else {
        // Exact text first; a case-insensitive match only when it is unique.
        for (std::size_t i = 0; i < choices.size() && number == 0; ++i) {
            if (!IsSeparatorChoice(choices[i]) && choices[i] == wanted) number = long(i) + 1;
        }
        for (std::size_t i = 0; i < choices.size() && number == 0; ++i) {
            if (!IsSeparatorChoice(choices[i]) && EqualsIgnoreCase(choices[i], wanted)) {
                number = long(i) + 1;
            }
        }
        if (number == 0) {
            std::string list;
            for (const auto& choice : choices) {
                if (IsSeparatorChoice(choice)) continue;
                list += (list.empty() ? "" : ", ") + Quoted(choice);
            }
            Fail(def, text, "not a choice; choices are " + list);
        }
    }
    // Only a typed number can arrive here on a separator, since the text searches skip them: with
    // "Add|(-|Screen", 2 is refused.
    if (IsSeparatorChoice(choices[std::size_t(number - 1)])) {
        Fail(def, text, "choice " + std::to_string(number) + " is a separator line, not a choice");
    }
    def.u.pd.value = static_cast<A_long>(number);
}

// Exactly two pieces are needed, so "5" and "1,2,3" are refused. "10,20.5" stores 655360 and
// 1343488, each coordinate times 65536.
void ParsePoint(std::string_view text, PF_ParamDef& def) {
    const auto parts = Split(text, ',');
    if (parts.size() != 2) Fail(def, text, "expected X,Y in layer pixels");
    def.u.td.x_value = ParseFixed(def, text, parts[0], "X,Y in layer pixels");
    def.u.td.y_value = ParseFixed(def, text, parts[1], "X,Y in layer pixels");
}

// The range is checked on the value after rounding to fixed point, the one that is stored, so text
// that rounds onto a limit is accepted.
void ParseAngle(std::string_view text, PF_ParamDef& def) {
    const PF_Fixed value = ParseFixed(def, text, text, "an angle in degrees");
    CheckRange(def, text, FromFixed(value));
    def.u.ad.value = value;
}

// Returns -1 for a character that is no hex digit; the caller must test for it before combining
// two digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void ParseColor(std::string_view text, PF_ParamDef& def) {
    const std::string_view trimmed = Trim(text);
    int channels[3] = {0, 0, 0};
    if (!trimmed.empty() && trimmed.front() == '#') {
        if (trimmed.size() != 7) Fail(def, text, "expected #rrggbb");
        // Channel i takes the characters at 1 + 2i and 2 + 2i, just past the '#'. In "#ff8000" the
        // second channel reads '8' and '0', giving 8 * 16 + 0 = 128.
        for (int i = 0; i < 3; ++i) {
            const int high = HexDigit(trimmed[std::size_t(1 + 2 * i)]);
            const int low = HexDigit(trimmed[std::size_t(2 + 2 * i)]);
            if (high < 0 || low < 0) Fail(def, text, "expected #rrggbb");
            channels[i] = high * 16 + low;
        }
    } else {
        const auto parts = Split(trimmed, ',');
        if (parts.size() != 3) Fail(def, text, "expected R,G,B from 0 to 255, or #rrggbb");
        for (int i = 0; i < 3; ++i) {
            const auto channel = ParseInteger(parts[std::size_t(i)]);
            if (!channel) Fail(def, text, "expected R,G,B as whole numbers from 0 to 255");
            // Checked while the number still has its full width: once narrowed to A_u_char, 256
            // would become 0.
            if (*channel < 0 || *channel > kColorChannelMax) {
                Fail(def, text, "each channel must be in the valid range 0 to 255");
            }
            channels[i] = int(*channel);
        }
    }
    // Alpha is not something the user sets; it keeps the registered value.
    def.u.cd.value.red = A_u_char(channels[0]);
    def.u.cd.value.green = A_u_char(channels[1]);
    def.u.cd.value.blue = A_u_char(channels[2]);
}

void ParseFloatSlider(std::string_view text, PF_ParamDef& def) {
    const auto value = ParseDouble(text);
    if (!value) Fail(def, text, "expected a decimal number");
    CheckRange(def, text, *value);
    def.u.fs_d.value = *value;
}

// The two words match in any mix of case. Other numbers, such as 2, are refused rather than taken
// as on.
void ParseCheckbox(std::string_view text, PF_ParamDef& def) {
    const std::string_view word = Trim(text);
    if (EqualsIgnoreCase(word, "on") || word == "1") {
        def.u.bd.value = 1;
    } else if (EqualsIgnoreCase(word, "off") || word == "0") {
        def.u.bd.value = 0;
    } else {
        Fail(def, text, "expected on, off, 1 or 0");
    }
}

void ParseSlider(std::string_view text, PF_ParamDef& def) {
    const auto value = ParseInteger(text);
    if (!value) Fail(def, text, "expected a whole number");
    // The range check comes first so that its message can name the range; the one after it guards
    // the narrowing to A_long.
    CheckRange(def, text, double(*value));
    if (*value < std::numeric_limits<A_long>::min() || *value > std::numeric_limits<A_long>::max()) {
        Fail(def, text, "too large");
    }
    def.u.sd.value = static_cast<A_long>(*value);
}

std::string FormatFixed(PF_Fixed value) { return FormatNumber(FromFixed(value)); }

std::string FormatColor(const PF_Pixel& pixel) {
    return std::to_string(pixel.red) + "," + std::to_string(pixel.green) + "," +
           std::to_string(pixel.blue);
}

// A number outside the menu is shown as digits instead of indexing past the list, which also
// covers a popup with no names.
std::string FormatPopup(const PF_ParamDef& def, A_long number) {
    const auto choices = PopupChoices(def);
    if (number >= 1 && number <= A_long(choices.size())) return choices[std::size_t(number - 1)];
    return std::to_string(number);
}

}  // namespace

// The choice at index i has number i + 1, so no piece may be dropped here, separators included.
// The pieces are copied into strings and do not depend on namesptr afterwards.
std::vector<std::string> PopupChoices(const PF_ParamDef& def) {
    std::vector<std::string> choices;
    if (def.param_type != PF_Param_POPUP || def.u.pd.namesptr == nullptr) return choices;
    for (const auto piece : Split(def.u.pd.namesptr, '|')) choices.emplace_back(piece);
    return choices;
}

// A choice shorter than two characters is fine: substr cuts its length to what is there.
bool IsSeparatorChoice(std::string_view choice) { return choice.substr(0, 2) == "(-"; }

std::string TypeName(PF_ParamType type) { return vexa::host::ParamTypeName(type); }

// These are the same types ParseControlValue has a parser for. A type added to one must be added
// to the other, and to both Format functions.
bool HoldsValue(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
        case PF_Param_ANGLE:
        case PF_Param_CHECKBOX:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_POPUP:
        case PF_Param_FLOAT_SLIDER:
            return true;
        default:
            return false;
    }
}

// Popups and checkboxes hold a value but are left out, as nothing lies between two choices or
// between on and off.
bool IsAnimatable(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
        case PF_Param_ANGLE:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_FLOAT_SLIDER:
            return true;
        default:
            return false;
    }
}

void ParseControlValue(std::string_view text, PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_POPUP: return ParsePopup(text, def);
        case PF_Param_POINT: return ParsePoint(text, def);
        case PF_Param_ANGLE: return ParseAngle(text, def);
        case PF_Param_COLOR: return ParseColor(text, def);
        case PF_Param_FLOAT_SLIDER: return ParseFloatSlider(text, def);
        case PF_Param_CHECKBOX: return ParseCheckbox(text, def);
        case PF_Param_SLIDER: return ParseSlider(text, def);
        case PF_Param_BUTTON:
            throw CliError(ExitCode::kUsage, Quoted(ControlName(def)) +
                                                 " is a button; press it with --press");
        default:
            throw CliError(ExitCode::kUsage, Quoted(ControlName(def)) + " is a " +
                                                 TypeName(def.param_type) +
                                                 " and holds no value to set");
    }
}

std::string FormatControlValue(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_POPUP: return FormatPopup(def, def.u.pd.value);
        case PF_Param_POINT: return FormatFixed(def.u.td.x_value) + "," + FormatFixed(def.u.td.y_value);
        case PF_Param_ANGLE: return FormatFixed(def.u.ad.value);
        case PF_Param_COLOR: return FormatColor(def.u.cd.value);
        case PF_Param_FLOAT_SLIDER: return FormatNumber(def.u.fs_d.value);
        case PF_Param_CHECKBOX: return def.u.bd.value ? "on" : "off";
        case PF_Param_SLIDER: return std::to_string(def.u.sd.value);
        default: return "";
    }
}

// Follows FormatControlValue case by case on the `dephault` fields; keep the two in step so that a
// default prints the way a value does.
std::string FormatControlDefault(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_POPUP: return FormatPopup(def, def.u.pd.dephault);
        case PF_Param_POINT:
            return FormatFixed(def.u.td.x_dephault) + "," + FormatFixed(def.u.td.y_dephault);
        case PF_Param_ANGLE: return FormatFixed(def.u.ad.dephault);
        case PF_Param_COLOR: return FormatColor(def.u.cd.dephault);
        case PF_Param_FLOAT_SLIDER: return FormatNumber(def.u.fs_d.dephault);
        case PF_Param_CHECKBOX: return def.u.bd.dephault ? "on" : "off";
        case PF_Param_SLIDER: return std::to_string(def.u.sd.dephault);
        default: return "";
    }
}

// Among the parsers, those for angles and both kinds of slider check against this; popups, colours
// and checkboxes test their values themselves. The colour range is for one channel, and angle
// limits are converted from fixed point to degrees.
std::optional<std::pair<double, double>> ValidRange(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: return std::pair{double(def.u.fs_d.valid_min), double(def.u.fs_d.valid_max)};
        case PF_Param_SLIDER: return std::pair{double(def.u.sd.valid_min), double(def.u.sd.valid_max)};
        case PF_Param_COLOR: return std::pair{0.0, double(kColorChannelMax)};
        case PF_Param_POPUP: return std::pair{1.0, double(def.u.pd.num_choices)};
        case PF_Param_CHECKBOX: return std::pair{0.0, 1.0};
        case PF_Param_ANGLE:
            // An angle registered without limits turns freely.
            if (def.u.ad.valid_min == 0 && def.u.ad.valid_max == 0) return std::nullopt;
            return std::pair{FromFixed(def.u.ad.valid_min), FromFixed(def.u.ad.valid_max)};
        default: return std::nullopt;
    }
}

std::optional<std::pair<double, double>> SliderRange(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: return std::pair{double(def.u.fs_d.slider_min), double(def.u.fs_d.slider_max)};
        case PF_Param_SLIDER: return std::pair{double(def.u.sd.slider_min), double(def.u.sd.slider_max)};
        default: return std::nullopt;
    }
}

std::optional<PF_Fixed> ToFixed(double value) {
    // Scaling by a power of two is exact, so only the rounding step decides.
    const double scaled = std::round(value * kFixedScale);
    // Written as "not inside" so that NaN, which fails every comparison, also gives none and never
    // reaches the cast. The test follows the rounding, so a value that rounds past the end is
    // caught: 1.5 gives 98304, while 32768 scales to 2147483648, one too many.
    if (!(scaled >= double(std::numeric_limits<PF_Fixed>::min()) &&
          scaled <= double(std::numeric_limits<PF_Fixed>::max()))) {
        return std::nullopt;
    }
    return static_cast<PF_Fixed>(scaled);
}

// Exact, since a double holds any 32-bit integer and dividing by a power of two loses no bits;
// ToFixed of the result gives the same step back.
double FromFixed(PF_Fixed value) { return double(value) / kFixedScale; }

}  // namespace vexa::cli
