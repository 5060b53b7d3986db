// The colour label of a TIFF file, in its EXIF block as oiiotool writes it:
// ColorSpace 1 for sRGB. OpenImageIO's TIFF writer cannot write an EXIF
// block through an I/O proxy (it reads its first directory back through a
// proxy it never reads from, and leaves a file no reader opens), so tessel
// adds the block itself with libtiff once the writer is done.
#pragma once

#include <string>

#include "descriptor_writer.h"

namespace vexa::cli {

// EXIF's ColorSpace for a file whose values are in `space`: 1 for sRGB,
// 0xFFFF ("uncalibrated", EXIF's word for any other space) for the rest.
int ExifColorSpace(const std::string& space);

// Adds an EXIF block holding ColorSpace `value` to the TIFF file written
// to `file`, and points the file's first directory at it. Returns an empty
// string, or libtiff's message when it could not.
std::string AddTiffExifColorSpace(DescriptorWriter& file, int value);

}  // namespace vexa::cli
