// The square lattice: cellU x cellV rectangles, lattice lines at whole U and
// whole V, coloured as a checkerboard.
#pragma once

#include <algorithm>
#include <cstdint>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/lattice_coords.h"

namespace vexa::plugin {

inline CellHit LocateSquare(const RenderSettings& settings, LatticePoint p) {
    const std::int32_t column = FloorToCell(p.u);
    const std::int32_t row = FloorToCell(p.v);
    // Position inside the cell, in pixels.
    const double a = FractionAbove(p.u, column) * settings.cellU;
    const double b = FractionAbove(p.v, row) * settings.cellV;
    const double edgeDistA = std::min(settings.cellU - a, a);
    const double edgeDistB = std::min(settings.cellV - b, b);
    // Cells that share a side differ by one in column or row, so their sums
    // differ in parity; cells that meet only at a corner share a colour.
    const std::int32_t primary = NonNegativeMod2(static_cast<std::int64_t>(column) + row);
    // A tie is the same distance either way; a NaN on either side keeps the
    // U family's.
    const double edgeDist = edgeDistB < edgeDistA ? edgeDistB : edgeDistA;
    return {primary, 1 - primary, edgeDistA, edgeDistB, edgeDist};
}

}  // namespace vexa::plugin
