// The host's 16.16 fixed-point numbers, in which it keeps points and angles.
#pragma once

#include <cmath>

#include "entry/host_api.h"

namespace vexa::plugin {

inline double FromFixed(PF_Fixed value) { return value / static_cast<double>(A_Fixed_ONE); }

// Rounded to the nearest step of 1/65536.
inline PF_Fixed ToFixed(double value) {
    return static_cast<PF_Fixed>(std::lround(value * static_cast<double>(A_Fixed_ONE)));
}

}  // namespace vexa::plugin
