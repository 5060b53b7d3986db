// The whole per-pixel chain: where the pixel lies in the lattice, what the
// fill is there, and how it meets the layer. Pure: a function of the layer
// pixel, the position and the settings, so threads and tiling cannot change
// the image.
#pragma once

#include <cstdint>

#include "compositing/color.h"
#include "compositing/composite.h"
#include "settings/render_settings.h"
#include "shading/fill_sample.h"
#include "shading/locate_cell.h"

namespace vexa::plugin {

inline Rgba ShadePixel(double red, double green, double blue, double alpha, std::int32_t x,
                       std::int32_t y, const RenderSettings& settings) {
    const CellHit hit = LocateCell(settings, x, y);
    const FillSample fill = ComputeFillSample(settings, hit);
    return CompositeFill(fill, red, green, blue, alpha, x, y, settings);
}

}  // namespace vexa::plugin
