// Which cell holds an output pixel's centre, its colour, the colour across
// its nearest edge and how far the edges are: the first stage of shading.
#pragma once

#include <cstdint>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/diamond.h"
#include "shading/hex.h"
#include "shading/lattice_coords.h"
#include "shading/square.h"
#include "shading/triangle.h"

namespace vexa::plugin {

// Pure: reads the settings' lattice fields only. A geometry value outside the
// known ones (say, from a damaged project) draws the square lattice.
inline CellHit LocateCell(const RenderSettings& settings, std::int32_t x, std::int32_t y) {
    const LatticePoint p = ToLattice(settings, x, y);
    switch (settings.geometry) {
        case kDiamond:
            return LocateDiamond(settings, p);
        case kTriangle:
            return LocateTriangle(settings, p);
        case kHex:
            return LocateHex(settings, p);
        default:
            return LocateSquare(settings, p);
    }
}

}  // namespace vexa::plugin
