// Away from the edges a cell's fill is flat: once every edge is far enough
// that antialiasing takes nothing from the cell and the gap takes no
// coverage, ComputeFillSample no longer depends on the distances at all, only
// on the two colour indices. A render works that sample out once per pair of
// indices and skips the coverage stage for the bulk of its pixels.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/fill_sample.h"

namespace vexa::plugin {

// A distance beyond every threshold below: where the flat sample is taken.
constexpr double kFlatProbeDistance = std::numeric_limits<double>::max();

// The distance from the nearest edge from which (inclusive) a pixel's fill is
// flat: with hit.edgeDist >= FlatFillFrom(settings), ComputeFillSample gives
// exactly FlatFillSample for the hit's two indices. Each bound is the exact
// condition of one branch of ComputeFillSample:
// - antialiasing takes a share only below half a pixel, and for Square and
//   Diamond the nearer of the two distances is edgeDist, so both are past it;
// - with antialiasing the gap's ramp ends where (halfGap + 0.5) - edgeDist
//   <= 0, which for doubles is exactly halfGap + 0.5 <= edgeDist;
// - without it the gap ends where halfGap < edgeDist, i.e. from the next
//   double above halfGap.
// Infinity when no distance is safe (a gap that is not finite): then no pixel
// takes the flat sample. NaN distances never compare >= and take the full
// computation.
inline double FlatFillFrom(const RenderSettings& settings) {
    const bool gap = settings.halfGap > 0.0;
    if (gap && !std::isfinite(settings.halfGap + kHalfPixel)) {
        return std::numeric_limits<double>::infinity();
    }
    if (settings.antialias != 0) {
        return gap ? settings.halfGap + kHalfPixel : kHalfPixel;
    }
    if (gap) {
        return std::nextafter(settings.halfGap, std::numeric_limits<double>::infinity());
    }
    return -std::numeric_limits<double>::infinity();
}

// The fill of a pixel deep inside a cell of colour `primary` whose nearest
// edge borders colour `neighbour`: ComputeFillSample itself, at a distance
// past every threshold.
inline FillSample FlatFillSample(const RenderSettings& settings, std::int32_t primary,
                                 std::int32_t neighbour) {
    const CellHit deep{primary, neighbour, kFlatProbeDistance, kFlatProbeDistance,
                       kFlatProbeDistance};
    return ComputeFillSample(settings, deep);
}

}  // namespace vexa::plugin
