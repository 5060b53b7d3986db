#include "text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace vexa {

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
        start = at + 1;
    }
}

std::optional<double> ParseDouble(std::string_view text) {
    text = Trim(text);
    // from_chars refuses a leading '+'; people type it.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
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
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string FormatNumber(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return "?";
    return std::string(buffer, end);
}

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

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += (lead < 0x20 || lead == 0x7f) ? '?' : char(lead);
            ++i;
            continue;
        }
        // The length and smallest code point of the sequence this byte
        // starts; anything else is not a lead byte.
        std::size_t length = 0;
        std::uint32_t point = 0;
        std::uint32_t smallest = 0;
        if (lead >= 0xc2 && lead <= 0xdf) length = 2, point = lead & 0x1f, smallest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef) length = 3, point = lead & 0x0f, smallest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4) length = 4, point = lead & 0x07, smallest = 0x10000;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            point = (point << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and points past Unicode are not UTF-8.
        valid = valid && point >= smallest && point <= 0x10ffff &&
                !(point >= 0xd800 && point <= 0xdfff);
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        // U+0080..U+009F are the C1 controls, CSI among them.
        if (point <= 0x9f) out += '?';
        else out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace vexa
