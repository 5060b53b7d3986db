// Deep inside a hexagon the cell and its distance to the sides follow from
// the triangle of centres alone, without LocateHex's squared distances and
// bisectors: the nearest centre is the corner with the largest barycentric
// weight, and the distance to the bisector between corners w and k is
// (weight[w] - weight[k]) / 2 lattice units (the triangle is equilateral with
// side 1). That is the same geometry LocateHex measures; only the rounding
// differs. So wherever these distances clear a threshold by far more than
// any rounding of either computation, LocateHex is certain to pick the same
// hexagon and to find its sides at least that far away; everywhere else the
// caller asks LocateHex itself.
#pragma once

#include <cmath>
#include <cstdint>

#include "settings/render_settings.h"
#include "shading/lattice_coords.h"
#include "shading/triangular_grid.h"

namespace vexa::plugin {

// The slack, in lattice units per lattice unit of the point's coordinates:
// both computations round each step to 2^-53 of values no larger than the
// coordinates, a few dozen steps in all, about 1e-14 of them at most. A
// slack of 1e-9 of them leaves a factor of 100000 to spare, and costs no
// visible share of pixels (1e-7 pixel at 100 cells from the origin).
constexpr double kHexInteriorSlack = 1e-9;

// True when LocateHex(settings, p) is certain to return primary = *color and
// edgeDist >= from; false when that cannot be told this way (near a side,
// near a tie, or for values that are not numbers).
inline bool HexInteriorColor(const RenderSettings& settings, LatticePoint p, double from,
                             std::int32_t* color) {
    const SkewedCell cell = ToSkewedCell(p);
    const std::int64_t i = cell.i;
    const std::int64_t j = cell.j;
    // LocateHex's candidates, in its order, with their barycentric weights,
    // and the edge family between each pair: (0, 1), (0, 2), (1, 2).
    struct Corner {
        std::int64_t p;
        std::int64_t q;
        double weight;
    };
    Corner corner[3];
    int family[3];
    if (cell.upper) {
        corner[0] = {i + 1, j, 1.0 - cell.fO};
        corner[1] = {i, j + 1, 1.0 - cell.fN};
        corner[2] = {i + 1, j + 1, (cell.fN + cell.fO) - 1.0};
        family[0] = 2;  // across the other diagonal
        family[1] = 1;  // same column
        family[2] = 0;  // same row
    } else {
        corner[0] = {i, j, (1.0 - cell.fN) - cell.fO};
        corner[1] = {i + 1, j, cell.fN};
        corner[2] = {i, j + 1, cell.fO};
        family[0] = 0;
        family[1] = 1;
        family[2] = 2;
    }
    int w = 0;
    if (corner[1].weight > corner[w].weight) w = 1;
    if (corner[2].weight > corner[w].weight) w = 2;

    const double slack = kHexInteriorSlack * ((1.0 + std::fabs(p.u)) + std::fabs(p.v));
    for (int k = 0; k < 3; ++k) {
        if (k == w) continue;
        const double half = 0.5 * (corner[w].weight - corner[k].weight);
        // Pair index: (0, 1) -> 0, (0, 2) -> 1, (1, 2) -> 2.
        const int pair = w + k - 1;
        if (!(half >= slack) || !((half - slack) * settings.edgeScale[family[pair]] >= from)) {
            return false;
        }
    }
    *color = NonNegativeMod3(corner[w].p - corner[w].q);
    return true;
}

}  // namespace vexa::plugin
