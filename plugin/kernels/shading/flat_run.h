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
// (A search asks both ends for the slack of the farthest pixel it may reach,
// at least either end's own.)
// The slack costs no visible share of pixels (1e-7 pixel at 100 cells from the
// grid centre). Hex pixels take the interior test or LocateHex; deep inside a
// hexagon both give its colour and a distance past the threshold.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "settings/render_settings.h"
#include "shading/diamond.h"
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

// What the search works with, worked out once per render: per side of a
// cell, pixels per cell across it, and (for the guess of how far a stretch
// reaches) how much room the side must keep and how much it loses per pixel
// to the right. The sides are numbered per lattice (below); a Triangle cell
// uses the first three for a lower triangle, the last three for an upper one.
struct FlatRunSearch {
    bool possible;           // false when no distance is flat
    double threshold;        // flatFrom, raised by the slack's share of it
    double slackPerCell;     // slack per cell of offset from the grid centre
    double scale[6];         // pixels per cell across each side
    double need[6];          // cells of room past the threshold (a guess's share)
    double stepsPerCell[6];  // pixels to lose a cell of room; 0: the room grows
};

namespace flat_run_detail {

constexpr double kUnused = std::numeric_limits<double>::infinity();

// Cells per pixel along a row: the lattice point of pixel x + 1 minus that
// of pixel x, from ToLattice.
struct RowStep {
    double du;
    double dv;
};

// The skewed frame's rates: N = U - V/sqrt3, O = 2V/sqrt3.
inline double RateN(RowStep d) { return d.du - d.dv * kInvSqrt3; }
inline double RateO(RowStep d) { return d.dv * kTwoOverSqrt3; }

// Where a point lies: its cell (unique within the lattice), the cell's
// colour, and its room to each side, in cells.
struct Cell {
    std::int64_t key[2];
    std::int32_t color;
    double room[6];
    int firstSide;  // the sides the cell has: from firstSide on, kSideCount of them
};

inline void SquareCell(LatticePoint p, Cell* cell) {
    const std::int32_t column = FloorToCell(p.u);
    const std::int32_t row = FloorToCell(p.v);
    const double fu = FractionAbove(p.u, column);
    const double fv = FractionAbove(p.v, row);
    *cell = Cell{{column, row},
                 NonNegativeMod2(static_cast<std::int64_t>(column) + row),
                 {fu, 1.0 - fu, fv, 1.0 - fv, kUnused, kUnused},
                 0};
}

inline void DiamondCell(LatticePoint p, Cell* cell) {
    const DiamondBands b = DiamondBandsOf(p);
    *cell = Cell{{b.p, b.q},
                 NonNegativeMod2(static_cast<std::int64_t>(b.p) + b.q),
                 {b.f1, 1.0 - b.f1, b.f2, 1.0 - b.f2, kUnused, kUnused},
                 0};
}

// The sides where N, O and N + O are whole, in LocateTriangle's order of edge
// scales: the first three for a lower triangle, the last three for an upper.
inline void TriangleCell(LatticePoint p, Cell* cell) {
    const SkewedCell c = ToSkewedCell(p);
    if (c.upper) {
        *cell = Cell{{c.i, std::int64_t{c.j} * 2 + 1},
                     1,
                     {kUnused, kUnused, kUnused, 1.0 - c.fN, 1.0 - c.fO, (c.fN + c.fO) - 1.0},
                     3};
    } else {
        *cell = Cell{{c.i, std::int64_t{c.j} * 2},
                     0,
                     {c.fN, c.fO, (1.0 - c.fN) - c.fO, kUnused, kUnused, kUnused},
                     0};
    }
}

// The hexagon is found as the interior test finds it: the corner of the
// triangle of centres with the largest barycentric weight. From that centre,
// at skewed offsets (a, b), the sides towards the neighbours along the three
// edge families are where 2a + b, a + 2b and b - a reach +1 or -1, half a cell
// from the centre. A corner that is not the nearest centre leaves the point
// outside its hexagon, which shows as a side with no room.
inline void HexCell(LatticePoint p, Cell* cell) {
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
    // Family 0: the neighbours in the same row, (p +- 1, q); family 1: in the
    // same column, (p, q +- 1); family 2: across the other diagonal.
    const double f0 = (a + a) + b;
    const double f1 = a + (b + b);
    const double f2 = b - a;
    *cell = Cell{{cornerP[w], cornerQ[w]},
                 NonNegativeMod3(cornerP[w] - cornerQ[w]),
                 {0.5 * (1.0 - f0), 0.5 * (1.0 + f0), 0.5 * (1.0 - f1), 0.5 * (1.0 + f1),
                  0.5 * (1.0 - f2), 0.5 * (1.0 + f2)},
                 0};
}

template <std::int32_t kGeometry>
inline void DescribeCell(LatticePoint p, Cell* cell) {
    if constexpr (kGeometry == kDiamond) {
        DiamondCell(p, cell);
    } else if constexpr (kGeometry == kTriangle) {
        TriangleCell(p, cell);
    } else if constexpr (kGeometry == kHex) {
        HexCell(p, cell);
    } else {
        SquareCell(p, cell);
    }
}

// The slack for a pixel: kFlatRunSlack of its offset from the grid centre in
// cells, counted generously (both axes, the larger inverse size, doubled).
inline double SlackAt(const RenderSettings& s, double slackPerCell, std::int32_t x,
                      std::int32_t y) {
    const double dx = static_cast<double>(x) + kPixelCenter - s.originX;
    const double dy = static_cast<double>(y) + kPixelCenter - s.originY;
    return kFlatRunSlack + slackPerCell * (std::fabs(dx) + std::fabs(dy));
}

// How many sides a cell of the lattice has (DescribeCell), fixed per lattice
// so that the loops over them unroll.
template <std::int32_t kGeometry>
constexpr int kSideCount = kGeometry == kTriangle ? 3 : kGeometry == kHex ? 6 : 4;

// Every side at least `slack` plus the threshold away, in pixels. Written so
// that a value that is not a number fails.
template <std::int32_t kGeometry>
inline bool Deep(const FlatRunSearch& search, const Cell& cell, double slack) {
    bool deep = true;
    for (int n = 0; n < kSideCount<kGeometry>; ++n) {
        const int k = cell.firstSide + n;
        const double room = cell.room[k] - slack;
        deep = deep && room > 0.0 && room * search.scale[k] >= search.threshold;
    }
    return deep;
}

// About how many pixels to the right the point stays deep: the first side
// the row reaches bounds it. Only a guess; the far end is checked.
template <std::int32_t kGeometry>
inline double Reach(const FlatRunSearch& search, const Cell& cell, double slack) {
    double reach = kUnused;
    for (int n = 0; n < kSideCount<kGeometry>; ++n) {
        const int k = cell.firstSide + n;
        if (search.stepsPerCell[k] > 0.0) {
            const double steps = (cell.room[k] - slack - search.need[k]) * search.stepsPerCell[k];
            if (steps < reach) reach = steps;
        }
    }
    return reach;
}

inline bool SameCell(const Cell& a, const Cell& b) {
    return a.key[0] == b.key[0] && a.key[1] == b.key[1];
}

}  // namespace flat_run_detail

