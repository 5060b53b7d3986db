/*
 * Turns the text of --size, --layer-color, --downsample, --region, --fps and --depth into typed
 * values, keeping no state between calls. A parser either returns a value that passed its checks
 * or throws CliError with ExitCode::kUsage through Fail, which quotes the option's text. Decimals
 * for --downsample and --fps go through ReadDecimal, which works in integers, so a factor or rate
 * is an exact fraction with no floating-point rounding.
 */
#include "option_syntax.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>

#include "cli_error.h"
#include "control_values.h"
#include "text.h"

namespace vexa::cli {
namespace {

// Never returns, which the callers rely on: they dereference an optional right after testing it,
// and ParseDepth ends in this call without a return.
[[noreturn]] void Fail(const char* option, std::string_view text, const std::string& why) {
    throw CliError(ExitCode::kUsage,
                   std::string("bad value ") + Quoted(text) + " for " + option + ": " + why);
}

// `part` is the piece to read and `whole` the full option value, passed along only so that the
// message quotes what was typed. Ranges are left to the caller.
long long Whole(const char* option, std::string_view whole, std::string_view part,
                const char* expected) {
    const auto value = ParseInteger(part);
    if (!value) Fail(option, whole, std::string("expected ") + expected);
    return *value;
}

}  // namespace

LayerSize ParseLayerSize(std::string_view text) {
    // Only the first x, in either case, splits the text; whatever follows it is read as the
    // height.
    const auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) Fail("--size", text, "expected WxH, e.g. 1920x1080");
    LayerSize size;
    size.width = Whole("--size", text, text.substr(0, x), "WxH, e.g. 1920x1080");
    size.height = Whole("--size", text, text.substr(x + 1), "WxH, e.g. 1920x1080");
    // An empty layer is a mistake in the value, not a size too large.
    if (size.width < 1 || size.height < 1)
        Fail("--size", text, "width and height must be at least 1");
    return size;
}

Rgba ParseLayerColor(std::string_view text, PixelDepth depth) {
    host::ColorText color;
    try {
        // The host's own error type is turned into a CliError here, so that the message names the
        // option.
        color = host::ParseColorText(text);
    } catch (const host::ControlValueError& e) {
        Fail("--layer-color", text, e.what());
    }
    const bool floatWorld = depth == PixelDepth::kFloat;
    for (int i = 0; i < 4; ++i) {
        const double value = color.channels[i];
        // Alpha is held to 0 to 1 at every depth, the colour channels only at 8 and 16 bits: a red
        // of 1.5 passes at 32 bits and fails at 8.
        const bool limited = i == 3 || !floatWorld;
        // Written as a negated range test so that a NaN, for which both comparisons are false, is
        // refused too.
        if (limited && !(value >= 0.0 && value <= 1.0)) {
            Fail("--layer-color", text,
                 std::string(i == 3 ? "alpha" : "at 8 and 16 bits each channel") +
                     " must be in the valid range 0 to 1 (0 to 255 as whole numbers)");
        }
    }
    return Rgba{color.channels[0], color.channels[1], color.channels[2], color.channels[3]};
}

namespace {

// Most decimals a number may have: 10^9 still fits the host's 32-bit
// denominators.
constexpr int kMostDecimals = 9;

// A decimal read as the exact fraction it names, or why it is none.
struct Decimal {
    // `ratio` holds the number only with kNone. The reasons are kept apart because ParseFrameRate
    // words each one differently, while ParseDownsample gives one message for them all.
    enum class Error { kNone, kSyntax, kTooManyDecimals, kTooLarge };
    Ratio ratio;
    Error error = Error::kNone;
};

// "0.25" as 1/4, reduced: plain digits with at most one point (no sign,
// exponent, "nan" or "inf"); zeros that end the decimals count for nothing.
Decimal ReadDecimal(std::string_view text) {
    using Error = Decimal::Error;
    text = Trim(text);
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto point = text.find('.');
    // Without a point, npos makes this the whole text. A second point lands in `decimals` and
    // fails the digit test.
    const std::string_view whole = text.substr(0, point);
    std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // One side of the point may be empty, so "5." and ".5" are numbers, but "." alone is not.
    if ((whole.empty() && decimals.empty()) || !digits(whole) || !digits(decimals)) {
        return {{}, Error::kSyntax};
    }
    while (!decimals.empty() && decimals.back() == '0') decimals.remove_suffix(1);
    if (decimals.size() > std::size_t(kMostDecimals)) return {{}, Error::kTooManyDecimals};
    // Joining the digits gives the numerator over a power of ten: "29.97" becomes 2997 over 100,
    // and "0.25" becomes 25 over 100, then 1/4. For ".0" nothing is left once the zeros are
    // dropped, hence the "0" put in below.
    const std::string both = std::string(whole) + std::string(decimals);
    const auto num = ParseInteger(both.empty() ? std::string_view("0") : std::string_view(both));
    if (!num) return {{}, Error::kTooLarge};
    Ratio ratio{*num, 1};
    for (std::size_t i = 0; i < decimals.size(); ++i) ratio.den *= 10;
    // The denominator is at least 1, so the divisor is never 0; a zero value reduces to 0/1 and is
    // left for the callers to refuse.
    const long long divisor = std::gcd(ratio.num, ratio.den);
    if (divisor > 1) {
        ratio.num /= divisor;
        ratio.den /= divisor;
    }
    return {ratio, Error::kNone};
}

}  // namespace

