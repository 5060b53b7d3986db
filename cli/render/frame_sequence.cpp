#include "frame_sequence.h"

#include <algorithm>
#include <cctype>

#include "cli_error.h"
#include "keyframes.h"
#include "text.h"

namespace vexa::cli {
namespace {

// A lone '#' stands for a four-digit number, as oiiotool reads it.
constexpr int kLoneHashDigits = 4;
// No file system takes a name component longer than this, so a wider
// padding could only fail later, after rendering.
constexpr int kMaxPadding = 255;

[[noreturn]] void FailFrames(std::string_view text, const std::string& why) {
    throw CliError(ExitCode::kUsage, "bad value " + Quoted(text) + " for --frames: " + why);
}

struct Token {
    std::size_t at = 0;
    std::size_t length = 0;
    int digits = 0;
};

// The padding of "%0Nd" or "%d" starting at `at` (a '%'), if it is one.
std::optional<Token> PrintfToken(const std::string& name, std::size_t at) {
    std::size_t end = at + 1;
    int digits = 0;
    if (end < name.size() && name[end] == '0') {
        ++end;
        const std::size_t first = end;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        if (end == first) return std::nullopt;
        const auto width = ParseInteger(std::string_view(name).substr(first, end - first));
        digits = width && *width <= kMaxPadding ? int(*width) : kMaxPadding + 1;
    }
    if (end >= name.size() || name[end] != 'd') return std::nullopt;
    return Token{at, end + 1 - at, digits};
}

// The padding of "$FN" or "$F" starting at `at` (a '$'), if it is one.
std::optional<Token> HoudiniToken(const std::string& name, std::size_t at) {
    if (at + 1 >= name.size() || name[at + 1] != 'F') return std::nullopt;
    std::size_t end = at + 2;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    int digits = 0;
    if (end > at + 2) {
        const auto width = ParseInteger(std::string_view(name).substr(at + 2, end - at - 2));
        digits = width && *width <= kMaxPadding ? int(*width) : kMaxPadding + 1;
    }
    return Token{at, end - at, digits};
}

}  // namespace

std::vector<long> ParseFrameList(std::string_view text) {
    const char* syntax = "expected N, A-B or A-BxS, or a comma list of these, e.g. 1-10,20,30-40x5";
    // One mark per possible frame: a list that names frames many times over
    // costs no more memory than the frame range, and comes out sorted.
    std::vector<bool> marked;
    for (const std::string_view part : Split(text, ',')) {
        const std::string_view item = Trim(part);
        const auto x = item.find('x');
        const std::string_view range = item.substr(0, x);
        long long step = 1;
        if (x != std::string_view::npos) {
            const auto value = ParseInteger(item.substr(x + 1));
            if (!value) FailFrames(text, syntax);
            if (*value < 1) FailFrames(text, "the step S of A-BxS must be 1 or more");
            step = *value;
        }
        // Frames are never negative, so a '-' past the first character
        // separates A from B.
        const auto dash = range.find('-', 1);
        const auto first = ParseInteger(range.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : ParseInteger(range.substr(dash + 1));
        if (!first || !last) FailFrames(text, syntax);
        if (x != std::string_view::npos && dash == std::string_view::npos) FailFrames(text, syntax);
        if (*first < 0 || *last < *first || *last > kMaxFrame) {
            FailFrames(text, "frames must lie in 0 to " + std::to_string(kMaxFrame) +
                                 ", and A-B needs A <= B");
        }
        if (marked.size() <= std::size_t(*last)) marked.resize(std::size_t(*last) + 1, false);
        for (long long frame = *first; frame <= *last; frame += step) marked[std::size_t(frame)] = true;
    }
    std::vector<long> frames;
    for (std::size_t frame = 0; frame < marked.size(); ++frame) {
        if (marked[frame]) frames.push_back(long(frame));
    }
    return frames;
}

std::optional<FramePattern> FramePattern::Find(const std::string& name, const char* option,
                                               bool withAt) {
    std::vector<Token> tokens;
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        if (c == '#' || (c == '@' && withAt)) {
            const std::size_t end = std::min(name.find_first_not_of(c, at), name.size());
            const int run = int(std::min<std::size_t>(end - at, kMaxPadding + 1));
            tokens.push_back(Token{at, end - at, c == '#' && run == 1 ? kLoneHashDigits : run});
            at = end;
            continue;
        }
        std::optional<Token> token;
        if (c == '%') token = PrintfToken(name, at);
        if (c == '$') token = HoudiniToken(name, at);
        if (token) {
            tokens.push_back(*token);
            at += token->length;
            continue;
        }
        ++at;
    }
    if (tokens.empty()) return std::nullopt;
    if (tokens.size() > 1) {
        throw CliError(ExitCode::kUsage, std::string(option) + " " + Quoted(name) +
                                             " holds more than one place for the frame number");
    }
    const Token& token = tokens.front();
    if (token.digits > kMaxPadding) {
        throw CliError(ExitCode::kUsage, std::string(option) + " " + Quoted(name) +
                                             " pads the frame number to more than " +
                                             std::to_string(kMaxPadding) + " digits");
    }
    FramePattern pattern;
    pattern.head_ = name.substr(0, token.at);
    pattern.token_ = name.substr(token.at, token.length);
    pattern.tail_ = name.substr(token.at + token.length);
    pattern.digits_ = token.digits;
    return pattern;
}

std::string FramePattern::NameOf(long frame) const {
    std::string number = std::to_string(frame);
    if (number.size() < std::size_t(digits_)) {
        number.insert(0, std::size_t(digits_) - number.size(), '0');
    }
    return head_ + number + tail_;
}

}  // namespace vexa::cli
