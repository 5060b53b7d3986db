// Channel conversions between the host's three pixel depths and the straight
// doubles everything behind the pixel adapters works on.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "entry/host_api.h"

namespace vexa::plugin {

constexpr double kFullScale8 = 255.0;
// The host's 16-bit full scale is 32768, not 65535: 1.0 is a power of two,
// so 0.5 and the other binary fractions land on exact channel values.
constexpr double kFullScale16 = 32768.0;
constexpr double kInvFullScale16 = 1.0 / 32768.0;  // 2^-15, exact

// Every 8-bit value over 255.0, worked out once: a table lookup in place of
// a division per channel. Each entry is the same correctly rounded quotient
// the division gives.
struct ByteToUnitTable {
    double value[256];
};
constexpr ByteToUnitTable MakeByteToUnitTable() {
    ByteToUnitTable table{};
    for (int i = 0; i < 256; ++i) table.value[i] = i / kFullScale8;
    return table;
}
inline constexpr ByteToUnitTable kByteToUnit = MakeByteToUnitTable();

inline double ChannelToDouble(A_u_char value) { return kByteToUnit.value[value]; }
inline double ChannelToDouble(A_u_short value) { return value * kInvFullScale16; }
inline double ChannelToDouble(float value) { return value; }

// Integer channels hold 0..1 only. NaN fails both comparisons of a plain
// clamp and would reach the float-to-integer conversion, which is undefined
// for it; it is sent to 0 along with the negatives. Without branches: a
// colour clipped to 0 or 1 lands a rounding either side of it, so a branch
// on which side would follow the rounding and be mispredicted half the time.
// SSE2's scalar max and min are defined for every input: max(v, 0) gives
// 0 for NaN and v > 0 ? v : 0 otherwise (+0 for -0, which stores as the same
// 0), and min(m, 1) gives m < 1 ? m : 1.
inline double ClampForIntegerChannel(double value) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128d atLeastZero = _mm_max_sd(_mm_set_sd(value), _mm_setzero_pd());
    return _mm_cvtsd_f64(_mm_min_sd(atLeastZero, _mm_set_sd(1.0)));
#else
    if (!(value >= 0.0)) {
        return 0.0;
    }
    return value > 1.0 ? 1.0 : value;
#endif
}

// Round half up by adding 0.5 and truncating; the clamp keeps the sum inside
// the channel's range.
inline void StoreChannel(double value, A_u_char* channel) {
    *channel = static_cast<A_u_char>(ClampForIntegerChannel(value) * kFullScale8 + 0.5);
}
inline void StoreChannel(double value, A_u_short* channel) {
    *channel = static_cast<A_u_short>(ClampForIntegerChannel(value) * kFullScale16 + 0.5);
}
#if defined(__SSE2__) || defined(_M_X64)
// Two pixels' 8-bit channels at once, each lane what StoreChannel stores:
// the same clamp (SSE2's max and min take each lane as the scalar ones
// take a lone value), scale, half and truncation; as 32-bit integers.
inline __m128i ChannelBytePair(__m128d value) {
    const __m128d atLeastZero = _mm_max_pd(value, _mm_setzero_pd());
    const __m128d clamped = _mm_min_pd(atLeastZero, _mm_set1_pd(1.0));
    return _mm_cvttpd_epi32(
        _mm_add_pd(_mm_mul_pd(clamped, _mm_set1_pd(kFullScale8)), _mm_set1_pd(0.5)));
}

// Two neighbouring 8-bit pixels: the alphas of `alphas` (two pixels, read
// whole) and the colour of red, green and blue, lane 0 the first pixel.
inline void StorePixelPair(const PF_Pixel* alphas, __m128d red, __m128d green, __m128d blue,
                           PF_Pixel* out) {
    const __m128i alpha = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alphas)),
                                        _mm_set1_epi32(0xFF));
    // Each pixel's four bytes in memory order: alpha, red, green, blue.
    const __m128i pixels =
        _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(ChannelBytePair(red), 8)),
                     _mm_or_si128(_mm_slli_epi32(ChannelBytePair(green), 16),
                                  _mm_slli_epi32(ChannelBytePair(blue), 24)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pixels);
}

// The same for 16-bit channels: each lane what StoreChannel stores, as
// 32-bit integers.
inline __m128i ChannelWordPair(__m128d value) {
    const __m128d atLeastZero = _mm_max_pd(value, _mm_setzero_pd());
    const __m128d clamped = _mm_min_pd(atLeastZero, _mm_set1_pd(1.0));
    return _mm_cvttpd_epi32(
        _mm_add_pd(_mm_mul_pd(clamped, _mm_set1_pd(kFullScale16)), _mm_set1_pd(0.5)));
}

// Two neighbouring 16-bit pixels from their four channels, lane 0 the first
// pixel, in one 16-byte store.
inline void StorePixelPair(__m128d alpha, __m128d red, __m128d green, __m128d blue,
                           PF_Pixel16* out) {
    // a0 r0 a1 r1 and g0 b0 g1 b1, then each pixel's four in memory order.
    const __m128i ar = _mm_unpacklo_epi32(ChannelWordPair(alpha), ChannelWordPair(red));
    const __m128i gb = _mm_unpacklo_epi32(ChannelWordPair(green), ChannelWordPair(blue));
    // Full scale, 32768, does not fit a signed 16-bit lane, which is all
    // SSE2 packs into: the values are packed less 32768 (exactly, -32768 to
    // 0), and flipping each word's top bit adds the 32768 back.
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i first = _mm_sub_epi32(_mm_unpacklo_epi64(ar, gb), half);
    const __m128i second = _mm_sub_epi32(_mm_unpackhi_epi64(ar, gb), half);
    const __m128i words = _mm_xor_si128(_mm_packs_epi32(first, second),
                                        _mm_set1_epi16(static_cast<short>(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), words);
}
#endif

// Float worlds keep values outside 0..1: over-range light is real data there.
inline void StoreChannel(double value, float* channel) { *channel = static_cast<float>(value); }

// An 8-bit channel read and stored again unchanged comes back as the same
// byte, so a channel that passes through untouched may be copied.
constexpr bool EveryByteRoundTrips() {
    for (int i = 0; i < 256; ++i) {
        if (static_cast<int>(kByteToUnit.value[i] * kFullScale8 + 0.5) != i) return false;
    }
    return true;
}
static_assert(EveryByteRoundTrips(), "an 8-bit channel stores back as the byte it was read from");

}  // namespace vexa::plugin
