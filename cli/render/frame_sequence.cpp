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
    char fill = '0';
};

// The padding of "%0Nd", "%Nd" or "%d" starting at `at` (a '%'), if it is
// one: zeros for "%0Nd", blanks for "%Nd", as printf pads.
std::optional<Token> PrintfToken(const std::string& name, std::size_t at) {
    std::size_t end = at + 1;
    int digits = 0;
    char fill = '0';
    if (end < name.size() && name[end] != '0') fill = ' ';
    if (end < name.size() && name[end] == '0') ++end;
    const std::size_t first = end;
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
    // "%0d" pads to nothing; it is no form of printf's.
    if (end == first && fill == '0' && end != at + 1) return std::nullopt;
    if (end > first) {
        const auto width = ParseInteger(std::string_view(name).substr(first, end - first));
        digits = width && *width <= kMaxPadding ? int(*width) : kMaxPadding + 1;
    }
    if (end >= name.size() || name[end] != 'd') return std::nullopt;
    return Token{at, end + 1 - at, digits, fill};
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
    return Token{at, end - at, digits, '0'};
}

// Frame places are read in the file name only: a folder's name is taken as
// it is, so that a folder called "take#2" can hold a render.
std::size_t FileNameStart(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The characters a backslash makes literal in a file name.
bool Escapable(char c) { return c == '#' || c == '@' || c == '$' || c == '%'; }

// The length of the escape at `at` in a file name: "\#" (and '@', '$',
// '%'), or "%%" as in printf; 0 when none starts there.
std::size_t EscapeAt(const std::string& name, std::size_t at) {
    if (at + 1 >= name.size()) return 0;
    if (name[at] == '\\' && Escapable(name[at + 1])) return 2;
    if (name[at] == '%' && name[at + 1] == '%') return 2;
    return 0;
}

// name[from, to) of a file name with its escapes resolved.
std::string Unescaped(const std::string& name, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t at = from; at < to; ++at) {
        if (EscapeAt(name, at) != 0 && at + 1 < to) ++at;
        text += name[at];
    }
    return text;
}

// A frame list of --frames typed in a name: digits, '-', ',' and 'x'.
bool InFrameList(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == ',' || c == 'x';
}

}  // namespace

std::vector<long> ParseFrameList(std::string_view text) {
    const char* syntax = "expected N, A-B or A-BxS, or a comma list of these, e.g. 1-10,20,30-40x5";
    struct Range {
        long long first;
        long long last;
        long long step;
    };
    std::vector<Range> ranges;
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
        // A may be negative ("-5--1", "-2-2"), so the '-' between A and B is
        // the first one past A's first character.
        const auto dash = range.find('-', 1);
        const auto first = ParseInteger(range.substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : ParseInteger(range.substr(dash + 1));
        if (!first || !last) FailFrames(text, syntax);
        if (x != std::string_view::npos && dash == std::string_view::npos) FailFrames(text, syntax);
        if (*first < -kMaxFrame || *last < *first || *last > kMaxFrame) {
            FailFrames(text, "frames must lie in -" + std::to_string(kMaxFrame) + " to " +
                                 std::to_string(kMaxFrame) + ", and A-B needs A <= B");
        }
        ranges.push_back(Range{*first, *last, step});
    }
    // One mark per possible frame from the lowest on: a list that names
    // frames many times over costs no more memory than the frame range,
    // and comes out sorted.
    long long lowest = ranges.front().first;
    for (const Range& r : ranges) lowest = std::min(lowest, r.first);
    std::vector<bool> marked;
    for (const Range& r : ranges) {
        if (marked.size() <= std::size_t(r.last - lowest))
            marked.resize(std::size_t(r.last - lowest) + 1, false);
        // The step may be any size ("1-2x9223372036854775807"): the next
        // frame is taken only when it lies within the range, never by an
        // addition that could wrap around.
        for (long long frame = r.first;; frame += r.step) {
            marked[std::size_t(frame - lowest)] = true;
            if (r.last - frame < r.step) break;
        }
    }
    std::vector<long> frames;
    for (std::size_t at = 0; at < marked.size(); ++at) {
        if (marked[at]) frames.push_back(long(lowest + (long long)at));
    }
    return frames;
}

std::optional<FramePattern> FramePattern::Find(const std::string& name, const char* option,
                                               bool withAt) {
    std::vector<Token> tokens;
    const std::size_t fileName = FileNameStart(name);
    for (std::size_t at = fileName; at < name.size();) {
        const char c = name[at];
        if (const std::size_t escape = EscapeAt(name, at)) {
            at += escape;
            continue;
        }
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
    pattern.rawHead_ = name.substr(0, token.at);
    pattern.head_ = name.substr(0, fileName) + Unescaped(name, fileName, token.at);
    pattern.token_ = name.substr(token.at, token.length);
    pattern.rawTail_ = name.substr(token.at + token.length);
    pattern.tail_ = Unescaped(name, token.at + token.length, name.size());
    pattern.digits_ = token.digits;
    pattern.fill_ = token.fill;
    return pattern;
}

std::optional<RangeInName> FramePattern::FindRange(const std::string& name, const char* option) {
    const auto pattern = Find(name, option, true);
    if (!pattern) return std::nullopt;
    // As typed, escapes and all: the name given back keeps them.
    const std::string& head = pattern->rawHead_;
    std::size_t run = head.size();
    while (run > 0 && InFrameList(head[run - 1])) --run;
    // The whole run, else the longest part of it that starts a number
    // ("v2-1001-1008#": 1001-1008, not -1001-1008).
    for (std::size_t at = run; at < head.size(); ++at) {
        const bool startsNumber =
            std::isdigit(static_cast<unsigned char>(head[at])) &&
            (at == run || !std::isdigit(static_cast<unsigned char>(head[at - 1])));
        if (at != run && !startsNumber) continue;
        const std::string frames = head.substr(at);
        try {
            ParseFrameList(frames);
        } catch (const CliError&) {
            continue;
        }
        return RangeInName{frames, head.substr(0, at) + pattern->token_ + pattern->rawTail_};
    }
    return std::nullopt;
}

std::string FramePattern::NameOf(long frame) const {
    // As printf's "%04d" pads, which oiiotool and Nuke use for every
    // pattern: the sign counts in the width and the zeros follow it, so
    // frame -5 in "####" is "-005".
    std::string number = std::to_string(frame < 0 ? -(long long)frame : (long long)frame);
    const std::size_t sign = frame < 0 ? 1 : 0;
    const std::size_t width = std::size_t(digits_);
    if (fill_ == '0' && number.size() + sign < width)
        number.insert(0, width - number.size() - sign, '0');
    if (sign != 0) number.insert(0, 1, '-');
    if (number.size() < width) number.insert(0, width - number.size(), ' ');
    return head_ + number + tail_;
}

std::string LiteralName(const std::string& name) {
    const std::size_t fileName = FileNameStart(name);
    return name.substr(0, fileName) + Unescaped(name, fileName, name.size());
}

std::string EscapedName(const std::string& path) {
    const std::size_t fileName = FileNameStart(path);
    std::string escaped = path.substr(0, fileName);
    for (std::size_t at = fileName; at < path.size(); ++at) {
        if (Escapable(path[at])) escaped += '\\';
        escaped += path[at];
    }
    return escaped;
}

}  // namespace vexa::cli
