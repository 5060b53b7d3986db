// A layer for the tests, drawn here so nothing is downloaded: a hue ramp
// across the top, a grey ramp across the bottom, a few solid shapes, a band
// whose alpha falls from opaque to clear and a fully transparent hole, so
// every blend and alpha mode meets each case it handles. (The gallery shows
// a landscape instead; see landscape_layer.h.)
#pragma once

#include "image.h"

namespace vexa::cli {

Rgba TestLayerPixel(double u, double v);  // u, v in 0..1 across the layer

World MakeTestLayer(int width, int height, PixelDepth depth);

}  // namespace vexa::cli
