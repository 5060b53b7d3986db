// The skewed frame shared by the triangle and hex lattices: a triangular
// lattice of points with spacing one cell, whose points have whole skewed
// coordinates N and O.
#pragma once

#include <cstdint>

#include "shading/lattice_coords.h"

namespace vexa::plugin {

constexpr double kInvSqrt3 = 0.5773502691896257;      // 1/sqrt 3: tan 30 degrees, skews V into N
constexpr double kTwoOverSqrt3 = 1.1547005383792515;  // 2/sqrt 3: one row of points per unit of O
constexpr double kSqrt3Over2 = 0.8660254037844386;    // sqrt 3 / 2: the row spacing along V

// Where a lattice point falls in the skewed frame: the rhombus with lower
// corner (i, j), the fractional parts inside it, and which of the two
// triangles that the line fN + fO = 1 cuts it into holds the point.
struct SkewedCell {
    std::int32_t i;
    std::int32_t j;
    double fN;
    double fO;
    bool upper;  // fN + fO >= 1: a point exactly on the splitting line is upper
};

inline SkewedCell ToSkewedCell(LatticePoint p) {
    const double n = p.u - p.v * kInvSqrt3;
    const double o = p.v * kTwoOverSqrt3;
    const std::int32_t i = FloorToCell(n);
    const std::int32_t j = FloorToCell(o);
    const double fN = FractionAbove(n, i);
    const double fO = FractionAbove(o, j);
    return {i, j, fN, fO, 1.0 <= fN + fO};
}

}  // namespace vexa::plugin
