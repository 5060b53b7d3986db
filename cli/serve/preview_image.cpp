#include "preview_image.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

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

std::string EncodePreviewPng(const World& source) {
    World converted;
    if (source.depth() != PixelDepth::k8) converted = ConvertDepth(source, PixelDepth::k8);
    const World& eight = source.depth() == PixelDepth::k8 ? source : converted;

    // Worlds hold alpha, red, green, blue; PNG wants red, green, blue, alpha.
    std::vector<unsigned char> rgba(std::size_t(eight.width()) * eight.height() * kChannels);
    unsigned char* out = rgba.data();
    for (A_long y = 0; y < eight.height(); ++y) {
        const auto* in = static_cast<const unsigned char*>(eight.PixelAddress(0, y));
        for (int x = 0; x < eight.width(); ++x, in += kChannels, out += kChannels) {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
            out[3] = in[0];
        }
    }

    std::vector<unsigned char> bytes;
    OIIO::Filesystem::IOVecOutput proxy(bytes);
    auto output = OIIO::ImageOutput::create("preview.png", &proxy);
    OIIO::ImageSpec spec(eight.width(), eight.height(), kChannels, OIIO::TypeDesc::UINT8);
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
