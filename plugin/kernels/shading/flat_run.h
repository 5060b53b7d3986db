// Along one row of pixels the lattice point moves on a straight line, and
// every cell is convex, so the pixels of a row whose centres lie deep inside
// one cell form one unbroken stretch. FindFlatRun finds such a stretch from a
// pixel to the right: every pixel in it has the flat fill (shading/flat_fill.h)
// of one colour, so a render can shade it from that colour alone, without
// locating it.
//
// Why two ends vouch for the pixels between them. In exact arithmetic the
// lattice point of pixel x is an affine function of x, so the point's depth
// inside a cell (the least distance to the cell's sides, each an affine
// function while the point stays in the cell) can only fall towards the ends
// of a stretch: if both ends lie that deep inside the same cell, so does every
// pixel between. What the pixel chain computes differs from that exact point
// and depth by rounding: each step rounds to 2^-53 of values no larger than
// the pixel's offset from the grid centre in cells, a few dozen steps in all.
// The ends are therefore asked to clear the threshold by a slack of 1e-9 of
// that offset, a hundred thousand times the rounding: then every pixel between
// lies deeper than the threshold plus the rounding, and its own chain, however
// it rounds, finds the same cell and a distance at or beyond the threshold.
// The slack costs no visible share of pixels (1e-7 pixel at 100 cells from the
// grid centre). Hex pixels take the interior test or LocateHex; deep inside a
// hexagon both give its colour and a distance past the threshold.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "settings/render_settings.h"
#include "shading/lattice_coords.h"
#include "shading/triangular_grid.h"