// The search for a render of `s` whose fill is flat from `flatFrom` on.
inline FlatRunSearch MakeFlatRunSearch(const RenderSettings& s, double flatFrom) {
    using namespace flat_run_detail;
    FlatRunSearch search{};
    search.possible = flatFrom < std::numeric_limits<double>::infinity();
    // A threshold the rounding of the last multiplication cannot reach past.
    search.threshold = flatFrom > 0.0 ? flatFrom + flatFrom * kFlatRunSlack : flatFrom;
    const double inverse = s.invCellU > s.invCellV ? s.invCellU : s.invCellV;
    search.slackPerCell = kFlatRunSlack * 2.0 * inverse;
    const RowStep d{s.cosRotation * s.invCellU, -(s.sinRotation * s.invCellV)};
    double rate[6] = {0, 0, 0, 0, 0, 0};
    const double* e = s.edgeScale;
    switch (s.geometry) {
        case kDiamond: {
            const double sum = d.du + d.dv;
            const double difference = d.dv - d.du;
            const double scale[6] = {e[0], e[0], e[1], e[1], 1.0, 1.0};
            const double r[6] = {sum, -sum, difference, -difference, 0, 0};
            std::copy(scale, scale + 6, search.scale), std::copy(r, r + 6, rate);
            break;
        }
        case kTriangle: {
            const double rn = RateN(d);
            const double ro = RateO(d);
            const double scale[6] = {e[0], e[1], e[2], e[0], e[1], e[2]};
            const double r[6] = {rn, ro, -(rn + ro), -rn, -ro, rn + ro};
            std::copy(scale, scale + 6, search.scale), std::copy(r, r + 6, rate);
            break;
        }
        case kHex: {
            const double rn = RateN(d);
            const double ro = RateO(d);
            const double r0 = (rn + rn) + ro;
            const double r1 = rn + (ro + ro);
            const double r2 = ro - rn;
            const double scale[6] = {e[0], e[0], e[1], e[1], e[2], e[2]};
            const double r[6] = {-0.5 * r0, 0.5 * r0, -0.5 * r1, 0.5 * r1, -0.5 * r2, 0.5 * r2};
            std::copy(scale, scale + 6, search.scale), std::copy(r, r + 6, rate);
            break;
        }
        default: {
            const double scale[6] = {s.cellU, s.cellU, s.cellV, s.cellV, 1.0, 1.0};
            const double r[6] = {d.du, -d.du, d.dv, -d.dv, 0, 0};
            std::copy(scale, scale + 6, search.scale), std::copy(r, r + 6, rate);
            break;
        }
    }
    for (int k = 0; k < 6; ++k) {
        search.need[k] = search.threshold > 0.0 ? search.threshold / search.scale[k] : 0.0;
        search.stepsPerCell[k] = rate[k] < 0.0 ? 1.0 / -rate[k] : 0.0;
    }
    return search;
}

