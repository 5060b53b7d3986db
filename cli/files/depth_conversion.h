// Changing an image's depth, at the edges where tessel meets files and
// colour conversions: integer depths by whole-number rescaling, anything
// else through the fraction of full scale.
#pragma once

#include <cstdint>

#include "image.h"

namespace vexa::cli {

// Whole-number rescaling between full scales, rounding to nearest with
// halves going up: round(value × to ÷ from), done in integers so that no
// rounding of a quotient can tip a result. Values above `from` are clamped.
std::uint32_t Rescale(std::uint32_t value, std::uint32_t from, std::uint32_t to);

// An image converted to another depth through the same rules; a copy at
// its own depth.
World ConvertDepth(const World& source, PixelDepth depth);

}  // namespace vexa::cli
