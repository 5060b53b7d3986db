// What the lattice says about one pixel: its cell's colour, the colour across
// the edge that counts for antialiasing, and how far the edges are.
#pragma once

#include <cstdint>

namespace vexa::plugin {

struct CellHit {
    std::int32_t
        primary;  // colour index (into RenderSettings::fills) of the cell holding the pixel centre
    std::int32_t
        neighbour;  // colour index of the cell across the edge that counts for antialiasing
    // Perpendicular distances in output pixels, never negative. Square: to the
    // nearer side where U is whole (A) and where V is whole (B). Diamond: where
    // U + V is whole (A) and where V - U is whole (B). Triangle and Hex: both
    // equal edgeDist.
    double edgeDistA;
    double edgeDistB;
    double edgeDist;  // to the nearest cell edge
};

}  // namespace vexa::plugin
