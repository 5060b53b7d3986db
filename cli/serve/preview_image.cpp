#include "preview_image.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli_error.h"
#include "depth_conversion.h"

namespace vexa::cli::serve {
namespace {

// zlib's fastest level, and every row stored as its difference from the
// row above (PNG's "up" filter) instead of the encoder trying all five
// filters on every row, which costs more than the render itself. Tiles
// repeat down the picture, so the differences are mostly zero and still
// compress well.
constexpr int kCompressionLevel = 1;
constexpr int kPngFilterUp = 0x20;
constexpr int kChannels = 4;

}  // namespace

std::size_t PreviewRgbaSize(const World& picture) {
    return std::size_t(picture.width()) * picture.height() * kChannels;
}

void PreviewRgba(const World& source, unsigned char* out) {
    World converted;
    if (source.depth() != PixelDepth::k8) converted = ConvertDepth(source, PixelDepth::k8);
    const World& eight = source.depth() == PixelDepth::k8 ? source : converted;

    // Worlds hold alpha, red, green, blue; the page and PNG want red, green,
    // blue, alpha. Read as a word on the little-endian machines tessel
    // builds for, a pixel is A | R << 8 | G << 16 | B << 24, so one rotation
    // by a byte reorders it, which the compiler does for many pixels at once.
    static_assert(sizeof(std::uint32_t) == kChannels);
    std::vector<std::uint32_t> row(std::size_t(eight.width()));
    const std::size_t rowBytes = row.size() * kChannels;
    for (A_long y = 0; y < eight.height(); ++y, out += rowBytes) {
        std::memcpy(row.data(), eight.PixelAddress(0, y), rowBytes);
        for (std::uint32_t& pixel : row) pixel = (pixel >> 8) | (pixel << 24);
        std::memcpy(out, row.data(), rowBytes);
    }
}

std::string EncodePreviewPng(const World& source) {
    std::vector<unsigned char> rgba(PreviewRgbaSize(source));
    PreviewRgba(source, rgba.data());
    std::vector<unsigned char> bytes;
    OIIO::Filesystem::IOVecOutput proxy(bytes);
    auto output = OIIO::ImageOutput::create("preview.png", &proxy);
    OIIO::ImageSpec spec(source.width(), source.height(), kChannels, OIIO::TypeDesc::UINT8);
    // The colour is straight already, as PNG holds it: without saying so,
    // the writer would divide it by alpha once more.
    spec.alpha_channel = 3;
    spec.attribute("oiio:UnassociatedAlpha", 1);
    spec.attribute("png:compressionLevel", kCompressionLevel);
    spec.attribute("png:filter", kPngFilterUp);
    if (!output || !output->open("preview.png", spec) ||
        !output->write_image(OIIO::TypeDesc::UINT8, rgba.data()) || !output->close()) {
        throw CliError(ExitCode::kOutput, "cannot encode the preview: " +
                                              (output ? output->geterror() : OIIO::geterror()));
    }
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace vexa::cli::serve
