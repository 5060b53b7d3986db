// The hex lattice: hexagon centres on a triangular lattice with a spacing of
// one cell, the centre of column p and row q at (U, V) = (p + q/2, q sqrt3/2).
// Each hexagon is the set of points nearest its centre. Three colours, so that
// no two hexagons sharing a side look alike.
#pragma once

#include <cmath>
#include <cstdint>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/lattice_coords.h"
#include "shading/triangular_grid.h"

namespace vexa::plugin {

// Farther than any real distance: the start of each search for a nearest
// centre or side, and the cap on one that is not a number, so a NaN leaves
// the first candidate standing instead of poisoning the comparisons.
constexpr double kFarAway = 1e30;

// Half the centre-to-centre step: the bisector of two centres.
constexpr double kMidpoint = 0.5;

// Each row of centres is shifted half a cell along U against the one before.
constexpr double kRowShift = 0.5;

struct HexCenter {
    std::int64_t p;  // 64 bits: the corner above a saturated index must not overflow
    std::int64_t q;
    double u;  // position in lattice units
    double v;
};

inline HexCenter MakeHexCenter(std::int64_t p, std::int64_t q) {
    const double u = static_cast<double>(p) + kRowShift * static_cast<double>(q);
    const double v = static_cast<double>(q) * kSqrt3Over2;
    return {p, q, u, v};
}

// Along a row the colours run 0, 1, 2; the six neighbours of a hexagon of
// colour k alternate between k + 1 and k + 2.
inline std::int32_t HexColor(const HexCenter& c) { return NonNegativeMod3(c.p - c.q); }

// Which of the three edge families separates two neighbouring centres: 0 in
// the same row, 1 in the same column, 2 across the other diagonal. Matches the
// order of RenderSettings::edgeScale for this lattice.
inline int HexEdgeFamily(const HexCenter& a, const HexCenter& b) {
    if (a.q == b.q) {
        return 0;
    }
    if (a.p == b.p) {
        return 1;
    }
    return 2;
}

// The centres around a point of a skewed cell: the corners of the triangle
// of centres that holds it. The nearest centre is always one of them; their
// order decides ties.
inline void HexCandidates(const SkewedCell& cell, HexCenter candidates[3]) {
    const std::int64_t i = cell.i;
    const std::int64_t j = cell.j;
    if (cell.upper) {
        candidates[0] = MakeHexCenter(i + 1, j);
        candidates[1] = MakeHexCenter(i, j + 1);
        candidates[2] = MakeHexCenter(i + 1, j + 1);
    } else {
        candidates[0] = MakeHexCenter(i, j);
        candidates[1] = MakeHexCenter(i + 1, j);
        candidates[2] = MakeHexCenter(i, j + 1);
    }
}

// The bisector of centre w and its neighbour c, as a point's distance to it
// is measured: the same for every point.
struct HexSide {
    double du;  // from w to c: a unit vector in lattice units
    double dv;
    double midU;  // halfway between them
    double midV;
    double scale;  // output pixels per lattice unit across this edge family
};

inline HexSide MakeHexSide(const RenderSettings& settings, const HexCenter& w, const HexCenter& c) {
    const double du = c.u - w.u;
    const double dv = c.v - w.v;
    const double midU = w.u + kMidpoint * du;
    const double midV = w.v + kMidpoint * dv;
    return {du, dv, midU, midV, settings.edgeScale[HexEdgeFamily(w, c)]};
}

inline double HexSideDistance(const HexSide& side, LatticePoint p) {
    return std::fabs((p.v - side.midV) * side.dv + (p.u - side.midU) * side.du) * side.scale;
}

// LocateHex from the candidates on: sideOf(n, k) is the bisector of
// candidates n and k, colorOf(k) the colour of candidate k.
template <typename SideOf, typename ColorOf>
inline CellHit HexHit(const HexCenter candidates[3], LatticePoint p, SideOf&& sideOf,
                      ColorOf&& colorOf) {
    int nearest = 0;
    double best = kFarAway;
    for (int k = 0; k < 3; ++k) {
        const double dv = p.v - candidates[k].v;
        const double du = p.u - candidates[k].u;
        const double squared = dv * dv + du * du;
        if (k == 0) {
            best = squared < kFarAway ? squared : kFarAway;
        } else if (squared < best) {
            // Strict: a point halfway between two centres stays with the first.
            best = squared;
            nearest = k;
        }
    }

    // Within the triangle the nearest centre's region is bounded by its
    // bisectors with the other two corners; the nearer one is the side.
    double edgeDist = kFarAway;
    int across = nearest;
    for (int k = 0; k < 3; ++k) {
        if (k == nearest) {
            continue;
        }
        const double e = HexSideDistance(sideOf(nearest, k), p);
        if (e < edgeDist) {
            edgeDist = e;
            across = k;
        }
    }

    return {colorOf(nearest), colorOf(across), edgeDist, edgeDist, edgeDist};
}

inline CellHit LocateHex(const RenderSettings& settings, LatticePoint p) {
    HexCenter candidates[3];
    HexCandidates(ToSkewedCell(p), candidates);
    return HexHit(
        candidates, p,
        [&](int n, int k) { return MakeHexSide(settings, candidates[n], candidates[k]); },
        [&](int k) { return HexColor(candidates[k]); });
}

// What LocateHex works out from the centres around a point, which is the
// same for every point of one skewed cell: worked out once, it serves the
// next pixels of a row while they stay in that cell.
struct HexCorners {
    std::int32_t i;  // the skewed cell
    std::int32_t j;
    bool upper;
    HexCenter candidates[3];
    std::int32_t colors[3];
    HexSide sides[3][3];  // [nearest][other]; the diagonal unused
};

inline void MakeHexCorners(const RenderSettings& settings, const SkewedCell& cell,
                           HexCorners* corners) {
    corners->i = cell.i;
    corners->j = cell.j;
    corners->upper = cell.upper;
    HexCandidates(cell, corners->candidates);
    for (int n = 0; n < 3; ++n) {
        corners->colors[n] = HexColor(corners->candidates[n]);
        for (int k = 0; k < 3; ++k) {
            if (k != n) {
                corners->sides[n][k] =
                    MakeHexSide(settings, corners->candidates[n], corners->candidates[k]);
            }
        }
    }
}

inline bool HexCornersOf(const HexCorners& corners, const SkewedCell& cell) {
    return corners.i == cell.i && corners.j == cell.j && corners.upper == cell.upper;
}

// LocateHex for a point of the corners' cell: the same result.
inline CellHit LocateHexAmong(const HexCorners& corners, LatticePoint p) {
    return HexHit(
        corners.candidates, p, [&](int n, int k) -> const HexSide& { return corners.sides[n][k]; },
        [&](int k) { return corners.colors[k]; });
}

}  // namespace vexa::plugin
