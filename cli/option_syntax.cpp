/*
 * Turns the text of command line options into checked values: sizes, colours, ratios, regions,
 * frame ranges, frame rates, depths and numbered file names. Each parser splits its text, converts
 * the pieces and then tests the ranges, so a caller gets either a complete value or a CliError
 * with ExitCode::kUsage. Numbers are held in wide types until their limits have been tested. The
 * frame pattern works in two steps: its constructor takes the name apart once, and NameOf then
 * builds a name for each frame.
 */
#include "option_syntax.h"

#include <cstdint>
#include <limits>
#include <numeric>

#include "cli_error.h"
#include "text.h"

namespace vexa::cli {
namespace {

// Never returns, which lets callers use a parsed value right after the check, and lets ParseDepth
// end without a return.
[[noreturn]] void Fail(const char* option, std::string_view text, const std::string& why) {
    throw CliError(ExitCode::kUsage,
                   std::string("bad value ") + Quoted(text) + " for " + option + ": " + why);
}

// Converts only `part`, but a failure quotes `whole`, so the message shows the option as it was
// typed. Range limits are left to the caller.
long long Whole(const char* option, std::string_view whole, std::string_view part,
                const char* expected) {
    const auto value = ParseInteger(part);
    if (!value) Fail(option, whole, std::string("expected ") + expected);
    return *value;
}

}  // namespace

LayerSize ParseLayerSize(std::string_view text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) Fail("--size", text, "expected WxH, e.g. 1920x1080");
    LayerSize size;
    size.width = Whole("--size", text, text.substr(0, x), "WxH, e.g. 1920x1080");
    size.height = Whole("--size", text, text.substr(x + 1), "WxH, e.g. 1920x1080");
    return size;
}

Rgba ParseLayerColor(std::string_view text, Depth depth) {
    const auto parts = Split(text, ',');
    if (parts.size() != 4) Fail("--layer-color", text, "expected R,G,B,A, e.g. 0.5,0.5,0.5,1");
    double values[4];
    for (int i = 0; i < 4; ++i) {
        const auto value = ParseDouble(parts[std::size_t(i)]);
        if (!value) Fail("--layer-color", text, "expected four decimal numbers R,G,B,A");
        values[i] = *value;
    }
    const bool floatWorld = depth == Depth::k32;
    for (int i = 0; i < 4; ++i) {
        // Alpha is held to 0 to 1 at every depth, the colour channels only at 8 and 16 bits.
        // "2,0.5,0,1" is thus accepted at 32 bits and refused at 8.
        const bool limited = i == 3 || !floatWorld;
        if (limited && (values[i] < 0.0 || values[i] > 1.0)) {
            Fail("--layer-color", text,
                 std::string(i == 3 ? "alpha" : "at 8 and 16 bits each channel") +
                     " must be in the valid range 0 to 1");
        }
    }
    return Rgba{values[0], values[1], values[2], values[3]};
}

Downsample ParseDownsample(std::string_view text) {
    const auto factors = Split(text, ',');
    if (factors.size() < 1 || factors.size() > 2) {
        Fail("--downsample", text, "expected NUM/DEN or NUM/DEN,NUM/DEN");
    }
    Ratio ratios[2];
    for (std::size_t i = 0; i < factors.size(); ++i) {
        const auto parts = Split(factors[i], '/');
        if (parts.size() != 2) Fail("--downsample", text, "expected NUM/DEN, e.g. 1/2");
        Ratio& r = ratios[i];
        r.num = Whole("--downsample", text, parts[0], "NUM/DEN, e.g. 1/2");
        r.den = Whole("--downsample", text, parts[1], "NUM/DEN, e.g. 1/2");
        // The host only ever renders at full resolution or below.
        if (r.num < 1 || r.den < 1 || r.num > r.den || r.den > std::numeric_limits<int>::max()) {
            Fail("--downsample", text, "each factor must be a fraction from above 0 to 1");
        }
    }
    // A single factor serves for both: "1/2" means the same as "1/2,1/2".
    return Downsample{ratios[0], factors.size() == 2 ? ratios[1] : ratios[0]};
}

Rect ParseRegion(std::string_view text) {
    const auto parts = Split(text, ',');
    if (parts.size() != 4) Fail("--region", text, "expected L,T,R,B in pixels");
    Rect rect;
    rect.left = Whole("--region", text, parts[0], "L,T,R,B in pixels");
    rect.top = Whole("--region", text, parts[1], "L,T,R,B in pixels");
    rect.right = Whole("--region", text, parts[2], "L,T,R,B in pixels");
    rect.bottom = Whole("--region", text, parts[3], "L,T,R,B in pixels");
    const long long limit = std::numeric_limits<int>::max();
    // Negative coordinates are allowed. The limit is the same on both sides, so each value can
    // also be negated within an int.
    for (const long long v : {rect.left, rect.top, rect.right, rect.bottom}) {
        if (v < -limit || v > limit) Fail("--region", text, "coordinates out of range");
    }
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        Fail("--region", text, "needs L < R and T < B (right and bottom are exclusive)");
    }
    return rect;
}