Downsample ParseDownsample(std::string_view text) {
    const auto factors = Split(text, ',');
    if (factors.size() < 1 || factors.size() > 2) {
        Fail("--downsample", text, "expected a factor, or one for x and one for y");
    }
    Ratio ratios[2];
    for (std::size_t i = 0; i < factors.size(); ++i) {
        Ratio& r = ratios[i];
        const auto parts = Split(factors[i], '/');
        if (parts.size() == 1) {
            const Decimal decimal = ReadDecimal(parts[0]);
            if (decimal.error != Decimal::Error::kNone) {
                Fail("--downsample", text,
                     "expected NUM/DEN or a decimal with at most " + std::to_string(kMostDecimals) +
                         " places, e.g. 1/2 or 0.5");
            }
            r = decimal.ratio;
        } else if (parts.size() == 2) {
            // A typed fraction is kept as given, not reduced: "2/4" stays 2/4, while "0.5" arrives
            // as 1/2.
            r.num = Whole("--downsample", text, parts[0], "NUM/DEN, e.g. 1/2");
            r.den = Whole("--downsample", text, parts[1], "NUM/DEN, e.g. 1/2");
        } else {
            Fail("--downsample", text, "expected NUM/DEN, e.g. 1/2");
        }
        // The host only ever renders at full resolution or below.
        if (r.num < 1 || r.den < 1 || r.num > r.den || r.den > std::numeric_limits<int>::max()) {
            // Zero and values above 1 that ReadDecimal accepts end here, such as "1.5" as 3/2.
            // With the numerator no larger than the denominator, the one limit on the denominator
            // makes both fit an int.
            Fail("--downsample", text, "each factor must be a fraction from above 0 to 1");
        }
    }
    // A single factor serves both axes: "1/2" halves x and y, "1/2,1/4" treats them separately.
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
    // The range is symmetric, so a coordinate that passes can also be negated within an int.
    // Negative coordinates are accepted here.
    const long long limit = std::numeric_limits<int>::max();
    for (const long long v : {rect.left, rect.top, rect.right, rect.bottom}) {
        if (v < -limit || v > limit) Fail("--region", text, "coordinates out of range");
    }
    if (rect.left >= rect.right || rect.top >= rect.bottom) {
        Fail("--region", text, "needs L < R and T < B (right and bottom are exclusive)");
    }
    return rect;
}

FrameRate ParseFrameRate(std::string_view text) {
    constexpr long long kLargest = std::numeric_limits<std::int32_t>::max();
    // Messages quote the value as typed, before the trimming below.
    const std::string_view given = text;
    const auto bad = [&](const std::string& why) { Fail("--fps", given, why); };
    const char* syntax = "expected F, e.g. 24 or 29.97, or NUM/DEN, e.g. 24000/1001";
    const char* tooLarge = "the host counts time in 32-bit ticks; this rate needs more";
    text = Trim(text);
    Ratio rate;
    const auto slash = text.find('/');
    if (slash != std::string_view::npos) {
        const auto top = text.substr(0, slash);
        const auto bottom = text.substr(slash + 1);
        // Digits only, so signs and blanks around the slash are refused ("24000 / 1001"). After
        // this test, a number that ParseInteger does not return is reported as too large, not as
        // bad syntax.
        const auto plain = [](std::string_view part) {
            return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (!plain(top) || !plain(bottom)) bad(syntax);
        const auto num = ParseInteger(top);
        const auto den = ParseInteger(bottom);
        if (!num) bad(tooLarge);
        if (!den) bad("DEN is too large");
        rate = Ratio{*num, *den};
    } else {
        // F = digits / 10^decimals, exactly.
        const Decimal decimal = ReadDecimal(text);
        if (decimal.error == Decimal::Error::kSyntax) bad(syntax);
        if (decimal.error == Decimal::Error::kTooManyDecimals) {
            bad("at most " + std::to_string(kMostDecimals) + " decimals can be counted exactly");
        }
        if (decimal.error == Decimal::Error::kTooLarge) bad(tooLarge);
        rate = decimal.ratio;
    }
    long long scale = rate.num;
    long long den = rate.den;
    // Must come before the reduction: 0/0 would give a divisor of 0.
    if (scale == 0 || den == 0) bad("must be above 0");
    // Reducing before the limit check lets a rate through whose typed numbers exceed 32 bits but
    // whose lowest terms fit: 4800000000/200000000 becomes 24/1.
    const long long divisor = std::gcd(scale, den);
    scale /= divisor;
    den /= divisor;
    if (scale > kLargest || den > kLargest) bad(tooLarge);
    return FrameRate{scale, den};
}

PixelDepth ParseDepth(std::string_view text) {
    // The host:: qualifier is needed, as the plain name would find this function itself.
    if (const auto depth = host::ParseDepth(text)) return *depth;
    Fail("--depth", text, "expected 8, 16 or 32");
}

}  // namespace vexa::cli
