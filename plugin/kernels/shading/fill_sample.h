// From a pixel's CellHit to the fill colour and how much of the pixel it
// covers: antialiasing between the cell and its neighbour, the fill
// opacities, and the gap along every edge.
#pragma once

#include <algorithm>
#include <cstdint>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"

namespace vexa::plugin {

struct FillSample {
    double red;  // 0 to 1
    double green;
    double blue;
    double coverage;  // 0 to 1, opacities and gap applied, before the master opacity
};

// Half a pixel: the box filter around a pixel centre reaches this far.
constexpr double kHalfPixel = 0.5;

// Total weight at or below which the colour is not worth dividing for.
constexpr double kNegligibleWeight = 1e-12;

// Share of a one-pixel box on the primary side of one edge at distance d.
// Strict: at exactly half a pixel the box no longer crosses the edge.
inline double PrimarySide(double d) { return d < kHalfPixel ? d + kHalfPixel : 1.0; }

// For the helpers below: the geometry is the one the settings name, read per
// pixel. A caller that draws one lattice throughout names it instead, so that
// the choice is made at compile time; kSquare also draws the values outside
// the known ones, so it reads the settings too.
constexpr std::int32_t kAnyGeometry = 0;

// Whether antialiasing treats two families of edges (Square and Diamond) or
// the nearest edge alone.
template <std::int32_t kGeometry = kAnyGeometry>
inline bool TwoEdgeFamilies(const RenderSettings& settings) {
    if constexpr (kGeometry == kDiamond) {
        return true;
    } else if constexpr (kGeometry == kTriangle || kGeometry == kHex) {
        return false;
    } else {
        return settings.geometry == kSquare || settings.geometry == kDiamond;
    }
}

// The part of the pixel taken to lie in the primary cell, 0.5 to 1.
template <std::int32_t kGeometry = kAnyGeometry>
inline double PrimaryShare(const RenderSettings& settings, const CellHit& hit) {
    if (settings.antialias == 0) {
        return 1.0;
    }
    if (TwoEdgeFamilies<kGeometry>(settings)) {
        // Two edge families, treated as independent. In a two-colour
        // checkerboard the far side of both edges is the primary colour
        // again, so it counts with the near side of both.
        const double a = PrimarySide(hit.edgeDistA);
        const double b = PrimarySide(hit.edgeDistB);
        return (1.0 - b) * (1.0 - a) + b * a;
    }
    return PrimarySide(hit.edgeDist);
}

// The gap clears a band 2 * halfGap wide centred on every edge; it changes
// coverage only, never colour.
inline double GapCoverage(const RenderSettings& settings, const CellHit& hit, double w) {
    if (!(settings.halfGap > 0.0)) {
        return w;
    }
    if (settings.antialias == 0) {
        // The band includes its borders: a centre exactly halfGap from an
        // edge is in the gap.
        return settings.halfGap < hit.edgeDist ? w : 0.0;
    }
    // Ramps from 0 at halfGap - 0.5 to w at halfGap + 0.5.
    const double n = settings.halfGap + kHalfPixel - hit.edgeDist;
    if (n <= 0.0) {
        return w;
    }
    return (1.0 - std::min(1.0, n)) * w;
}

// The weights of the two fills in a pixel and its coverage: the first half
// of ComputeFillSample, which a caller that needs no colour where nothing is
// covered may take alone.
struct FillWeights {
    double share;      // PrimaryShare: the weights are functions of it and the two opacities
    double neighbour;  // wN
    double primary;    // wP
    double total;      // wN + wP
    double coverage;
};

template <std::int32_t kGeometry = kAnyGeometry>
inline FillWeights WeighFill(const RenderSettings& settings, const CellHit& hit) {
    const double share = PrimaryShare<kGeometry>(settings, hit);
    const double wN = (1.0 - share) * settings.fills[hit.neighbour].opacity;
    const double wP = share * settings.fills[hit.primary].opacity;
    const double w = wN + wP;
    return {share, wN, wP, w, GapCoverage(settings, hit, w)};
}

// The second half: the colour by the weights.
inline FillSample FillSampleOf(const RenderSettings& settings, const CellHit& hit,
                               const FillWeights& weights) {
    const FillEntry& primary = settings.fills[hit.primary];
    const FillEntry& neighbour = settings.fills[hit.neighbour];
    const double wN = weights.neighbour;
    const double wP = weights.primary;
    const double w = weights.total;
    if (w <= kNegligibleWeight) {
        // Nothing to weigh by: keep the cell's own colour rather than divide
        // by a vanishing total.
        return {primary.red, primary.green, primary.blue, weights.coverage};
    }
    return {(wN * neighbour.red + wP * primary.red) / w,
            (wN * neighbour.green + wP * primary.green) / w,
            (wN * neighbour.blue + wP * primary.blue) / w, weights.coverage};
}

inline FillSample ComputeFillSample(const RenderSettings& settings, const CellHit& hit) {
    return FillSampleOf(settings, hit, WeighFill(settings, hit));
}

}  // namespace vexa::plugin