FrameRange ParseFrames(std::string_view text) {
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) Fail("--frames", text, "expected A-B, e.g. 0-47");
    const long long first = Whole("--frames", text, text.substr(0, dash), "A-B, e.g. 0-47");
    const long long last = Whole("--frames", text, text.substr(dash + 1), "A-B, e.g. 0-47");
    // Tested while still long long, because long has only 32 bits on some platforms and the casts
    // below could otherwise change the value. A equal to B is a range of one frame.
    if (first < 0 || last < first || last > kMaxFrame) {
        Fail("--frames", text, "needs 0 <= A <= B <= " + std::to_string(kMaxFrame));
    }
    return FrameRange{long(first), long(last)};
}

FrameRate ParseFrameRate(std::string_view text) {
    constexpr long long kLargest = std::numeric_limits<std::int32_t>::max();
    // Keeps the text as typed for messages, since `text` is trimmed below.
    const std::string_view given = text;
    const auto bad = [&](const std::string& why) { Fail("--fps", given, why); };
    const char* syntax = "expected F, e.g. 24 or 29.97, or NUM/DEN, e.g. 24000/1001";
    // Plain digits only: no sign, exponent, "nan" or "inf".
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    text = Trim(text);
    std::string num;
    long long den = 1;
    const auto slash = text.find('/');
    if (slash != std::string_view::npos) {
        const auto top = text.substr(0, slash);
        const auto bottom = text.substr(slash + 1);
        // The empty tests are needed because `digits` finds nothing wrong with an empty piece.
        if (top.empty() || bottom.empty() || !digits(top) || !digits(bottom)) bad(syntax);
        num = std::string(top);
        const auto value = ParseInteger(bottom);
        if (!value) bad("DEN is too large");
        den = *value;
    } else {
        // F = digits / 10^decimals, exactly.
        const auto point = text.find('.');
        // Without a point, substr(0, npos) takes the whole text. ".5" and "24." are accepted; a
        // lone "." is not.
        const auto whole = text.substr(0, point);
        auto fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
        if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) bad(syntax);
        while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
        // Counted after trailing zeros are dropped, so "24.0000000000" passes. Nine decimals make
        // den 10^9, which still fits in 32 bits.
        if (fraction.size() > 9) bad("at most 9 decimals can be counted exactly");
        // "29.97" becomes 2997 over 100, with no floating-point rounding on the way.
        num = std::string(whole) + std::string(fraction);
        for (std::size_t i = 0; i < fraction.size(); ++i) den *= 10;
    }
    // `num` is empty for ".0", whose zeros were all dropped; it is read as 0 and refused just
    // below.
    const auto value = ParseInteger(num.empty() ? std::string_view("0") : std::string_view(num));
    if (!value) bad("the host counts time in 32-bit ticks; this rate needs more");
    long long scale = *value;
    // Must come before the division: gcd(0, 0) is 0.
    if (scale == 0 || den == 0) bad("must be above 0");
    // Reduced before the limit test, so only the lowest terms have to fit: 4800000000/200000000
    // becomes 24/1 and passes. "23.976" goes from 23976/1000 to 2997/125.
    const long long divisor = std::gcd(scale, den);
    scale /= divisor;
    den /= divisor;
    if (scale > kLargest || den > kLargest) {
        bad("the host counts time in 32-bit ticks; this rate needs more");
    }
    return FrameRate{scale, den};
}

FramePattern::FramePattern(const std::string& pattern) {
    const auto first = pattern.find('#');
    if (first == std::string::npos) {
        throw CliError(ExitCode::kUsage, "with --frames, -o " + Quoted(pattern) +
                                             " must hold a run of '#' for the frame number");
    }
    const auto end = pattern.find_first_not_of('#', first);
    const std::size_t stop = end == std::string::npos ? pattern.size() : end;
    if (pattern.find('#', stop) != std::string::npos) {
        throw CliError(ExitCode::kUsage,
                       "-o " + Quoted(pattern) + " holds more than one run of '#'");
    }
    // "out_####.png" gives the head "out_", the tail ".png" and 4 digits. A run at the very end
    // leaves the tail empty.
    head_ = pattern.substr(0, first);
    tail_ = pattern.substr(stop);
    digits_ = int(stop - first);
}

std::string FramePattern::NameOf(long frame) const {
    std::string number = std::to_string(frame);
    // Pads with zeros but never cuts: with 4 digits, frame 7 becomes 0007 and frame 12345 stays
    // whole. The size test also keeps the unsigned subtraction from wrapping.
    if (number.size() < std::size_t(digits_)) number.insert(0, std::size_t(digits_) - number.size(), '0');
    return head_ + number + tail_;
}

Depth ParseDepth(std::string_view text) {
    const auto value = ParseInteger(text);
    // An empty optional equals none of the three numbers, so text that is no integer also reaches
    // Fail.
    if (value == 8) return Depth::k8;
    if (value == 16) return Depth::k16;
    if (value == 32) return Depth::k32;
    Fail("--depth", text, "expected 8, 16 or 32");
}

}  // namespace vexa::cli
