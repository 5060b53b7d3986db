#include "image_files.h"

#include <OpenImageIO/imageio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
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

struct ImageFileReader::Open {
    std::unique_ptr<ImageInput> input;
    int colourChannels = 0;  // 1 (grey, used for all three) or 3
    int alpha = -1;          // the file's alpha channel, or -1
    bool premultiplied = false;
};

ImageFileReader::ImageFileReader(const std::string& path, std::optional<Depth> depth)
    : path_(path), open_(std::make_unique<Open>()) {
    const auto fail = [&](ExitCode code, const std::string& why) {
        throw CliError(code, "cannot read input " + Quoted(path) + ": " + why);
    };
    // A device, a pipe or a folder would stall or spin a format probe.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) fail(ExitCode::kInput, std::strerror(errno));
    if (!S_ISREG(status.st_mode)) fail(ExitCode::kInput, "not a regular file");

    // OpenImageIO refuses, on opening, a file whose header claims more
    // pixel data than this process may take; some readers would otherwise
    // allocate it before reading a pixel.
    const MemoryRoom room = AvailableMemory();
    if (room.bytes != 0) {
        const std::uint64_t mebibytes = std::max<std::uint64_t>(1, room.bytes >> 20);
        OIIO::attribute("limits:imagesize_MB",
                        int(std::min<std::uint64_t>(mebibytes, std::numeric_limits<int>::max())));
    }
    // Ask for the file's data as stored; we unpremultiply ourselves only when
    // the file says its colour is premultiplied.
    ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    open_->input = ImageInput::open(path, &config);
    if (!open_->input) {
        const std::string why = OiioError("unreadable image");
        if (why.find("limits:imagesize_MB") != std::string::npos) {
            fail(ExitCode::kTooLarge, "its header claims more pixels than the " +
                                          std::to_string(room.bytes >> 20) + " MiB of memory " +
                                          "available (" + room.limit + ") hold");
        }
        fail(ExitCode::kInput, why);
    }
    const ImageSpec& spec = open_->input->spec();
    CheckLayerSize(spec.width, spec.height, "input " + Quoted(path));
    if (spec.nchannels < 1) fail(ExitCode::kInput, "no channels");
    width_ = spec.width;
    height_ = spec.height;
    fileDepth_ = DepthOfFileType(spec.format);
    pictureDepth_ = depth.value_or(fileDepth_);

    const int channels = spec.nchannels;
    open_->colourChannels = channels >= 3 ? 3 : 1;
    int alpha = spec.alpha_channel;
    if (alpha < 0 || alpha >= channels || (channels >= 3 && alpha < 3)) {
        alpha = (channels == 2 || channels == 4) ? channels - 1 : -1;
    }
    open_->alpha = alpha;
    open_->premultiplied =
        alpha >= 0 && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 1;

    // Reading holds the samples used, the picture they become and, for
    // another depth, its conversion; the other channels are never read.
    const double pixels = double(width_) * double(height_);
    const double sampleBytes = double(BytesPerPixel(fileDepth_)) / 4.0;
    double bytes = pixels * double(usedChannels()) * sampleBytes +
                   pixels * double(BytesPerPixel(fileDepth_));
    if (pictureDepth_ != fileDepth_) bytes += pixels * double(BytesPerPixel(pictureDepth_));
    CheckMemory(bytes, "reading input " + Quoted(path) + " (" + std::to_string(width_) + "x" +
                           std::to_string(height_) + ")");
}

ImageFileReader::~ImageFileReader() = default;

int ImageFileReader::usedChannels() const {
    return open_->colourChannels + (open_->alpha >= 0 ? 1 : 0);
}

