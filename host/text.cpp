/*
 * Turns typed text into trimmed pieces and checked numbers, writes values back as text, and
 * suggests names for mistyped ones. Both parsers trim first and answer nullopt unless the whole
 * remainder converts. Printable walks its input through Utf8SequenceAt one sequence at a time;
 * DidYouMean takes its candidates from ClosestNames, which ranks names by EditDistance, and passes
 * them through Quoted. No state is kept between calls. Trim and Split return views into the
 * caller's characters, so those characters must outlive the results.
 */
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace vexa {

// Empty or all-blank text gives an empty view; the early return keeps npos out of the length
// arithmetic.
std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        // After a trailing separator, start equals the size of the text. substr still accepts that
        // position, so "1," yields "1" and "", and an empty text yields one empty piece.
        start = at + 1;
    }
}

std::optional<double> ParseDouble(std::string_view text) {
    text = Trim(text);
    // from_chars refuses a leading '+'; people type it.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    // from_chars stops at the first character it cannot use, so the end pointer must be compared
    // too: "1.5x" converts without an error but leaves the "x". It also accepts "inf" and "nan",
    // which is why the result is tested for being finite.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> ParseInteger(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1.5" stops at the point and is refused here, as is a value too large for long long, which
    // from_chars reports as an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string FormatNumber(double value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string is built from the returned end. The
    // longest shortest-form double takes 24 characters, well inside the buffer.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "?";
    return std::string(buffer, end);
}

// The cast to unsigned char in the control test matters where char is signed: bytes from 0x80 up
// would otherwise be negative and turn into '?'.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters would let a crafted name rewrite the terminal.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += '?';
            continue;
        }
        out += c;
    }
    out += '"';
    return out;
}

// The caller must keep `at` below the size, since the lead byte is read unchecked, and must test
// for 0 before using `point`, which may then be unset or half built.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, std::uint32_t& point) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // The length and smallest code point of the sequence this byte starts;
    // anything else is not a lead byte.
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, point = lead & 0x1f, smallest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, point = lead & 0x0f, smallest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, point = lead & 0x07, smallest = 0x10000;
    bool valid = length != 0 && at + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        valid = (next & 0xc0) == 0x80;
        // Each continuation byte adds six bits. For e2 82 ac the lead leaves 0x2, then the value
        // grows to 0x82 and 0x20ac.
        point = (point << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and points past Unicode are not UTF-8.
    valid =
        valid && point >= smallest && point <= 0x10ffff && !(point >= 0xd800 && point <= 0xdfff);
    return valid ? length : 0;
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t point = 0;
        const std::size_t length = Utf8SequenceAt(text, i, point);
        // C0, DEL and U+0080..U+009F, the C1 controls, CSI among them.
        if (length == 0 || point < 0x20 || (point >= 0x7f && point <= 0x9f)) {
            out += '?';
            // A byte that starts no valid sequence is skipped alone, so decoding resumes at the
            // very next byte, while a control character is skipped whole and gives one '?'.
            i += length == 0 ? 1 : length;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits from a to b, a swap of neighbouring letters counting as one, since
// "fraems" for "frames" is one slip of the fingers, not two.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits between the first i letters of a and the first j of b; row
    // and column 0 stand for an empty side.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap is priced from the cell before both letters. For "fraems" and "frames",
            // d[5][5] falls from 2 to d[3][3] + 1 = 1.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
                Lower(a[i - 2]) == Lower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

constexpr std::size_t kMostEditsForASlip = 3;

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::vector<std::string> ClosestNames(std::string_view typed,
                                      const std::vector<std::string>& names) {
    const std::size_t allowed =
        std::min(kMostEditsForASlip, std::max<std::size_t>(1, typed.size() / 3));
    std::size_t best = allowed + 1;
    std::vector<std::string> closest;
    for (const auto& name : names) {
        // The lengths alone rule most names out, and keep a long typed text
        // from costing a full table.
        const std::size_t lengthGap =
            typed.size() > name.size() ? typed.size() - name.size() : name.size() - typed.size();
        if (lengthGap > best) continue;
        const std::size_t distance = EditDistance(typed, name);
        if (distance > best) continue;
        // A strictly nearer name discards those gathered so far, while an equally near one joins
        // them, and a name listed twice is kept once.
        if (distance < best) closest.clear();
        best = distance;
        if (std::find(closest.begin(), closest.end(), name) == closest.end()) {
            closest.push_back(name);
        }
    }
    return closest;
}

std::string DidYouMean(std::string_view typed, const std::vector<std::string>& names) {
    const std::vector<std::string> closest = ClosestNames(typed, names);
    if (closest.empty()) return "";
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < closest.size(); ++i) {
        // Three names are joined as one, two or three with ", " and then " or "; two names get
        // just " or ".
        if (i > 0) text += i + 1 == closest.size() ? " or " : ", ";
        text += Quoted(closest[i]);
    }
    return text + "?";
}

}  // namespace vexa
