// The driver's image files: a short text header, then the world's pixels
// exactly as the host stores them, so a file compares byte for byte with the
// same frame rendered anywhere else, and reads back without an image library:
//
//   TESSEL-RAW 1\n
//   <width> <height> <depth>\n      depth 8, 16 or 32 (float)
//   ARGB\n
//   pixels: height rows of width pixels, each alpha, red, green, blue;
//   one byte per channel at 8 bits, two (little-endian, 0 to 32768) at 16,
//   four (little-endian IEEE float) at 32; no padding between rows.
#pragma once

#include <string>

#include "world.h"

namespace vexa::cli::raw {

using host::PixelDepth;
using host::World;

// Writes `world` to `path`, replacing it. False with the reason in *error.
bool WriteRawImage(const std::string& path, const World& world, std::string* error);

// Reads a file WriteRawImage wrote. False with the reason in *error.
bool ReadRawImage(const std::string& path, World* world, std::string* error);

}  // namespace vexa::cli::raw
