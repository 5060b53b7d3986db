// From an output pixel to lattice coordinates, and the whole-number helpers
// every lattice shares.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "settings/render_settings.h"

namespace vexa::plugin {

// A point of the lattice plane, in cells along U and V.
struct LatticePoint {
    double u;
    double v;
};

// Pixels are sampled at their centre.
constexpr double kPixelCenter = 0.5;

// What ToLattice works out from the row alone, for the pixels of one row.
struct LatticeRow {
    double dySin;  // the row's offset from the origin times the sine
    double dyCos;  // ... times the cosine
};

inline LatticeRow ToLatticeRow(const RenderSettings& settings, std::int32_t y) {
    const double dy = static_cast<double>(y) + kPixelCenter - settings.originY;
    return {dy * settings.sinRotation, dy * settings.cosRotation};
}

// The pixel centre relative to the origin, turned back by the rotation and
// scaled to cells. No division: the inverses come with the settings. The
// row's products are the same whether worked out per pixel or once per row.
inline LatticePoint ToLattice(const RenderSettings& settings, const LatticeRow& row,
                              std::int32_t x) {
    const double dx = static_cast<double>(x) + kPixelCenter - settings.originX;
    const double u = (dx * settings.cosRotation + row.dySin) * settings.invCellU;
    const double v = (row.dyCos - dx * settings.sinRotation) * settings.invCellV;
    return {u, v};
}

inline LatticePoint ToLattice(const RenderSettings& settings, std::int32_t x, std::int32_t y) {
    return ToLattice(settings, ToLatticeRow(settings, y), x);
}

// The floor of z as a signed 32-bit cell index. Real settings keep every index
// far inside the range; a value that is not a number, or that the floor pushes
// outside the range, saturates instead of being converted with undefined
// behaviour (NaN lands on 0, which colours like any other cell).
//
// Inside the range the floor is the truncation toward zero, one less where
// that rounded a negative value up: exact, and a few instructions where the
// general floor of a double takes a longer path on a processor without a
// rounding instruction.
inline std::int32_t FloorToCell(double z) {
    constexpr double kPastHighest = 2147483648.0;  // 2^31
    // Not a number fails this test too, and -2^31 itself takes the
    // saturating branch, which gives the same value.
    if (std::fabs(z) < kPastHighest) [[likely]] {
        const std::int32_t truncated = static_cast<std::int32_t>(z);
        return static_cast<double>(truncated) > z ? truncated - 1 : truncated;
    }
    if (z >= kPastHighest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (z <= -kPastHighest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return 0;
}

// The fractional part that goes with FloorToCell: z minus the index.
inline double FractionAbove(double z, std::int32_t cell) { return z - static_cast<double>(cell); }

// Non-negative remainders of a cell-index sum. The sums are taken in 64 bits
// so that saturated indices cannot overflow; below that the signed remainder
// is lifted into range, so -1 gives 1 (mod 2) or 2 (mod 3). In two's
// complement the lowest bit is already the non-negative remainder mod 2.
inline std::int32_t NonNegativeMod2(std::int64_t n) { return static_cast<std::int32_t>(n & 1); }

inline std::int32_t NonNegativeMod3(std::int64_t n) {
    std::int64_t r = n % 3;
    if (r < 0) {
        r += 3;
    }
    return static_cast<std::int32_t>(r);
}

}  // namespace vexa::plugin