namespace vexa::plugin {

// The slack per cell of offset from the grid centre, in cells (see above).
constexpr double kFlatRunSlack = 1e-9;

// The longest stretch one search reports, so that its length fits the
// render's per-row record with room to spare.
constexpr std::int32_t kMaxFlatRun = 1 << 24;

// Pixels first to last (both included) of one row lie deep inside one cell
// of colour `color`.
struct FlatRun {
    std::int32_t first;
    std::int32_t last;
    std::int32_t color;
};

namespace flat_run_detail {

// One side of a cell, seen from a point inside it: how far in the point is
// (in cells across that side), how that changes from one pixel to the next
// along the row, and pixels per cell across the side.
struct Side {
    double room;
    double rate;
    double scale;
};

struct Cell {
    std::int64_t key[2];  // which cell, unique within the lattice
    std::int32_t color;
    int sideCount;
    Side sides[6];
};

// Cells per pixel along a row: the lattice point of pixel x + 1 minus that
// of pixel x, from ToLattice.
struct RowStep {
    double du;
    double dv;
};

inline void AddSide(Cell* cell, double room, double rate, double scale) {
    cell->sides[cell->sideCount++] = Side{room, rate, scale};
}

inline void SquareCell(const RenderSettings& s, LatticePoint p, RowStep d, Cell* cell) {
    const std::int32_t column = FloorToCell(p.u);
    const std::int32_t row = FloorToCell(p.v);
    const double fu = FractionAbove(p.u, column);
    const double fv = FractionAbove(p.v, row);
    cell->key[0] = column;
    cell->key[1] = row;
    cell->color = NonNegativeMod2(static_cast<std::int64_t>(column) + row);
    AddSide(cell, fu, d.du, s.cellU);
    AddSide(cell, 1.0 - fu, -d.du, s.cellU);
    AddSide(cell, fv, d.dv, s.cellV);
    AddSide(cell, 1.0 - fv, -d.dv, s.cellV);
}

inline void DiamondCell(const RenderSettings& s, LatticePoint p, RowStep d, Cell* cell) {
    const double sum = p.u + p.v;
    const double difference = p.v - p.u;
    const std::int32_t bandP = FloorToCell(sum);
    const std::int32_t bandQ = FloorToCell(difference);
    const double f1 = FractionAbove(sum, bandP);
    const double f2 = FractionAbove(difference, bandQ);
    cell->key[0] = bandP;
    cell->key[1] = bandQ;
    cell->color = NonNegativeMod2(static_cast<std::int64_t>(bandP) + bandQ);
    const double rateSum = d.du + d.dv;
    const double rateDifference = d.dv - d.du;
    AddSide(cell, f1, rateSum, s.edgeScale[0]);
    AddSide(cell, 1.0 - f1, -rateSum, s.edgeScale[0]);
    AddSide(cell, f2, rateDifference, s.edgeScale[1]);
    AddSide(cell, 1.0 - f2, -rateDifference, s.edgeScale[1]);
}

// The skewed frame's rates: N = U - V/sqrt3, O = 2V/sqrt3.
inline double RateN(RowStep d) { return d.du - d.dv * kInvSqrt3; }
inline double RateO(RowStep d) { return d.dv * kTwoOverSqrt3; }

inline void TriangleCell(const RenderSettings& s, LatticePoint p, RowStep d, Cell* cell) {
    const SkewedCell c = ToSkewedCell(p);
    const double rn = RateN(d);
    const double ro = RateO(d);
    cell->key[0] = c.i;
    cell->key[1] = std::int64_t{c.j} * 2 + (c.upper ? 1 : 0);
    cell->color = c.upper ? 1 : 0;
    // The sides where N, O and N + O are whole, in LocateTriangle's order of
    // edge scales.
    if (c.upper) {
        AddSide(cell, 1.0 - c.fN, -rn, s.edgeScale[0]);
        AddSide(cell, 1.0 - c.fO, -ro, s.edgeScale[1]);
        AddSide(cell, (c.fN + c.fO) - 1.0, rn + ro, s.edgeScale[2]);
    } else {
        AddSide(cell, c.fN, rn, s.edgeScale[0]);
        AddSide(cell, c.fO, ro, s.edgeScale[1]);
        AddSide(cell, (1.0 - c.fN) - c.fO, -(rn + ro), s.edgeScale[2]);
    }
}

// The hexagon is found as the interior test finds it: the corner of the
// triangle of centres with the largest barycentric weight. From that centre,
// at skewed offsets (a, b), the sides towards the neighbours along the three
// edge families are where 2a + b, a + 2b and b - a reach +1 or -1, half a cell
// from the centre. A corner that is not the nearest centre leaves the point
// outside its hexagon, which shows as a side with no room.
inline void HexCell(const RenderSettings& s, LatticePoint p, RowStep d, Cell* cell) {
    const SkewedCell c = ToSkewedCell(p);
    std::int64_t cornerP[3];
    std::int64_t cornerQ[3];
    double weight[3];
    if (c.upper) {
        cornerP[0] = std::int64_t{c.i} + 1, cornerQ[0] = c.j, weight[0] = 1.0 - c.fO;
        cornerP[1] = c.i, cornerQ[1] = std::int64_t{c.j} + 1, weight[1] = 1.0 - c.fN;
        cornerP[2] = std::int64_t{c.i} + 1, cornerQ[2] = std::int64_t{c.j} + 1;
        weight[2] = (c.fN + c.fO) - 1.0;
    } else {
        cornerP[0] = c.i, cornerQ[0] = c.j, weight[0] = (1.0 - c.fN) - c.fO;
        cornerP[1] = std::int64_t{c.i} + 1, cornerQ[1] = c.j, weight[1] = c.fN;
        cornerP[2] = c.i, cornerQ[2] = std::int64_t{c.j} + 1, weight[2] = c.fO;
    }
    int w = 0;
    if (weight[1] > weight[w]) w = 1;
    if (weight[2] > weight[w]) w = 2;
    // Offsets from the centre: the corner differs from (i, j) by 0 or 1.
    const double a = c.fN + static_cast<double>(c.i - cornerP[w]);
    const double b = c.fO + static_cast<double>(c.j - cornerQ[w]);
    cell->key[0] = cornerP[w];
    cell->key[1] = cornerQ[w];
    cell->color = NonNegativeMod3(cornerP[w] - cornerQ[w]);
    const double rn = RateN(d);
    const double ro = RateO(d);
    // Family 0: the neighbours in the same row, (p +- 1, q); family 1: in the
    // same column, (p, q +- 1); family 2: across the other diagonal.
    const double form[3] = {(a + a) + b, a + (b + b), b - a};
    const double rate[3] = {(rn + rn) + ro, rn + (ro + ro), ro - rn};
    for (int k = 0; k < 3; ++k) {
        AddSide(cell, 0.5 * (1.0 - form[k]), -0.5 * rate[k], s.edgeScale[k]);
        AddSide(cell, 0.5 * (1.0 + form[k]), 0.5 * rate[k], s.edgeScale[k]);
    }
}

inline void DescribeCell(const RenderSettings& s, LatticePoint p, RowStep d, Cell* cell) {
    cell->sideCount = 0;
    switch (s.geometry) {
        case kDiamond:
            DiamondCell(s, p, d, cell);
            break;
        case kTriangle:
            TriangleCell(s, p, d, cell);
            break;
        case kHex:
            HexCell(s, p, d, cell);
            break;
        default:
            SquareCell(s, p, d, cell);
            break;
    }
}

// The slack for a pixel: kFlatRunSlack of its offset from the grid centre in
// cells, counted generously (both axes, both inverse sizes, doubled).
inline double SlackAt(const RenderSettings& s, std::int32_t x, std::int32_t y) {
    const double dx = static_cast<double>(x) + kPixelCenter - s.originX;
    const double dy = static_cast<double>(y) + kPixelCenter - s.originY;
    const double inverse = s.invCellU > s.invCellV ? s.invCellU : s.invCellV;
    return kFlatRunSlack * (1.0 + 2.0 * ((std::fabs(dx) + std::fabs(dy)) * inverse));
}

// Every side at least `slack` plus the threshold away, in pixels. Written so
// that a value that is not a number fails.
inline bool Deep(const Cell& cell, double slack, double threshold) {
    for (int k = 0; k < cell.sideCount; ++k) {
        const Side& side = cell.sides[k];
        const double room = side.room - slack;
        if (!(room > 0.0) || !(room * side.scale >= threshold)) return false;
    }
    return true;
}

// About how many pixels to the right the point stays deep: the first side
// the row reaches bounds it. Only a guess; the far end is checked.
inline double Reach(const Cell& cell, double slack, double threshold) {
    double reach = std::numeric_limits<double>::infinity();
    for (int k = 0; k < cell.sideCount; ++k) {
        const Side& side = cell.sides[k];
        if (!(side.rate < 0.0)) continue;
        const double need = threshold > 0.0 ? threshold / side.scale : 0.0;
        const double steps = (side.room - slack - need) / -side.rate;
        if (!(steps < reach)) continue;
        reach = steps;
    }
    return reach;
}

}  // namespace flat_run_detail

// Whether stretches are worth looking for in a render of these settings over
// an output world of width x height: the cells leave a flat interior a few
// pixels across, and the slack stays far below a pixel everywhere in the
// world (it does not, a hundred million cells from the grid centre).
inline bool FlatRunsWorthSeeking(const RenderSettings& s, double flatFrom, std::int32_t width,
                                 std::int32_t height) {
    using namespace flat_run_detail;
    constexpr double kLeastFlatWidth = 2.0;  // pixels of flat fill across the narrower side
    constexpr double kMostSlack = 1e-3;      // pixels
    if (!(flatFrom < std::numeric_limits<double>::infinity()) || width < 2 || height < 1) {
        return false;
    }
    const double border = flatFrom > 0.0 ? flatFrom : 0.0;
    const double narrower = s.cellU < s.cellV ? s.cellU : s.cellV;
    if (!(narrower >= 2.0 * border + kLeastFlatWidth)) return false;
    // Pixels per cell across any side are at most the larger cell side.
    const double scale = s.cellU > s.cellV ? s.cellU : s.cellV;
    double slack = 0.0;
    for (const std::int32_t x : {0, width - 1}) {
        for (const std::int32_t y : {0, height - 1}) {
            const double corner = SlackAt(s, x, y);
            if (!(corner <= slack)) slack = corner;
        }
    }
    return slack * scale <= kMostSlack;
}

// Looks for pixels x to at most `lastAllowed` of row y that lie deep inside
// the cell holding pixel x, at least `flatFrom` from every side (the
// distance from which the fill is flat). True, with *run, when pixel x and
// at least one more qualify; false when pixel x does not, or when the
// search cannot vouch for more than pixel x itself.
inline bool FindFlatRun(const RenderSettings& s, double flatFrom, std::int32_t x, std::int32_t y,
                        std::int32_t lastAllowed, FlatRun* run) {
    using namespace flat_run_detail;
    if (!(flatFrom < std::numeric_limits<double>::infinity()) || lastAllowed <= x) return false;
    // A threshold the rounding of the last multiplication cannot reach past.
    const double threshold = flatFrom > 0.0 ? flatFrom + flatFrom * kFlatRunSlack : flatFrom;
    const RowStep step{s.cosRotation * s.invCellU, -(s.sinRotation * s.invCellV)};

    const double startSlack = SlackAt(s, x, y);
    Cell start;
    DescribeCell(s, ToLattice(s, x, y), step, &start);
    if (!Deep(start, startSlack, threshold)) return false;

    const double reach = Reach(start, startSlack, threshold);
    const std::int64_t room = std::int64_t{lastAllowed} - x;
    const std::int64_t limit = room < kMaxFlatRun ? room : kMaxFlatRun;
    std::int64_t steps = reach >= static_cast<double>(limit) ? limit
                         : reach >= 1.0                      ? static_cast<std::int64_t>(reach)
                                                             : 0;
    // The guess is off by a pixel at most but for rounding in it; past two
    // misses the stretch is halved until its far end holds.
    for (int misses = 0; steps > 0; ++misses) {
        const auto last = static_cast<std::int32_t>(x + steps);
        const double slackEnd = SlackAt(s, last, y);
        const double slack = slackEnd > startSlack ? slackEnd : startSlack;
        Cell end;
        DescribeCell(s, ToLattice(s, last, y), step, &end);
        if (end.key[0] == start.key[0] && end.key[1] == start.key[1] &&
            Deep(end, slack, threshold) && Deep(start, slack, threshold)) {
            *run = FlatRun{x, last, start.color};
            return true;
        }
        steps = misses < 2 ? steps - 1 : steps / 2;
    }
    return false;
}

}  // namespace vexa::plugin
