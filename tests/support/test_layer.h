// The swatch layer, for the tests of files, renders and the preview, drawn
// here so nothing is downloaded: a hue ramp across the top, a grey ramp
// across the bottom, a few solid shapes, a band whose alpha falls from
// opaque to clear and a fully transparent hole, so every blend and alpha
// mode meets each case it handles. (The gallery shows a landscape instead,
// see landscape_layer.h; tessel-raw's comparison frames a layer built from
// integers, see raw/frame_set.h.)
#pragma once

#include "image.h"

namespace vexa::cli {

Rgba SwatchLayerPixel(double u, double v);  // u, v in 0..1 across the layer

World MakeSwatchLayer(int width, int height, PixelDepth depth);

}  // namespace vexa::cli
