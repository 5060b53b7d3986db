/*
 * Stores a world as a raw image file and loads it back. A file is three text lines, holding the
 * format name, then width, height and depth, then ARGB, followed by the pixel rows with nothing
 * between them, copied byte for byte from memory. Both functions return false and fill *error on
 * failure.
 */
#include "raw_image.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vexa::cli::raw {
namespace {

constexpr char kMagic[] = "TESSEL-RAW 1";
// Larger sides are refused when reading, so a damaged header cannot ask for
// an absurd allocation.
constexpr long kMaxSide = 1 << 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int DepthNumber(PixelDepth depth) { return static_cast<int>(depth); }

// Leaves *depth alone when no known depth has this number.
bool DepthFromNumber(int number, PixelDepth* depth) {
    for (PixelDepth d : host::kAllDepths) {
        if (DepthNumber(d) == number) {
            *depth = d;
            return true;
        }
    }
    return false;
}

}  // namespace

bool WriteRawImage(const std::string& path, const World& world, std::string* error) {
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (raw == nullptr) {
        *error = "cannot create " + path;
        return false;
    }
    const std::string header = std::string(kMagic) + "\n" + std::to_string(world.width()) + " " +
                               std::to_string(world.height()) + " " +
                               std::to_string(DepthNumber(world.depth())) + "\nARGB\n";
    bool ok = std::fwrite(header.data(), 1, header.size(), raw) == header.size();
    // Counts only the pixels, and rows are addressed one by one, so any padding between rows stays
    // out of the file. A width of zero makes this 0 and skips the loop.
    const std::size_t row_bytes =
        static_cast<std::size_t>(world.width()) * host::BytesPerPixel(world.depth());
    for (A_long y = 0; ok && y < world.height() && row_bytes > 0; ++y) {
        ok = std::fwrite(world.PixelAddress(0, y), 1, row_bytes, raw) == row_bytes;
    }
    // Closes even after a failed write, and a failed close counts as a failed write.
    ok = (std::fclose(raw) == 0) && ok;
    if (!ok) {
        std::remove(path.c_str());  // no half-written frame left to mislead
        *error = "cannot write " + path;
    }
    return ok;
}

bool ReadRawImage(const std::string& path, World* world, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    char magic[32] = {};
    long width = 0, height = 0;
    int depth_number = 0;
    char channels[8] = {};
    // The widths 31 and 7 leave room for the terminator in both buffers. The format stops before
    // the last newline and fgetc reads exactly that one byte, because whitespace at the end of a
    // scanf format would also swallow leading pixel bytes that look like whitespace.
    if (std::fscanf(file.get(), "%31[^\n]\n%ld %ld %d\n%7[^\n]", magic, &width, &height,
                    &depth_number, channels) != 5 ||
        std::strcmp(magic, kMagic) != 0 || std::strcmp(channels, "ARGB") != 0 ||
        std::fgetc(file.get()) != '\n') {
        *error = path + " is not a TESSEL-RAW 1 file";
        return false;
    }
    PixelDepth depth{};
    if (!DepthFromNumber(depth_number, &depth) || width < 0 || height < 0 || width > kMaxSide ||
        height > kMaxSide) {
        *error = path + ": bad size or depth in the header";
        return false;
    }
    // Pixels go into a local world, so the caller's *world changes only when the whole file has
    // been read and accepted.
    World image(static_cast<A_long>(width), static_cast<A_long>(height), depth);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * host::BytesPerPixel(depth);
    for (A_long y = 0; y < image.height() && row_bytes > 0; ++y) {
        if (std::fread(image.PixelAddress(0, y), 1, row_bytes, file.get()) != row_bytes) {
            *error = path + ": the pixels end early";
            return false;
        }
    }
    if (std::fgetc(file.get()) != EOF) {
        *error = path + ": bytes after the last pixel";
        return false;
    }
    *world = std::move(image);
    return true;
}

}  // namespace vexa::cli::raw
