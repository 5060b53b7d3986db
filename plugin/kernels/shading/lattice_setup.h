// Where a render's lattice lies, worked out once from the "Grid" controls:
// rotation, cell sizes and their inverses, the origin that puts the anchor on
// the grid centre, and the edge normalisers every lattice measures with.
#pragma once

#include <cstdint>

#include "maths/exact_trig.h"
#include "settings/render_settings.h"
#include "shading/edge_scale.h"
#include "shading/triangular_grid.h"

namespace vexa::plugin {

// The "Grid" controls of one render as plain numbers.
struct GridControls {
    std::int32_t geometry;  // TileGeometry; any other value draws squares
    std::int32_t anchor;    // GridAnchor; any other value counts as Vertex
    double centerX;         // "Grid Center" in output pixels
    double centerY;
    double rotationDegrees;
    double cellSize;    // layer pixels at full resolution
    double cellScaleU;  // per cent
    double cellScaleV;
    double downsample;  // output pixels per layer pixel, the same along both axes
};

// Floor on the cell size in output pixels, so the inverse sizes stay finite.
constexpr double kMinCellPixels = 0.001;

// A lattice point in cells: o along U, m along V.
struct AnchorOffset {
    double o;
    double m;
};

// The lattice point that the anchor puts on the grid centre.
inline AnchorOffset AnchorOffsetFor(std::int32_t geometry, std::int32_t anchor) {
    const bool face = anchor == kAnchorFace;
    switch (geometry) {
        case kSquare:
            return face ? AnchorOffset{0.5, 0.5} : AnchorOffset{0.0, 0.0};
        case kDiamond:
            // The diamond with P = Q = 0 is centred half a cell up V.
            return face ? AnchorOffset{0.0, 0.5} : AnchorOffset{0.0, 0.0};
        case kTriangle:
            // The centre of the triangle with corners (1, 0), (1/2, sqrt3/2)
            // and (3/2, sqrt3/2).
            return face ? AnchorOffset{1.0, kInvSqrt3} : AnchorOffset{0.0, 0.0};
        case kHex:
            // The lattice origin is a hexagon centre. The corner where the
            // hexagons centred on (1, 0), (1/2, sqrt3/2) and (3/2, sqrt3/2)
            // meet is the centre of their triangle, the point above.
            return face ? AnchorOffset{0.0, 0.0} : AnchorOffset{1.0, kInvSqrt3};
        default:
            // Unknown geometries draw squares, with no offset.
            return AnchorOffset{0.0, 0.0};
    }
}

// The three edge normalisers, each the EdgeScale of a family of cell edges
// where a*U + b*V is whole; LocateCell's lattices index them in this order.
// Reads cellU and cellV.
inline void SetEdgeScales(RenderSettings* settings) {
    double* edge = settings->edgeScale;
    switch (settings->geometry) {
        case kDiamond:
            // U + V and V - U; two families only.
            edge[0] = EdgeScale(*settings, 1.0, 1.0);
            edge[1] = EdgeScale(*settings, -1.0, 1.0);
            edge[2] = kNoEdgeScale;
            break;
        case kHex:
            // The sides between centres in one row, one column, and across
            // the other diagonal: each family runs along a centre-to-centre
            // direction.
            edge[0] = EdgeScale(*settings, 1.0, 0.0);
            edge[1] = EdgeScale(*settings, 0.5, kSqrt3Over2);
            edge[2] = EdgeScale(*settings, -0.5, kSqrt3Over2);
            break;
        default:
            // Triangle: where N, O and N + O of the skewed frame are whole.
            // The square lattice measures with cellU and cellV and never
            // reads these.
            edge[0] = EdgeScale(*settings, 1.0, -kInvSqrt3);
            edge[1] = EdgeScale(*settings, 0.0, kTwoOverSqrt3);
            edge[2] = EdgeScale(*settings, 1.0, kInvSqrt3);
            break;
    }
}

// Writes the lattice fields of `settings`, from geometry to edgeScale, and
// nothing else.
inline void DeriveLattice(const GridControls& grid, RenderSettings* settings) {
    settings->geometry = grid.geometry;

    // Correctly rounded rather than the C library's, whose last bit differs
    // between Linux and Windows.
    double sinR = 0.0;
    double cosR = 0.0;
    exact_trig::SinCos(grid.rotationDegrees * kRadiansPerDegree, &sinR, &cosR);
    settings->cosRotation = cosR;
    settings->sinRotation = sinR;

    // Both axes scale by one factor. The base size is floored before the
    // scales so that tiny cells keep their proportions, and each side again
    // after them.
    double g = grid.downsample * grid.cellSize;
    if (kMinCellPixels > g) g = kMinCellPixels;
    double cellU = g * grid.cellScaleU / kPercent;
    double cellV = g * grid.cellScaleV / kPercent;
    if (cellU < kMinCellPixels) cellU = kMinCellPixels;
    if (cellV < kMinCellPixels) cellV = kMinCellPixels;
    settings->cellU = cellU;
    settings->cellV = cellV;
    settings->invCellU = 1.0 / cellU;
    settings->invCellV = 1.0 / cellV;

    // Lattice point (o, m) on the grid centre. The centre is already in
    // output pixels, so the downsampling does not move it.
    const AnchorOffset anchor = AnchorOffsetFor(grid.geometry, grid.anchor);
    settings->originX = grid.centerX - (anchor.o * cellU * cosR - anchor.m * cellV * sinR);
    settings->originY = grid.centerY - (anchor.o * cellU * sinR + anchor.m * cellV * cosR);

    SetEdgeScales(settings);
}

}  // namespace vexa::plugin