// Whether stretches are worth looking for in a render of these settings over
// an output world of width x height: the cells leave a flat interior a few
// pixels across, and the slack stays far below a pixel everywhere in the
// world (it does not, a hundred million cells from the grid centre).
inline bool FlatRunsWorthSeeking(const RenderSettings& s, const FlatRunSearch& search,
                                 std::int32_t width, std::int32_t height) {
    using namespace flat_run_detail;
    constexpr double kLeastFlatWidth = 2.0;  // pixels of flat fill across the narrower side
    constexpr double kMostSlack = 1e-3;      // pixels
    if (!search.possible || width < 2 || height < 1) return false;
    const double border = search.threshold > 0.0 ? search.threshold : 0.0;
    const double narrower = s.cellU < s.cellV ? s.cellU : s.cellV;
    if (!(narrower >= 2.0 * border + kLeastFlatWidth)) return false;
    // Pixels per cell across any side are at most the larger cell side.
    const double scale = s.cellU > s.cellV ? s.cellU : s.cellV;
    double slack = 0.0;
    for (const std::int32_t x : {0, width - 1}) {
        for (const std::int32_t y : {0, height - 1}) {
            const double corner = SlackAt(s, search.slackPerCell, x, y);
            if (!(corner <= slack)) slack = corner;
        }
    }
    return slack * scale <= kMostSlack;
}

