// The position hash behind "Dither" and "Dither Only": each pixel shows the
// fill when its amount f exceeds a threshold hashed from the pixel's position
// and the seed, so over an area of constant f about that share of pixels
// shows it.
#pragma once

#include <cstdint>

#include "settings/render_settings.h"

namespace vexa::plugin {

// The hash keeps 31 bits; the threshold is that value over its largest.
constexpr std::uint32_t kDitherValueMask = 0x7FFFFFFFu;
constexpr double kDitherValueMax = 2147483647.0;
// One past the largest hash value.
constexpr std::uint32_t kDitherValueEnd = kDitherValueMask + 1u;

// A value from 0 to 2^31 - 1, hashed from the pixel's position (shifted by
// the dither offsets, so the pattern stays fixed to the layer whatever
// rectangle is rendered) and the seed. Every step is unsigned 32-bit
// arithmetic that wraps, so negative positions act as their two's complement
// and sums past 2^31 are well defined. No generator state: the same pixel
// gets the same value on every thread and in every render.
inline std::uint32_t DitherValue(std::int32_t x, std::int32_t y, const RenderSettings& s) {
    // 2^32 / golden ratio (odd): consecutive rows and columns land far apart.
    constexpr std::uint32_t kSpread = 0x9E3779B1u;
    // Odd multiplier of a two-round xor-shift-multiply integer mix, which
    // makes every input bit reach every output bit.
    constexpr std::uint32_t kAvalanche = 0x045D9F3Bu;

    const std::uint32_t column =
        static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(s.ditherOffsetX);
    const std::uint32_t row =
        static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(s.ditherOffsetY);
    std::uint32_t h = column * kSpread;
    h = h ^ s.ditherSeed;
    h = h ^ (h >> 16);
    h = h * kAvalanche;
    h = h ^ (h >> 16) ^ (row * kSpread);
    h = h ^ (h >> 16);
    h = h * kAvalanche;
    return (h ^ (h >> 16)) & kDitherValueMask;
}

// The threshold from 0 to 1, both included.
inline double DitherThreshold(std::int32_t x, std::int32_t y, const RenderSettings& s) {
    return static_cast<double>(DitherValue(x, y, s)) / kDitherValueMax;
}

// Whether an amount f shows the fill at a hash value. Strict: f equal to the
// threshold does not, so f = 0 never shows it, even where the threshold is 0.
inline bool DitherShowsFill(double f, std::uint32_t value) {
    return f > static_cast<double>(value) / kDitherValueMax;
}

// The first hash value at which amount f no longer shows the fill
// (kDitherValueEnd when every value shows it): DitherShowsFill(f, v) is
// exactly v < DitherCut(f). The rounded quotient v / kDitherValueMax never
// falls as v grows, so the values that show the fill are the ones below a
// cut, found here by bisection with the comparison itself. A render works it
// out once per amount and the pixels compare integers.
inline std::uint32_t DitherCut(double f) {
    std::uint32_t shows = 0;                // every value below this one shows the fill
    std::uint32_t hides = kDitherValueEnd;  // and none from this one on
    while (shows < hides) {
        const std::uint32_t mid = shows + (hides - shows) / 2;
        if (DitherShowsFill(f, mid)) {
            shows = mid + 1;
        } else {
            hides = mid;
        }
    }
    return shows;
}

}  // namespace vexa::plugin
