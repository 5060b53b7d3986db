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

inline CellHit LocateHex(const RenderSettings& settings, LatticePoint p) {
    const SkewedCell cell = ToSkewedCell(p);
    const std::int64_t i = cell.i;
    const std::int64_t j = cell.j;
    // The nearest centre is always a corner of the triangle of centres that
    // holds the point; the order decides ties.
    HexCenter candidates[3];
    if (cell.upper) {
        candidates[0] = MakeHexCenter(i + 1, j);
        candidates[1] = MakeHexCenter(i, j + 1);
        candidates[2] = MakeHexCenter(i + 1, j + 1);
    } else {
        candidates[0] = MakeHexCenter(i, j);
        candidates[1] = MakeHexCenter(i + 1, j);
        candidates[2] = MakeHexCenter(i, j + 1);
    }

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
    const HexCenter& w = candidates[nearest];
    double edgeDist = kFarAway;
    int across = nearest;
    for (int k = 0; k < 3; ++k) {
        if (k == nearest) {
            continue;
        }
        const HexCenter& c = candidates[k];
        // A unit vector in lattice units: neighbouring centres are one cell apart.
        const double du = c.u - w.u;
        const double dv = c.v - w.v;
        const double midU = w.u + kMidpoint * du;
        const double midV = w.v + kMidpoint * dv;
        const double e = std::fabs((p.v - midV) * dv + (p.u - midU) * du) *
                         settings.edgeScale[HexEdgeFamily(w, c)];
        if (e < edgeDist) {
            edgeDist = e;
            across = k;
        }
    }

    return {HexColor(w), HexColor(candidates[across]), edgeDist, edgeDist, edgeDist};
}

}  // namespace vexa::plugin