// The slack for every pixel of row y from x to lastAllowed: the slack grows
// with the offset from the grid centre, so the farther end has the most.
inline double RowSlack(const RenderSettings& s, const FlatRunSearch& search, std::int32_t x,
                       std::int32_t y, std::int32_t lastAllowed) {
    const double first = flat_run_detail::SlackAt(s, search.slackPerCell, x, y);
    const double last = flat_run_detail::SlackAt(s, search.slackPerCell, lastAllowed, y);
    return last > first ? last : first;
}

// Looks for pixels of row y, from x or from x + 1 (when pixel x lies too
// near a side to vouch for others) to at most `lastAllowed`, that lie deep
// inside one cell, at least the search's threshold from every side. True,
// with *run, when at least two pixels qualify; false when the search cannot
// vouch for more than one. `point` is ToLattice(s, x, y); kGeometry is
// s.geometry, any value outside the known ones meaning the square lattice.
// `slack` is at least RowSlack(s, search, x, y, lastAllowed): a caller
// searching one row many times works it out once for the row. Inlined, so
// that a caller who has just located the pixel shares that work with the
// search's description of its cell.
template <std::int32_t kGeometry>
[[gnu::always_inline]] inline bool FindFlatRunOn(const RenderSettings& s,
                                                 const FlatRunSearch& search, LatticePoint point,
                                                 std::int32_t x, std::int32_t y,
                                                 std::int32_t lastAllowed, double slack,
                                                 FlatRun* run) {
    using namespace flat_run_detail;
    if (!search.possible || lastAllowed <= x) return false;
    const LatticeRow row = ToLatticeRow(s, y);
    std::int32_t first = x;
    Cell start;
    DescribeCell<kGeometry>(point, &start);
    if (!Deep<kGeometry>(search, start, slack)) {
        // Flat but at the threshold itself, or not flat: the stretch may
        // start with the next pixel.
        if (++first >= lastAllowed) return false;
        DescribeCell<kGeometry>(ToLattice(s, row, first), &start);
        if (!Deep<kGeometry>(search, start, slack)) return false;
    }
    const double reach = Reach<kGeometry>(search, start, slack);
    const std::int64_t room = std::int64_t{lastAllowed} - first;
    const std::int64_t limit = room < kMaxFlatRun ? room : kMaxFlatRun;
    std::int64_t steps = reach >= static_cast<double>(limit) ? limit
                         : reach >= 1.0                      ? static_cast<std::int64_t>(reach)
                                                             : 0;
    // The guess is off by a pixel at most but for rounding in it; past two
    // misses the stretch is halved until its far end holds.
    for (int misses = 0; steps > 0; ++misses) {
        const auto last = static_cast<std::int32_t>(first + steps);
        Cell end;
        DescribeCell<kGeometry>(ToLattice(s, row, last), &end);
        if (SameCell(start, end) && Deep<kGeometry>(search, end, slack)) {
            *run = FlatRun{first, last, start.color};
            return true;
        }
        steps = misses < 2 ? steps - 1 : steps / 2;
    }
    return false;
}

// The same, for the geometry the settings name.
inline bool FindFlatRun(const RenderSettings& s, const FlatRunSearch& search, std::int32_t x,
                        std::int32_t y, std::int32_t lastAllowed, FlatRun* run) {
    const LatticePoint point = ToLattice(s, x, y);
    const double slack = RowSlack(s, search, x, y, lastAllowed);
    switch (s.geometry) {
        case kDiamond:
            return FindFlatRunOn<kDiamond>(s, search, point, x, y, lastAllowed, slack, run);
        case kTriangle:
            return FindFlatRunOn<kTriangle>(s, search, point, x, y, lastAllowed, slack, run);
        case kHex:
            return FindFlatRunOn<kHex>(s, search, point, x, y, lastAllowed, slack, run);
        default:
            return FindFlatRunOn<kSquare>(s, search, point, x, y, lastAllowed, slack, run);
    }
}

}  // namespace vexa::plugin
