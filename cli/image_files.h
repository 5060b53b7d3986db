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

#include <memory>
#include <optional>
#include <string>

#include "descriptor_writer.h"
#include "picture.h"

namespace vexa::cli {

struct LoadedImage {
    Picture picture;
    Depth fileDepth = Depth::k8;  // the depth the file itself stores
};

// The first image of any regular file OpenImageIO reads, opened: its size
// and depth are known before a pixel is read, so that work too large for
// memory can be refused first.
class ImageFileReader {
public:
    // Reads the header. `depth` picks the picture's depth; without it the
    // file's own depth is used. Throws CliError with ExitCode::kInput, or
    // kTooLarge for a size beyond the largest layer or the memory reading
    // it would take.
    ImageFileReader(const std::string& path, std::optional<Depth> depth);
    ~ImageFileReader();
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    Depth pictureDepth() const { return pictureDepth_; }

    // Reads the pixels: the colour channels and alpha, no others. Throws
    // CliError with ExitCode::kInput. Call once.
    LoadedImage Read();

private:
    struct Open;
    int usedChannels() const;

    std::string path_;
    std::unique_ptr<Open> open_;
    int width_ = 0;
    int height_ = 0;
    Depth fileDepth_ = Depth::k8;
    Depth pictureDepth_ = Depth::k8;
};

// ImageFileReader(path, depth).Read().
LoadedImage ReadImageFile(const std::string& path, std::optional<Depth> depth = std::nullopt);

// Fails early, before any rendering, when no format writes this name, or
// its format can only write to files it opens by name itself.
void CheckWritableFormat(const std::string& path);

// Writes the picture as an image file to `out`; the format comes from the
// extension of `name`, which also names the file in messages. Throws
// CliError with ExitCode::kOutput, also when a single byte failed to reach
// `out`.
void WriteImage(const Picture& picture, const std::string& name, DescriptorWriter& out);

// WriteImage to a file that appears only complete (see AtomicOutput).
void WriteImageFile(const std::string& path, const Picture& picture);

}  // namespace vexa::cli
