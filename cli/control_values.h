// Reading and writing control values as users type them for --set, and as
// `tessel params` shows them. Works on copies of the definitions the module
// registered, so it needs nothing of a running host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_api.h"

namespace vexa::cli {

// The choices of a popup in menu order, numbered from 1; separator lines
// ("(-") are included because they take a number.
std::vector<std::string> PopupChoices(const PF_ParamDef& def);
bool IsSeparatorChoice(std::string_view choice);

// "popup", "float slider" and so on; "type N" for one we don't know.
std::string TypeName(PF_ParamType type);

// Controls that hold a value a user can set (not groups, buttons or layers).
bool HoldsValue(const PF_ParamDef& def);
// Controls whose value can change linearly over time.
bool IsAnimatable(const PF_ParamDef& def);

// Stores the value spelled by `text` in `def`, a copy of the control's
// definition. Popups take a choice's text or 1-based number, points "X,Y" in
// layer pixels, angles degrees, colours "R,G,B" (0 to 255) or "#rrggbb",
// float sliders a decimal, checkboxes on/off/1/0, sliders an integer.
// A value outside the valid range is an error naming the range; nothing is
// clamped. Throws CliError with ExitCode::kUsage.
void ParseControlValue(std::string_view text, PF_ParamDef& def);

// The current value, or the default, in the syntax ParseControlValue reads.
std::string FormatControlValue(const PF_ParamDef& def);
std::string FormatControlDefault(const PF_ParamDef& def);

// Valid and slider ranges in the units users type; none for types without.
std::optional<std::pair<double, double>> ValidRange(const PF_ParamDef& def);
std::optional<std::pair<double, double>> SliderRange(const PF_ParamDef& def);

// Fixed point with 16 fraction bits, rounded to the nearest step (ties away
// from zero); none when the value does not fit in 32 bits.
std::optional<PF_Fixed> ToFixed(double value);
double FromFixed(PF_Fixed value);

}  // namespace vexa::cli
