#include "image_files.h"

#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "atomic_output.h"
#include "cli_error.h"
#include "size_limits.h"
#include "text.h"

namespace vexa::cli {
namespace {

using OIIO::ImageInput;
using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

constexpr std::uint32_t kFileFullScale8 = 255;
constexpr std::uint32_t kFileFullScale16 = 65535;

// Formats whose files hold colour premultiplied by alpha by convention.
bool StoresPremultiplied(const std::string& formatName) { return formatName == "openexr"; }

std::string OiioError(const std::string& fallback) {
    std::string message = OIIO::geterror();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // Only the first line: the error must stay one line on stderr.
    const auto newline = message.find('\n');
    if (newline != std::string::npos) message.resize(newline);
    return message.empty() ? fallback : message;
}

std::string FirstLine(std::string message, const std::string& fallback) {
    const auto newline = message.find('\n');
    if (newline != std::string::npos) message.resize(newline);
    return message.empty() ? fallback : message;
}

std::uint32_t PictureFullScale(Depth depth) {
    return depth == Depth::k8 ? std::uint32_t(kFullScale8) : std::uint32_t(kFullScale16);
}

Depth DepthOfFileType(TypeDesc type) {
    if (type.basetype == TypeDesc::UINT8) return Depth::k8;
    if (type.basetype == TypeDesc::UINT16) return Depth::k16;
    return Depth::k32;
}

TypeDesc FileTypeOfDepth(Depth depth) {
    switch (depth) {
        case Depth::k8: return TypeDesc::UINT8;
        case Depth::k16: return TypeDesc::UINT16;
        case Depth::k32: return TypeDesc::FLOAT;
    }
    return TypeDesc::UINT8;
}

// Picture channel index (0 alpha, 1 red, 2 green, 3 blue) for file channel
// order red, green, blue, alpha.
constexpr int kPictureChannel[4] = {1, 2, 3, 0};

}  // namespace

LoadedImage ReadImageFile(const std::string& path, std::optional<Depth> depth) {
    // Ask for the file's data as stored; we unpremultiply ourselves only when
    // the file says its colour is premultiplied.
    ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto input = ImageInput::open(path, &config);
    if (!input) {
        throw CliError(ExitCode::kInput,
                       "cannot read input " + Quoted(path) + ": " + OiioError("unreadable image"));
    }
    const ImageSpec& spec = input->spec();
    CheckLayerSize(spec.width, spec.height, "input " + Quoted(path));
    if (spec.nchannels < 1) {
        throw CliError(ExitCode::kInput, "cannot read input " + Quoted(path) + ": no channels");
    }
    const Depth fileDepth = DepthOfFileType(spec.format);
    // The file's samples and the picture they become, before either exists.
    CheckRenderMemory(spec.width, spec.height, Depth::k32, 2);
    const TypeDesc readType = FileTypeOfDepth(fileDepth);
    const int channels = spec.nchannels;
    const int width = spec.width;
    const int height = spec.height;

    int colour[3] = {0, 0, 0};
    if (channels >= 3) colour[1] = 1, colour[2] = 2;
    int alpha = spec.alpha_channel;
    if (alpha < 0 || alpha >= channels || (channels >= 3 && alpha < 3)) {
        alpha = (channels == 2 || channels == 4) ? channels - 1 : -1;
    }
    const bool premultiplied =
        alpha >= 0 && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 1;

    const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(channels);
    std::vector<std::uint8_t> data8;
    std::vector<std::uint16_t> data16;
    std::vector<float> dataF;
    void* buffer = nullptr;
    switch (fileDepth) {
        case Depth::k8: data8.resize(count); buffer = data8.data(); break;
        case Depth::k16: data16.resize(count); buffer = data16.data(); break;
        case Depth::k32: dataF.resize(count); buffer = dataF.data(); break;
    }
    if (!input->read_image(0, 0, 0, channels, readType, buffer)) {
        throw CliError(ExitCode::kInput, "cannot read input " + Quoted(path) + ": " +
                                             FirstLine(input->geterror(), "read failed"));
    }
    input->close();

    // Stored value of file channel i of pixel p, and full scale of the file.
    const auto stored = [&](std::size_t p, int i) -> double {
        const std::size_t at = p * std::size_t(channels) + std::size_t(i);
        switch (fileDepth) {
            case Depth::k8: return data8[at];
            case Depth::k16: return data16[at];
            case Depth::k32: return dataF[at];
        }
        return 0.0;
    };
    const double fileScale = fileDepth == Depth::k8    ? double(kFileFullScale8)
                             : fileDepth == Depth::k16 ? double(kFileFullScale16)
                                                       : 1.0;

    Picture picture(width, height, fileDepth);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const int sources[4] = {colour[0], colour[1], colour[2], alpha};
            if (premultiplied) {
                Rgba value{stored(p, colour[0]) / fileScale, stored(p, colour[1]) / fileScale,
                           stored(p, colour[2]) / fileScale, stored(p, alpha) / fileScale};
                // Where alpha is zero there is no colour to recover; keep
                // what the file holds.
                if (value.alpha != 0.0) {
                    value.red /= value.alpha;
                    value.green /= value.alpha;
                    value.blue /= value.alpha;
                }
                picture.Set(x, y, value);
                continue;
            }
            for (int i = 0; i < 4; ++i) {
                const int c = kPictureChannel[i];
                if (sources[i] < 0) {  // no alpha channel: opaque
                    picture.SetChannel(x, y, c, fileDepth == Depth::k8    ? kFullScale8
                                                : fileDepth == Depth::k16 ? kFullScale16
                                                                          : 1.0);
                    continue;
                }
                const double v = stored(p, sources[i]);
                picture.SetChannel(x, y, c,
                                   fileDepth == Depth::k16
                                       ? double(Rescale(std::uint32_t(v), kFileFullScale16,
                                                        kFullScale16))
                                       : v);
            }
        }
    }
    LoadedImage loaded;
    loaded.fileDepth = fileDepth;
    loaded.picture = depth ? ConvertDepth(picture, *depth) : std::move(picture);
    return loaded;
}

