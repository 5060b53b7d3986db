// The triangle lattice: equilateral triangles when the two scales are equal,
// side one cell along U. Every edge separates a lower triangle (colour 0, apex
// down on screen at rotation 0) from an upper one (colour 1, apex up).
#pragma once

#include <algorithm>
#include <cmath>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/lattice_coords.h"
#include "shading/triangular_grid.h"

namespace vexa::plugin {

inline CellHit LocateTriangle(const RenderSettings& settings, LatticePoint p) {
    const SkewedCell cell = ToSkewedCell(p);
    // Signed offset from the splitting line, before the upper triangle's
    // fractional parts are moved to its own far corner.
    const double s = cell.fN + cell.fO - 1.0;
    double fN = cell.fN;
    double fO = cell.fO;
    if (cell.upper) {
        fN -= 1.0;
        fO -= 1.0;
    }
    const double dO = std::fabs(fO) * settings.edgeScale[1];  // edge where O is whole
    const double dS = std::fabs(s) * settings.edgeScale[2];   // edge where N + O is whole
    const double dN = std::fabs(fN) * settings.edgeScale[0];  // edge where N is whole
    const double edgeDist = std::min(std::min(dO, dS), dN);
    const std::int32_t primary = cell.upper ? 1 : 0;
    return {primary, 1 - primary, edgeDist, edgeDist, edgeDist};
}

}  // namespace vexa::plugin
