// The diamond lattice: a checkerboard turned by 45 degrees in lattice space,
// lattice lines where U + V or V - U is whole. Each diamond is one cell wide
// along U and one high along V; the one with P = Q = 0 is centred on
// (U, V) = (0, 0.5).
#pragma once

#include <algorithm>
#include <cstdint>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/lattice_coords.h"

namespace vexa::plugin {

// Which band of each family of lines holds a point (P: between whole values
// of U + V, Q: of V - U) and how far up the band it lies.
struct DiamondBands {
    std::int32_t p;
    std::int32_t q;
    double f1;  // U + V above P
    double f2;  // V - U above Q
};

inline DiamondBands DiamondBandsOf(LatticePoint p) {
    const double sum = p.u + p.v;
    const double difference = p.v - p.u;
    const std::int32_t bandP = FloorToCell(sum);
    const std::int32_t bandQ = FloorToCell(difference);
    return {bandP, bandQ, FractionAbove(sum, bandP), FractionAbove(difference, bandQ)};
}

inline CellHit LocateDiamond(const RenderSettings& settings, LatticePoint p) {
    const DiamondBands bands = DiamondBandsOf(p);
    const std::int32_t bandP = bands.p;
    const std::int32_t bandQ = bands.q;
    const double f1 = bands.f1;
    const double f2 = bands.f2;
    // Lattice units across each family, turned into pixels.
    const double edgeDistA = std::min(f1, 1.0 - f1) * settings.edgeScale[0];
    const double edgeDistB = std::min(f2, 1.0 - f2) * settings.edgeScale[1];
    const std::int32_t primary = NonNegativeMod2(static_cast<std::int64_t>(bandP) + bandQ);
    // A tie is the same distance either way; a NaN on either side keeps the
    // U + V family's.
    const double edgeDist = edgeDistB < edgeDistA ? edgeDistB : edgeDistA;
    return {primary, 1 - primary, edgeDistA, edgeDistB, edgeDist};
}

}  // namespace vexa::plugin
