// The picture as the page receives it, 8-bit with straight alpha: raw
// red, green, blue, alpha bytes for the page, which draws them on a canvas
// as they are, or a PNG for anything else that asks. A 1920x1080 photo
// costs a few milliseconds as raw bytes on the same machine, against a few
// hundred to compress as PNG and to decompress again in the page.
#pragma once

#include <cstddef>
#include <string>

#include "image.h"

namespace vexa::cli::serve {

// The bytes PreviewRgba writes: four a pixel.
std::size_t PreviewRgbaSize(const World& picture);

// Writes the picture into `out`, PreviewRgbaSize bytes: rows top to bottom,
// red, green, blue, alpha, nothing between rows.
void PreviewRgba(const World& picture, unsigned char* out);

// Throws CliError (kOutput) if the encoder fails.
std::string EncodePreviewPng(const World& picture);

}  // namespace vexa::cli::serve
