// Channel conversions between the host's three pixel depths and the straight
// doubles everything behind the pixel adapters works on.
#pragma once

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
// for it; it is sent to 0 along with the negatives.
inline double ClampForIntegerChannel(double value) {
    if (!(value >= 0.0)) {
        return 0.0;
    }
    return value > 1.0 ? 1.0 : value;
}

// Round half up by adding 0.5 and truncating; the clamp keeps the sum inside
// the channel's range.
inline void StoreChannel(double value, A_u_char* channel) {
    *channel = static_cast<A_u_char>(ClampForIntegerChannel(value) * kFullScale8 + 0.5);
}
inline void StoreChannel(double value, A_u_short* channel) {
    *channel = static_cast<A_u_short>(ClampForIntegerChannel(value) * kFullScale16 + 0.5);
}
// Float worlds keep values outside 0..1: over-range light is real data there.
inline void StoreChannel(double value, float* channel) { *channel = static_cast<float>(value); }

}  // namespace vexa::plugin
