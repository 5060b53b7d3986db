// Control values as people write them. Every program on the host reads,
// writes and range-checks the text of a control here and nowhere else, so a
// value typed for `tessel`, for `tessel-raw` or in a test means the same and
// is shown the same way.
//
// The syntax, by control type (the text ParseControlValue reads and
// FormatControlValue writes; blanks around a value are ignored):
//   popup         a choice's text (exact, else a unique match ignoring case)
//                 or its number counted from 1; separators take a number but
//                 cannot be chosen. Written as the choice's text.
//   point         "X,Y" in layer pixels at full resolution.
//   angle         degrees.
//   color         any colour ParseColorText reads, rounded to 8 bits a
//                 channel; a given alpha is ignored with a note, as the
//                 control has none. Written as "R,G,B".
//   float slider  a decimal number.
//   checkbox      on/off, yes/no, true/false (any case) or 1/0. Written as
//                 "on" or "off".
//   slider        a whole number.
// Points and angles are kept in 16.16 fixed point, rounded to the nearest
// step. A value outside the control's valid range is refused, never clamped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_api.h"
#include "host_error.h"
#include "param_types.h"

namespace vexa::host {

class ParamStore;

// A text that is not a value of its control. The message names the text, the
// control and why: bad value "9000" for "Cell Size": outside the valid range
// 2 to 8000.
class ControlValueError : public HostError {
public:
    using HostError::HostError;
};

// The syntax above in a line per type, as the commands' help shows it.
struct ValueSyntax {
    PF_ParamType type;
    const char* syntax;
};
extern const ValueSyntax kValueSyntaxes[7];

// A colour as every colour option reads it, in fractions of full scale:
//   "R,G,B" or "R,G,B,A"  whole numbers 0 to 255; with a decimal point in
//                         any of them ("1.0,0.5,0"), fractions of full scale;
//   "#rgb", "#rrggbb", "#rrggbbaa"  hexadecimal, as on the web.
// A list of nothing but 0s and 1s ("1,1,1,1") is read as fractions, 0 or
// full scale, as colours were written before whole numbers were read: no one
// means 1/255 by "1". Alpha is opaque when not given.
struct ColorText {
    double channels[4] = {0.0, 0.0, 0.0, 1.0};  // red, green, blue, alpha
    bool alphaGiven = false;
};
// Throws ControlValueError saying only why ("expected #rgb, #rrggbb or
// #rrggbbaa"), for the caller to name the option or control. Fractions may
// lie outside 0..1 (a float layer may be brighter than full scale); whole
// numbers and hexadecimal cannot.
ColorText ParseColorText(std::string_view text);

// The choices of a popup in menu order, numbered from 1; separator lines
// ("(-") are included because they take a number.
std::vector<std::string> PopupChoices(const PF_ParamDef& def);
bool IsSeparatorChoice(std::string_view choice);

// Stores the value spelled by `text` in `def`, a copy of the control's
// definition. On a refusal `def` is left as it was and ControlValueError
// says why. Returns a note for the user when part of an accepted text has
// no effect (the alpha given to a colour control), else an empty string.
std::string ParseControlValue(std::string_view text, PF_ParamDef& def);

// The current value, or the default, in the syntax ParseControlValue reads.
// Empty for controls that hold no value.
std::string FormatControlValue(const PF_ParamDef& def);
std::string FormatControlDefault(const PF_ParamDef& def);

// Valid and slider ranges in the units people type (degrees for angles,
// 0 to 255 for colour channels); none for types without one.
std::optional<std::pair<double, double>> ValidRange(const PF_ParamDef& def);
std::optional<std::pair<double, double>> SliderRange(const PF_ParamDef& def);

// 16.16 fixed point, rounded to the nearest step (ties away from zero);
// none when the value does not fit in 32 bits.
std::optional<PF_Fixed> ToFixed(double value);
double FromFixed(PF_Fixed value);

// The position of the control called `name` in `store` (exact, else a unique
// match ignoring case). Throws HostError suggesting the nearest names (else
// naming the controls there are), or saying the name is ambiguous.
int FindControl(const ParamStore& store, std::string_view name);

// Sets the control called `name` from text, in one step under the store's
// lock. Throws HostError for an unknown name and ControlValueError for a bad
// value; the store is unchanged after either. Returns ParseControlValue's
// note.
std::string SetFromText(ParamStore& store, std::string_view name, std::string_view text);

}  // namespace vexa::host
