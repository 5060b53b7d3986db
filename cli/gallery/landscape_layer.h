// The gallery's layer: a landscape drawn here, so nothing is downloaded and
// the gallery's commands can be rerun on the very file it writes. Sky with a
// low sun, two ranges of hills, a lake that mirrors the sky and a fine grain,
// the way a photo has detail at every scale: gaps, soft edges and blend
// modes read against it as they would over footage.
#pragma once

#include "image.h"

namespace vexa::cli {

Rgba LandscapePixel(double u, double v);  // u, v in 0..1 across the layer; opaque

World MakeLandscapeLayer(int width, int height, PixelDepth depth);

}  // namespace vexa::cli