LoadedImage ImageFileReader::Read() {
    ImageInput& input = *open_->input;
    const TypeDesc readType = FileTypeOfDepth(fileDepth_);
    const int used = usedChannels();
    const int colourChannels = open_->colourChannels;
    const int alpha = open_->alpha;
    const int width = width_;
    const int height = height_;
    const std::size_t count = std::size_t(width) * std::size_t(height) * std::size_t(used);
    std::vector<std::uint8_t> data8;
    std::vector<std::uint16_t> data16;
    std::vector<float> dataF;
    char* buffer = nullptr;
    switch (fileDepth_) {
        case Depth::k8: data8.resize(count); buffer = reinterpret_cast<char*>(data8.data()); break;
        case Depth::k16: data16.resize(count); buffer = reinterpret_cast<char*>(data16.data()); break;
        case Depth::k32: dataF.resize(count); buffer = reinterpret_cast<char*>(dataF.data()); break;
    }
    // The colour channels, then alpha beside them: in one read when alpha
    // follows the colour, as it nearly always does, else in a second.
    const OIIO::stride_t pixelStride = OIIO::stride_t(used) * OIIO::stride_t(readType.size());
    bool read = false;
    if (alpha < 0 || alpha == colourChannels) {
        read = input.read_image(0, 0, 0, used, readType, buffer);
    } else {
        read = input.read_image(0, 0, 0, colourChannels, readType, buffer, pixelStride) &&
               input.read_image(0, 0, alpha, alpha + 1, readType,
                                buffer + std::size_t(colourChannels) * readType.size(),
                                pixelStride);
    }
    // Some readers report a damaged file only through their error record.
    if (!read || input.has_error()) {
        throw CliError(ExitCode::kInput, "cannot read input " + Quoted(path_) + ": " +
                                             FirstLine(input.geterror(), "read failed"));
    }
    input.close();

    // Stored value of used channel i of pixel p, and full scale of the file.
    const Depth fileDepth = fileDepth_;
    const auto stored = [&](std::size_t p, int i) -> double {
        const std::size_t at = p * std::size_t(used) + std::size_t(i);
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
    // Where red, green, blue and alpha are among the channels read; grey
    // files give all three colours from their one channel.
    const int colour[3] = {0, colourChannels == 3 ? 1 : 0, colourChannels == 3 ? 2 : 0};
    const int sources[4] = {colour[0], colour[1], colour[2], alpha >= 0 ? colourChannels : -1};

    Picture picture(width, height, fileDepth);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (open_->premultiplied) {
                Rgba value{stored(p, sources[0]) / fileScale, stored(p, sources[1]) / fileScale,
                           stored(p, sources[2]) / fileScale, stored(p, sources[3]) / fileScale};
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
    loaded.picture = pictureDepth_ != fileDepth ? ConvertDepth(picture, pictureDepth_)
                                                : std::move(picture);
    return loaded;
}

LoadedImage ReadImageFile(const std::string& path, std::optional<Depth> depth) {
    return ImageFileReader(path, depth).Read();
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
    // Every byte goes through the file tessel created; a writer that opens
    // files by name itself could be led elsewhere and could not be checked.
    if (!output->supports("ioproxy")) {
        throw CliError(ExitCode::kOutput,
                       "cannot write " + Quoted(path) + ": the " + output->format_name() +
                           " writer only writes to files it opens itself; choose another "
                           "format, e.g. .exr, .tif or .png");
    }
}

void WriteImage(const Picture& picture, const std::string& name, DescriptorWriter& out) {
    const auto fail = [&](const std::string& why) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(name) + ": " + why);
    };
    CheckWritableFormat(name);
    auto output = ImageOutput::create(name);
    if (!output) fail(OiioError("no format for this name"));
    const std::string formatName = output->format_name();
    const bool premultiply = StoresPremultiplied(formatName);
    const int channels = output->supports("alpha") ? 4 : 3;

    // Formats without floats would fall back to 8 bits; those with 16 keep
    // more of a float world there. OpenEXR, which offers half floats in
    // place of integers, gets full floats, which hold every 8- and 16-bit
    // value. Decided before opening: a writer cannot be opened twice on
    // one file.
    TypeDesc wanted = FileTypeOfDepth(picture.depth());
    if (picture.depth() == Depth::k32 && (formatName == "png" || formatName == "pnm")) {
        wanted = TypeDesc::UINT16;
    }
    if (formatName == "openexr") wanted = TypeDesc::FLOAT;
    ImageSpec spec(picture.width(), picture.height(), channels, wanted);
    if (channels == 4) spec.alpha_channel = 3;
    // Tell formats with a straight-alpha convention that the data is already
    // straight, so OpenImageIO does not divide it again.
    if (!premultiply) spec.attribute("oiio:UnassociatedAlpha", 1);
    output->set_ioproxy(&out);
    if (!output->open(name, spec)) {
        const int error = out.Finish();
        fail(error != 0 ? std::strerror(error) : FirstLine(output->geterror(), "open failed"));
    }

    const TypeDesc fileType = output->spec().format;
    const Depth pictureDepth = picture.depth();
    const std::size_t rowValues = std::size_t(picture.width()) * std::size_t(channels);

    // Converted and written a band of rows at a time, so that the file's
    // form of the frame never exists whole beside the picture. A writer that
    // turned the image into tiles takes it in one band.
    const bool integerFile =
        !premultiply && (fileType == TypeDesc::UINT8 || fileType == TypeDesc::UINT16);
    const TypeDesc bufferType = integerFile ? fileType : TypeDesc(TypeDesc::FLOAT);
    const int bandRows =
        output->spec().tile_width > 0
            ? picture.height()
            : int(std::clamp<std::size_t>(kWriteBandBytes / (rowValues * bufferType.size()), 1,
                                          std::size_t(picture.height())));
    const std::size_t bandValues = rowValues * std::size_t(bandRows);
    std::vector<std::uint8_t> data8;
    std::vector<std::uint16_t> data16;
    std::vector<float> dataF;
    const void* buffer = nullptr;
    if (bufferType == TypeDesc::UINT8) {
        data8.resize(bandValues);
        buffer = data8.data();
    } else if (bufferType == TypeDesc::UINT16) {
        data16.resize(bandValues);
        buffer = data16.data();
    } else {
        dataF.resize(bandValues);
        buffer = dataF.data();
    }
    const auto convertRows = [&](int top, int bottom) {
        std::size_t at = 0;
        if (integerFile) {
            const std::uint32_t fileScale =
                fileType == TypeDesc::UINT8 ? kFileFullScale8 : kFileFullScale16;
            const auto toFile = [&](double v) -> std::uint32_t {
                if (pictureDepth == Depth::k32) {
                    // NaN has no integer value; it becomes 0, as in the module.
                    if (std::isnan(v)) return 0;
                    return std::uint32_t(std::floor(std::clamp(v, 0.0, 1.0) * fileScale + 0.5));
                }
                return Rescale(std::uint32_t(v), PictureFullScale(pictureDepth), fileScale);
            };
            for (int y = top; y < bottom; ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    for (int i = 0; i < channels; ++i, ++at) {
                        const std::uint32_t v = toFile(picture.Channel(x, y, kPictureChannel[i]));
                        if (fileType == TypeDesc::UINT8) data8[at] = std::uint8_t(v);
                        else data16[at] = std::uint16_t(v);
                    }
                }
            }
            return;
        }
        // Float files, and any format with a type of its own: hand over the
        // values as fractions of full scale and let the format store them.
        for (int y = top; y < bottom; ++y) {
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
    };
    bool written = true;
    for (int top = 0; written && top < picture.height(); top += bandRows) {
        const int bottom = std::min(picture.height(), top + bandRows);
        convertRows(top, bottom);
        written = bandRows == picture.height()
                      ? output->write_image(bufferType, buffer)
                      : output->write_scanlines(top, bottom, 0, bufferType, buffer);
    }
    const bool closed = output->close();
    // The descriptor's own record comes first: writers may report success
    // after a failed write, or report a failure without its cause.
    if (const int error = out.Finish()) fail(std::strerror(error));
    if (!written || !closed) fail(FirstLine(output->geterror(), "write failed"));
}

void WriteImageFile(const std::string& path, const Picture& picture) {
    CheckWritableFormat(path);
    AtomicOutput file(path);
    WriteImage(picture, path, file.writer());
    file.Commit();
}

}  // namespace vexa::cli
