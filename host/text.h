// Small, locale-independent helpers for reading and writing the numbers and
// lists that control values and options carry. Shared by the host and the
// commands built on it, so one spelling of a number means the same
// everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

std::string_view Trim(std::string_view text);

// Splits at every separator; empty pieces are kept so "1,,2" has three.
std::vector<std::string_view> Split(std::string_view text, char separator);

// Whole-string conversions: surrounding blanks are allowed, anything else
// left over makes the text invalid. Doubles must be finite.
std::optional<double> ParseDouble(std::string_view text);
std::optional<long long> ParseInteger(std::string_view text);

// The shortest text that reads back as the same double ("0.5", "8000").
std::string FormatNumber(double value);

// The text in double quotes, with quotes and backslashes escaped, for
// messages that name a control or a value the user typed.
std::string Quoted(std::string_view text);

// The length of the UTF-8 sequence that starts at byte `at` of `text`, with
// its code point in `point`; 0 when the bytes there are not UTF-8.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, std::uint32_t& point);

// The text with everything a terminal could take as a command replaced by
// '?': control characters (C0, DEL and C1) and bytes that are not UTF-8.
// Other UTF-8 passes unchanged.
std::string Printable(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The known names nearest to a mistyped one: those fewest single-letter
// edits away (an insertion, deletion, substitution, or swap of neighbours,
// letter case ignored), in the order given. Empty when even the nearest is
// too far to be a slip: more than a third of the typed length, and never
// more than three edits.
std::vector<std::string> ClosestNames(std::string_view typed,
                                      const std::vector<std::string>& names);

// "; did you mean "render"?" or "; did you mean "Color 1", "Color 2" or
// "Color 3"?" for the closest names; empty when there are none.
std::string DidYouMean(std::string_view typed, const std::vector<std::string>& names);

}  // namespace vexa
