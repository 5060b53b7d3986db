// Reading layers from and writing renders to image files through
// OpenImageIO. Pictures hold straight colour; files hold what their format's
// convention asks (straight for PNG and TIFF, premultiplied for OpenEXR).
//
// Value mapping between files and pictures:
//   8-bit file  <-> 8-bit picture: one to one.
//   16-bit file <-> 16-bit picture: file = round(world × 65535 ÷ 32768), and
//                   the reverse on reading.
//   float file  <-> float picture: the float values as they are.
// Across depths every value goes through its fraction of full scale.
#pragma once

#include <optional>
#include <string>

#include "picture.h"

namespace vexa::cli {

struct LoadedImage {
    Picture picture;
    Depth fileDepth = Depth::k8;  // the depth the file itself stores
};

// Reads the first image of any file OpenImageIO reads. `depth` picks the
// picture's depth; without it the file's own depth is used. Throws CliError
// with ExitCode::kInput (or kTooLarge for an absurd size).
LoadedImage ReadImageFile(const std::string& path, std::optional<Depth> depth = std::nullopt);

// Fails early, before any rendering, when no format writes this name.
void CheckWritableFormat(const std::string& path);

// Writes the picture; the format comes from the extension. The file appears
// only complete. Throws CliError with ExitCode::kOutput.
void WriteImageFile(const std::string& path, const Picture& picture);

}  // namespace vexa::cli
