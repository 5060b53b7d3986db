// Pixels per lattice unit across one family of cell edges.
#pragma once

#include <cmath>

#include "settings/render_settings.h"

namespace vexa::plugin {

// Stands in for "no such edge family" and for a normaliser whose root
// vanishes: large enough that no real distance ever comes out nearer.
constexpr double kNoEdgeScale = 1e30;

// Below this the root is treated as zero rather than divided by.
constexpr double kEdgeScaleMinRoot = 1e-12;

// For an edge family whose lattice function is a*U + b*V (U, V in cells): a
// difference of k in that function is a perpendicular distance of
// k * EdgeScale(a, b) output pixels. Reads cellU and cellV, which must already
// be set. The signs of a and b do not change the value.
inline double EdgeScale(const RenderSettings& settings, double a, double b) {
    const double bv = b / settings.cellV;
    const double au = a / settings.cellU;
    const double s = bv * bv + au * au;
    const double root = std::sqrt(s);
    if (root < kEdgeScaleMinRoot) {
        return kNoEdgeScale;
    }
    return 1.0 / root;
}

}  // namespace vexa::plugin