void CheckWritableFormat(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path) + ": it is a folder");
    }
    auto output = ImageOutput::create(path);
    if (!output) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path) +
                                              ": no image format is known for its extension");
    }
}

void WriteImageFile(const std::string& path, const Picture& picture) {
    CheckWritableFormat(path);
    AtomicOutput file(path);
    auto output = ImageOutput::create(file.tempPath());
    if (!output) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path) + ": " +
                                              OiioError("no format for this name"));
    }
    const std::string formatName = output->format_name();
    const bool premultiply = StoresPremultiplied(formatName);
    const int channels = output->supports("alpha") ? 4 : 3;

    const auto openAs = [&](TypeDesc type) {
        ImageSpec spec(picture.width(), picture.height(), channels, type);
        if (channels == 4) spec.alpha_channel = 3;
        // Tell formats with a straight-alpha convention that the data is
        // already straight, so OpenImageIO does not divide it again.
        if (!premultiply) spec.attribute("oiio:UnassociatedAlpha", 1);
        return output->open(file.tempPath(), spec);
    };
    // Formats without floats would fall back to 8 bits; those with 16 keep
    // more of a float world there. Decided before opening: an opened and
    // abandoned PNG makes libpng complain on stderr.
    TypeDesc wanted = FileTypeOfDepth(picture.depth());
    if (picture.depth() == Depth::k32 && (formatName == "png" || formatName == "pnm")) {
        wanted = TypeDesc::UINT16;
    }
    bool opened = openAs(wanted);
    // A format that offers half floats instead of the integers asked for
    // (OpenEXR) gets full floats, which hold every 8- and 16-bit value.
    if (opened && output->spec().format == TypeDesc::HALF) {
        output->close();
        opened = openAs(TypeDesc::FLOAT);
    }

    if (!opened) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path) + ": " +
                                              FirstLine(output->geterror(), "open failed"));
    }
    const TypeDesc fileType = output->spec().format;
    const Depth pictureDepth = picture.depth();
    const std::size_t count =
        std::size_t(picture.width()) * std::size_t(picture.height()) * std::size_t(channels);

    std::vector<std::uint8_t> data8;
    std::vector<std::uint16_t> data16;
    std::vector<float> dataF;
    const void* buffer = nullptr;
    TypeDesc bufferType = fileType;
    const bool integerFile =
        !premultiply && (fileType == TypeDesc::UINT8 || fileType == TypeDesc::UINT16);
    if (integerFile) {
        const std::uint32_t fileScale =
            fileType == TypeDesc::UINT8 ? kFileFullScale8 : kFileFullScale16;
        const auto toFile = [&](double v) -> std::uint32_t {
            if (pictureDepth == Depth::k32) {
                return std::uint32_t(std::floor(std::clamp(v, 0.0, 1.0) * fileScale + 0.5));
            }
            return Rescale(std::uint32_t(v), PictureFullScale(pictureDepth), fileScale);
        };
        if (fileType == TypeDesc::UINT8) data8.resize(count); else data16.resize(count);
        std::size_t at = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                for (int i = 0; i < channels; ++i, ++at) {
                    const std::uint32_t v = toFile(picture.Channel(x, y, kPictureChannel[i]));
                    if (fileType == TypeDesc::UINT8) data8[at] = std::uint8_t(v);
                    else data16[at] = std::uint16_t(v);
                }
            }
        }
        buffer = fileType == TypeDesc::UINT8 ? static_cast<const void*>(data8.data())
                                             : static_cast<const void*>(data16.data());
    } else {
        // Float files, and any format with a type of its own: hand over the
        // values as fractions of full scale and let the format store them.
        dataF.resize(count);
        std::size_t at = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                Rgba v = picture.Get(x, y);
                if (premultiply) {
                    v.red *= v.alpha;
                    v.green *= v.alpha;
                    v.blue *= v.alpha;
                }
                const double values[4] = {v.red, v.green, v.blue, v.alpha};
                for (int i = 0; i < channels; ++i) dataF[at++] = float(values[i]);
            }
        }
        buffer = dataF.data();
        bufferType = TypeDesc::FLOAT;
    }
    const bool written = output->write_image(bufferType, buffer);
    const bool closed = output->close();
    if (!written || !closed) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path) + ": " +
                                              FirstLine(output->geterror(), "write failed"));
    }
    output.reset();
    file.Commit();
}

}  // namespace vexa::cli
