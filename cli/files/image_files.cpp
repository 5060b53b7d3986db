#include "image_files.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/strutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "atomic_output.h"
#include "cli_error.h"
#include "depth_conversion.h"
#include "exr_parts.h"
#include "regular_file.h"
#include "size_limits.h"
#include "text.h"
#include "tiff_exif.h"

namespace vexa::cli {
namespace {

using OIIO::ImageInput;
using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

constexpr std::uint32_t kFileFullScale8 = 255;
constexpr std::uint32_t kFileFullScale16 = 65535;
// Standard input is read whole before its format is known; a pipe that
// never ends must not take memory without bound.
constexpr std::size_t kStdinChunk = std::size_t(1) << 20;

// A world's channel index (0 alpha, 1 red, 2 green, 3 blue) for file channel
// order red, green, blue, alpha.
constexpr int kPictureChannel[4] = {1, 2, 3, 0};

// Formats whose files hold colour premultiplied by alpha by convention.
bool StoresPremultiplied(const std::string& formatName) { return formatName == "openexr"; }

std::string FirstLine(std::string message, const std::string& fallback) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    // Only the first line: the error must stay one line on stderr.
    const auto newline = message.find('\n');
    if (newline != std::string::npos) message.resize(newline);
    return message.empty() ? fallback : message;
}

PixelDepth DepthOfFileType(TypeDesc type) {
    if (type.basetype == TypeDesc::UINT8) return PixelDepth::k8;
    if (type.basetype == TypeDesc::UINT16) return PixelDepth::k16;
    return PixelDepth::kFloat;
}

TypeDesc FileTypeOfDepth(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return TypeDesc::UINT8;
        case PixelDepth::k16:
            return TypeDesc::UINT16;
        case PixelDepth::kFloat:
            return TypeDesc::FLOAT;
    }
    return TypeDesc::UINT8;
}

std::uint32_t FileFullScale(PixelDepth depth) {
    return depth == PixelDepth::k8 ? kFileFullScale8 : kFileFullScale16;
}

std::uint32_t PictureFullScale(PixelDepth depth) { return std::uint32_t(host::FullScale(depth)); }

// A fraction of full scale as an integer sample of `scale`: clamped and
// rounded to nearest, halves up. Every integer picture value maps exactly:
// v ÷ 32768 is exact, and v ÷ 255 lies far closer to its value than any
// rounding step of 255 or 65535.
std::uint32_t ToInteger(double fraction, std::uint32_t scale) {
    // NaN has no integer value; it becomes 0, as in the module.
    if (std::isnan(fraction)) return 0;
    return std::uint32_t(std::floor(std::clamp(fraction, 0.0, 1.0) * scale + 0.5));
}

// A 10- or 12-bit value as the 16-bit sample OpenImageIO's writers turn
// back into it: they keep a sample's top bits, and the value's own bits
// repeated below them are what their readers make of it.
std::uint16_t FewerBitsSample(std::uint32_t value, int bits) {
    return std::uint16_t((value << (16 - bits)) | (value >> (2 * bits - 16)));
}

// What a file says of its own encoding: its format, the types of the
// channels `used` (colour, then alpha), the bits of 16-bit samples, and
// its compression with the level where the file records it.
PlateEncoding PlateOf(const std::string& format, const ImageSpec& spec,
                      const std::vector<int>& used, int bits) {
    PlateEncoding plate;
    plate.format = format;
    for (const int c : used) plate.colourTypes.push_back(spec.channelformat(c));
    // A grey file's one channel is all three colours.
    if (used.size() < 3)
        plate.colourTypes.insert(plate.colourTypes.begin(), 2, spec.channelformat(used[0]));
    plate.bitsPerSample = bits;
    plate.compression = spec.get_string_attribute("compression");
    const float dwaLevel = spec.get_float_attribute("openexr:dwaCompressionLevel", 0.0f);
    if (dwaLevel >= 1.0f && plate.compression.rfind("dwa", 0) == 0) {
        // The writer takes whole levels.
        plate.compression += ":" + std::to_string(long(std::lround(dwaLevel)));
    }
    return plate;
}

// What describes the picture's colour among a format's own attributes:
// DPX's transfer and colorimetric codes ("Printing density").
bool DescribesColour(const std::string& name) {
    return EqualsIgnoreCase(name, "dpx:Transfer") || EqualsIgnoreCase(name, "dpx:Colorimetric");
}

std::string PartName(const ImageSpec& spec, int index) {
    const std::string name =
        spec.get_string_attribute("oiio:subimagename", spec.get_string_attribute("name"));
    return name.empty() ? "part " + std::to_string(index) : name;
}

// What describes the file's own encoding rather than the picture: the
// reader's and writer's own notes ("oiio:"), a format's private attributes
// ("openexr:", "tiff:", every format OpenImageIO knows), how it was
// compressed, and thumbnails of the old pixels.
bool DescribesEncoding(const std::string& name) {
    static const std::vector<std::string> formats = [] {
        std::vector<std::string> names;
        for (const auto& f :
             OIIO::Strutil::splits(OIIO::get_string_attribute("format_list"), ",")) {
            names.push_back(f);
        }
        names.push_back("oiio");
        return names;
    }();
    if (DescribesColour(name)) return false;
    const auto colon = name.find(':');
    if (colon != std::string::npos) {
        const std::string prefix = name.substr(0, colon);
        for (const auto& format : formats) {
            if (EqualsIgnoreCase(prefix, format)) return true;
        }
    }
    return EqualsIgnoreCase(name, "compression") || EqualsIgnoreCase(name, "planarconfig") ||
           name.rfind("thumbnail", 0) == 0;
}

bool IsNamed(const ImageSpec& spec, int channel, const char* name) {
    return channel < int(spec.channelnames.size()) &&
           spec.channelnames[std::size_t(channel)] == name;
}

int ChannelNamed(const ImageSpec& spec, const char* name) {
    for (int c = 0; c < spec.nchannels; ++c) {
        if (IsNamed(spec, c, name)) return c;
    }
    return -1;
}

// Reads the file channels `channels` (in that order) as `type` into `dest`,
// which holds `stride` channels a pixel starting at channel `first`. Runs of
// neighbouring channels are read in one pass, since some readers decode the
// whole file for every read.
bool ReadChannels(ImageInput& input, int part, const std::vector<int>& channels, TypeDesc type,
                  char* dest, int stride, int first) {
    const OIIO::stride_t pixelStride = OIIO::stride_t(stride) * OIIO::stride_t(type.size());
    for (std::size_t i = 0; i < channels.size();) {
        std::size_t end = i + 1;
        while (end < channels.size() && channels[end] == channels[end - 1] + 1) ++end;
        char* at = dest + std::size_t(first + int(i)) * type.size();
        if (!input.read_image(part, 0, channels[i], channels[end - 1] + 1, type, at, pixelStride)) {
            return false;
        }
        i = end;
    }
    return true;
}

// Best compression ratios, the most a format's compressed data can expand:
// deflate codes a 258-byte match in 2 bits at best; LZW a string of at most
// 4096 bytes in a code of at least 9 bits (TIFF) or 3 bits (GIF); PackBits
// 128 bytes in 2.
constexpr double kDeflateRatio = 1032.0;
constexpr double kTiffLzwRatio = 4096.0 * 8.0 / 9.0;
constexpr double kGifLzwRatio = 4096.0 * 8.0 / 3.0;
constexpr double kPackBitsRatio = 64.0;
// A GIF's header lies in its first bytes; past these no frame is looked for.
constexpr std::size_t kGifHeadBytes = std::size_t(1) << 20;
constexpr std::size_t kGifSignatureBytes = 6;
// OpenImageIO's GIF reader sizes its canvas in a 32-bit int.
constexpr double kGifCanvasMostBytes = double(std::numeric_limits<int>::max());

// TIFF's codes for its compressions.
constexpr int kTiffNone = 1;
constexpr int kTiffLzw = 5;
constexpr int kTiffAdobeDeflate = 8;
constexpr int kTiffPackBits = 32773;
constexpr int kTiffDeflate = 32946;
// The photometric code of YCbCr, whose chroma may be stored subsampled.
constexpr int kTiffYCbCr = 6;

double TiffBestRatio(const ImageSpec& spec) {
    if (spec.get_int_attribute("tiff:PhotometricInterpretation", 0) == kTiffYCbCr) return 0.0;
    switch (spec.get_int_attribute("tiff:Compression", kTiffNone)) {
        case kTiffNone:
            return 1.0;
        case kTiffLzw:
            return kTiffLzwRatio;
        case kTiffAdobeDeflate:
        case kTiffDeflate:
            return kDeflateRatio;
        case kTiffPackBits:
            return kPackBitsRatio;
        default:
            return 0.0;  // JPEG, ZSTD and the rest: no bound known here
    }
}

// The size of the first frame of a GIF whose first bytes are `head`, from
// its image descriptor; none where the bytes do not reach one.
std::optional<std::pair<long long, long long>> GifFirstFrame(const std::string& head) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
    const auto u16 = [&](std::size_t at) {
        return (long long)byte(at) | (long long)byte(at + 1) << 8;
    };
    constexpr std::size_t kScreenEnd = 13;  // signature and logical screen
    if (head.size() < kScreenEnd) return std::nullopt;
    std::size_t at = kScreenEnd;
    const unsigned flags = byte(10);
    if (flags & 0x80u) at += 3 * (std::size_t(2) << (flags & 7u));  // global colour table
    while (at < head.size()) {
        const unsigned block = byte(at);
        if (block == 0x2c) {  // image descriptor: left, top, width, height
            if (at + 9 >= head.size()) return std::nullopt;
            return std::make_pair(u16(at + 5), u16(at + 7));
        }
        if (block != 0x21 || at + 2 >= head.size()) return std::nullopt;
        at += 2;  // extension introducer and label, then sub-blocks to an empty one
        while (at < head.size() && byte(at) != 0) at += std::size_t(byte(at)) + 1;
        ++at;
    }
    return std::nullopt;
}

// How the file open in `input` stores its pixels, as far as tessel knows
// its format's readers.
StoredPixels StoredPixelsOf(const ImageInput& input) {
    const ImageSpec& spec = input.spec();
    const std::string format = input.format_name();
    StoredPixels p;
    p.width = spec.width;
    p.height = spec.height;
    p.channels = spec.nchannels;
    p.decodedSampleBytes = double(spec.format.size());
    for (const TypeDesc& t : spec.channelformats)
        p.decodedSampleBytes = std::max(p.decodedSampleBytes, double(t.size()));
    if (spec.tile_width > 0) {
        p.unit = StoredPixels::Unit::kTiles;
        p.tileWidth = spec.tile_width;
        p.tileHeight = std::max(1, spec.tile_height);
    }
    if (format == "tiff") {
        const int bits = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
        p.separatePlanes = spec.get_int_attribute("tiff:PlanarConfiguration", 1) == 2;
        if (p.unit == StoredPixels::Unit::kRows) {
            p.rowsPerStrip = std::max(1, spec.get_int_attribute("tiff:RowsPerStrip", spec.height));
        }
        // One strip or tile of one plane or of every channel, whole.
        const double unitPixels =
            p.unit == StoredPixels::Unit::kTiles
                ? double(p.tileWidth) * double(p.tileHeight)
                : double(std::min<long long>(p.rowsPerStrip, p.height)) * double(p.width);
        p.storedBits = unitPixels * double(p.separatePlanes ? 1 : p.channels) * double(bits);
        p.bestRatio = TiffBestRatio(spec);
    } else if (format == "png") {
        // The decoder holds the whole image. Each row is stored as a filter
        // byte and at least a bit a pixel, then deflated.
        p.unit = StoredPixels::Unit::kWhole;
        p.storedBits = 8.0 * double(p.height) * (1.0 + std::ceil(double(p.width) / 8.0));
        p.bestRatio = kDeflateRatio;
    } else if (format == "gif") {
        p.unit = StoredPixels::Unit::kWhole;
    }
    return p;
}

bool IsGif(const std::string& head) {
    return head.compare(0, 6, "GIF87a") == 0 || head.compare(0, 6, "GIF89a") == 0;
}

// How a GIF whose first bytes are `head` stores its pixels; none for a file
// that is no GIF. The decoder paints every frame on a canvas of the whole
// screen, four bytes a pixel; the first frame's pixels, a byte each, are
// LZW-coded.
std::optional<StoredPixels> GifPixels(const std::string& head) {
    if (head.size() < 10 || !IsGif(head)) return std::nullopt;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
    StoredPixels p;
    p.unit = StoredPixels::Unit::kWhole;
    p.width = (long long)byte(6) | (long long)byte(7) << 8;
    p.height = (long long)byte(8) | (long long)byte(9) << 8;
    p.channels = 4;
    p.decodedSampleBytes = 1.0;
    if (const auto frame = GifFirstFrame(head)) {
        p.storedBits = 8.0 * double(frame->first) * double(frame->second);
        p.bestRatio = kGifLzwRatio;
    }
    return p;
}

// The first `most` bytes of the file at `path`.
std::string FileHead(const std::string& path, std::size_t most) {
    std::ifstream file(path, std::ios::binary);
    std::string head(most, '\0');
    file.read(head.data(), std::streamsize(most));
    head.resize(std::size_t(std::max<std::streamsize>(0, file.gcount())));
    return head;
}

}  // namespace

bool IsExif(const std::string& attributeName) {
    return attributeName.size() > 5 && EqualsIgnoreCase(attributeName.substr(0, 5), "Exif:");
}

ImageWindows ImageWindows::Frame(int width, int height) {
    return ImageWindows{0, 0, width, height, 0, 0, width, height};
}

bool ImageWindows::operator==(const ImageWindows& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height && fullX == o.fullX &&
           fullY == o.fullY && fullWidth == o.fullWidth && fullHeight == o.fullHeight;
}

PassThroughChannels PassThroughChannels::Crop(int left, int top, int w, int h) const {
    PassThroughChannels out;
    out.names = names;
    out.types = types;
    if (empty()) return out;
    out.width = w;
    out.height = h;
    const std::size_t n = names.size();
    out.values.resize(std::size_t(w) * std::size_t(h) * n);
    for (int y = 0; y < h; ++y) {
        const auto from =
            values.begin() +
            std::ptrdiff_t((std::size_t(top + y) * std::size_t(width) + std::size_t(left)) * n);
        std::copy(from, from + std::ptrdiff_t(std::size_t(w) * n),
                  out.values.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w) * n));
    }
    return out;
}

struct ImageFileReader::Open {
    std::vector<char> bytes;  // standard input, whole
    std::unique_ptr<OIIO::Filesystem::IOMemReader> memory;
    std::unique_ptr<ImageInput> input;
    std::vector<int> colour;  // 1 (grey, used for all three) or 3 file channels
    int alpha = -1;           // the file's alpha channel, or -1
    std::vector<int> extras;  // every other channel
    bool premultiplied = false;
    std::string name;             // for messages
    std::uint64_t fileBytes = 0;  // the file's size, or what standard input held
};

ImageFileReader::ImageFileReader(const std::string& path, std::optional<PixelDepth> depth,
                                 const std::string& part)
    : path_(path), open_(std::make_unique<Open>()) {
    const bool fromStdin = path == "-";
    open_->name = fromStdin ? std::string("standard input") : Quoted(path);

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
    if (fromStdin) {
        OpenStandardInput(config, room);
    } else {
        OpenFile(path, config, room);
    }

    ChoosePart(part);
    const ImageSpec& spec = open_->input->spec();
    CheckLayerSize(spec.width, spec.height, "input " + open_->name);
    if (spec.nchannels < 1) Fail(ExitCode::kInput, "no channels");
    windows_ = ImageWindows{spec.x,      spec.y,      spec.width,      spec.height,
                            spec.full_x, spec.full_y, spec.full_width, spec.full_height};
    if (spec.full_width <= 0 || spec.full_height <= 0) {
        windows_ = ImageWindows{spec.x, spec.y, spec.width, spec.height,
                                spec.x, spec.y, spec.width, spec.height};
    }
    CheckLayerSize(windows_.fullWidth, windows_.fullHeight,
                   "the display window of input " + open_->name);
    fileDepth_ = DepthOfFileType(spec.format);
    pictureDepth_ = depth.value_or(fileDepth_);
    // 10- and 12-bit files (DPX, TIFF) come as 16-bit samples.
    const int bits = spec.get_int_attribute("oiio:BitsPerSample", 0);
    if (fileDepth_ == PixelDepth::k16 && bits > 0 && bits < 16) fileBits_ = bits;
    FindChannels();

    // What the header claims must fit in the file before any of it is
    // allocated for.
    stored_ = StoredPixelsOf(*open_->input);
    // Colour and alpha are read in one pass, the other channels in another.
    const int used = int(open_->colour.size()) + (open_->alpha >= 0 ? 1 : 0);
    stored_.channelsRead = open_->extras.empty() ? used : std::min(used, int(open_->extras.size()));
    CheckStoredPixels(stored_, open_->fileBytes, open_->name);
    CheckMemory(ReadingBytes(pictureDepth_), "reading input " + open_->name + " (" +
                                                 std::to_string(spec.width) + "x" +
                                                 std::to_string(spec.height) + ")");
}

double ImageFileReader::ReadingBytes(PixelDepth depth) const {
    // Reading holds the samples used and the other channels as floats,
    // with the reader's own buffers beside them; the reader is closed
    // before the picture is made from the samples.
    const double pixels = double(windows_.width) * double(windows_.height);
    const int used = int(open_->colour.size()) + (open_->alpha >= 0 ? 1 : 0);
    const double sampleBytes = double(BytesPerPixel(fileDepth_)) / 4.0;
    return pixels * double(used) * sampleBytes +
           pixels * double(open_->extras.size()) * sizeof(float) +
           std::max(ReaderBufferBytes(stored_), pixels * double(BytesPerPixel(depth)));
}

void ImageFileReader::Fail(ExitCode code, const std::string& why) const {
    throw CliError(code, "cannot read input " + open_->name + ": " + why);
}

void ImageFileReader::RefuseIfTooLarge(const std::string& why, const MemoryRoom& room) const {
    if (why.find("limits:imagesize_MB") != std::string::npos) {
        Fail(ExitCode::kTooLarge, "its header claims more pixels than the " +
                                      std::to_string(room.bytes >> 20) + " MiB of memory " +
                                      "available (" + room.limit + ") hold");
    }
}

void ImageFileReader::CheckBeforeOpening(const std::string& head) {
    // OpenImageIO's GIF reader decodes the first frame on opening, into a
    // canvas it sizes in a 32-bit int: its header is checked first.
    const auto gif = GifPixels(head);
    if (!gif) return;
    CheckStoredPixels(*gif, open_->fileBytes, open_->name);
    const std::string size = std::to_string(gif->width) + "x" + std::to_string(gif->height);
    if (ReaderBufferBytes(*gif) > kGifCanvasMostBytes) {
        Fail(ExitCode::kTooLarge,
             "its " + size + " canvas is larger than the GIF reader holds (2 GiB)");
    }
    CheckMemory(ReaderBufferBytes(*gif), "reading input " + open_->name + " (" + size + ")");
}

void ImageFileReader::OpenStandardInput(const ImageSpec& config, const MemoryRoom& room) {
    if (isatty(STDIN_FILENO) == 1)
        Fail(ExitCode::kInput, "it is a terminal; pipe an image into it");
    // All of it first: readers need to seek, which a pipe cannot. The
    // buffer grows by copying, so it may take half of what memory there
    // is, and the image it holds needs room besides.
    const std::uint64_t most = room.bytes / 2;
    for (;;) {
        const std::size_t have = open_->bytes.size();
        if (room.bytes != 0 && have + kStdinChunk > most) {
            Fail(ExitCode::kTooLarge, "it holds more than " + std::to_string(most >> 20) +
                                          " MiB, half the memory available (" + room.limit + ")");
        }
        if (open_->bytes.capacity() < have + kStdinChunk) {
            std::size_t grown = std::max(have + kStdinChunk, 2 * open_->bytes.capacity());
            if (room.bytes != 0) grown = std::size_t(std::min<std::uint64_t>(grown, most));
            open_->bytes.reserve(grown);
        }
        open_->bytes.resize(have + kStdinChunk);
        const ssize_t got = ::read(STDIN_FILENO, open_->bytes.data() + have, kStdinChunk);
        if (got < 0 && errno == EINTR) {
            open_->bytes.resize(have);
            continue;
        }
        if (got < 0) Fail(ExitCode::kInput, std::strerror(errno));
        open_->bytes.resize(have + std::size_t(got));
        if (got == 0) break;
    }
    open_->fileBytes = open_->bytes.size();
    CheckBeforeOpening(
        std::string(open_->bytes.data(), std::min(open_->bytes.size(), kGifHeadBytes)));
    // No name tells the format: each reader that can read from memory
    // looks at the bytes, in OpenImageIO's order, until one knows them.
    for (const auto& format :
         OIIO::Strutil::splits(OIIO::get_string_attribute("input_format_list"), ",")) {
        auto memory = std::make_unique<OIIO::Filesystem::IOMemReader>(open_->bytes.data(),
                                                                      open_->bytes.size());
        auto input = ImageInput::create(format, false, &config, memory.get());
        if (!input || !input->supports("ioproxy")) continue;
        ImageSpec withProxy = config;
        void* proxy = memory.get();
        withProxy.attribute("oiio:ioproxy", TypeDesc::PTR, &proxy);
        ImageSpec spec;
        if (input->open("-", spec, withProxy)) {
            open_->memory = std::move(memory);
            open_->input = std::move(input);
            break;
        }
        const std::string message = input->geterror();
        RefuseIfTooLarge(message, room);
    }
    (void)OIIO::geterror();
    if (!open_->input) {
        Fail(ExitCode::kInput,
             open_->bytes.empty() ? "it is empty" : "it holds no image OpenImageIO reads");
    }
}

void ImageFileReader::OpenFile(const std::string& path, const ImageSpec& config,
                               const MemoryRoom& room) {
    // A device, a pipe or a folder would stall or spin a format probe.
    const FileCheck found = CheckRegularFile(path);
    if (!found.regular) Fail(ExitCode::kInput, found.Why());
    // A size that cannot be read bounds nothing.
    struct stat status {};
    open_->fileBytes = ::stat(path.c_str(), &status) == 0
                           ? std::uint64_t(status.st_size)
                           : std::numeric_limits<std::uint64_t>::max();
    // Only a GIF's header is looked into further.
    std::string head = FileHead(path, kGifSignatureBytes);
    if (IsGif(head)) head = FileHead(path, kGifHeadBytes);
    CheckBeforeOpening(head);
    open_->input = ImageInput::open(path, &config);
    if (!open_->input) {
        const std::string why = FirstLine(OIIO::geterror(), "unreadable image");
        RefuseIfTooLarge(why, room);
        Fail(ExitCode::kInput, why);
    }
}

void ImageFileReader::FindChannels() {
    // Red, green and blue by name where the file names them (OpenEXR, with
    // any channels beside them); else the first three, or one grey channel.
    const ImageSpec& spec = open_->input->spec();
    const int channels = spec.nchannels;
    const int red = ChannelNamed(spec, "R");
    const int green = ChannelNamed(spec, "G");
    const int blue = ChannelNamed(spec, "B");
    if (red >= 0 && green >= 0 && blue >= 0) {
        open_->colour = {red, green, blue};
    } else if (channels >= 3) {
        open_->colour = {0, 1, 2};
    } else {
        open_->colour = {0};
    }
    const auto isColour = [&](int c) {
        return std::find(open_->colour.begin(), open_->colour.end(), c) != open_->colour.end();
    };
    int alpha = spec.alpha_channel;
    if (alpha < 0 || alpha >= channels || isColour(alpha)) alpha = ChannelNamed(spec, "A");
    if (alpha < 0 && (channels == 2 || channels == 4) && !isColour(channels - 1))
        alpha = channels - 1;
    open_->alpha = alpha;
    open_->premultiplied = alpha >= 0 && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 1;
    for (int c = 0; c < channels; ++c) {
        if (!isColour(c) && c != alpha) open_->extras.push_back(c);
    }
}

ImageFileReader::~ImageFileReader() = default;

void ImageFileReader::ChoosePart(const std::string& part) {
    ImageInput& input = *open_->input;
    // Only the formats that say how many parts they hold are asked for
    // their other parts: seeking past the last part leaves some readers
    // (WebP's) unable to read the first.
    int count = std::max(1, input.spec().get_int_attribute("oiio:subimages", 1));
    // A TIFF's pages say nothing of how many follow: they are counted, so
    // that none is dropped unseen.
    if (input.format_name() == std::string("tiff")) {
        while (input.seek_subimage(count, 0)) ++count;
        if (!input.seek_subimage(0, 0)) {
            Fail(ExitCode::kInput, FirstLine(input.geterror(), "its first page cannot be read"));
        }
        (void)input.geterror();
    }
    for (int i = 0; i < count; ++i) {
        partNames_.push_back(PartName(i == 0 ? input.spec() : input.spec(i, 0), i));
    }
    partsCopyable_ = input.format_name() == std::string("openexr");
    const auto index = ParseInteger(part);
    part_ = part.empty() ? 0 : -1;
    for (int i = 0; i < int(partNames_.size()) && !part.empty(); ++i) {
        if (partNames_[std::size_t(i)] == part || (index && *index == i)) part_ = i;
    }
    if (part_ < 0) {
        std::string names;
        for (std::size_t i = 0; i < partNames_.size(); ++i) {
            names += (i == 0 ? "" : ", ") + std::to_string(i) + " " + Quoted(partNames_[i]);
        }
        throw CliError(ExitCode::kUsage, "input " + open_->name + " has no part " + Quoted(part) +
                                             "; its parts are " + names);
    }
    // Asking for another part's header may leave the reader there.
    if (partNames_.size() > 1 && !input.seek_subimage(part_, 0)) {
        Fail(ExitCode::kInput, FirstLine(input.geterror(), "its part cannot be read"));
    }
    if (input.spec().deep) {
        Fail(ExitCode::kInput, "part " + Quoted(partNames_[std::size_t(part_)]) +
                                   " holds deep samples, which tessel does not render");
    }
}

void ImageFileReader::SetPictureDepth(PixelDepth depth) {
    pictureDepth_ = depth;
    CheckMemory(ReadingBytes(depth), "reading input " + open_->name);
}

int ImageFileReader::extraChannels() const { return int(open_->extras.size()); }

LoadedImage ImageFileReader::Read() {
    ImageInput& input = *open_->input;
    const ImageSpec spec = input.spec();
    const TypeDesc readType = FileTypeOfDepth(fileDepth_);
    const int width = windows_.width;
    const int height = windows_.height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const int colours = int(open_->colour.size());
    const int alpha = open_->alpha;
    std::vector<int> used = open_->colour;
    if (alpha >= 0) used.push_back(alpha);
    const int stride = int(used.size());

    std::vector<char> samples(pixels * std::size_t(stride) * readType.size());
    LoadedImage loaded;
    loaded.extras.width = width;
    loaded.extras.height = height;
    for (const int c : open_->extras) {
        loaded.extras.names.push_back(c < int(spec.channelnames.size())
                                          ? spec.channelnames[std::size_t(c)]
                                          : "channel" + std::to_string(c));
        loaded.extras.types.push_back(spec.channelformat(c));
    }
    loaded.extras.values.resize(pixels * open_->extras.size());
    bool read = ReadChannels(input, part_, used, readType, samples.data(), stride, 0);
    if (read && !open_->extras.empty()) {
        read = ReadChannels(input, part_, open_->extras, TypeDesc::FLOAT,
                            reinterpret_cast<char*>(loaded.extras.values.data()),
                            int(open_->extras.size()), 0);
    }
    // Some readers report a damaged file only through their error record,
    // as a warning, and carry on with made-up pixels (libjpeg on a file cut
    // short); what they made up is not the file.
    const std::string message = input.geterror();
    if (!read || !message.empty()) {
        throw CliError(ExitCode::kInput, "cannot read input " + open_->name + ": " +
                                             FirstLine(message, "read failed"));
    }
    input.close();

    const PixelDepth fileDepth = fileDepth_;
    // A 10- or 12-bit value is the top bits of its 16-bit sample: every
    // reader puts it there, filling the bits below in its own way.
    const int dropped = fileBits_ != 0 ? 16 - fileBits_ : 0;
    const auto stored = [&](std::size_t p, int i) -> double {
        const std::size_t at = p * std::size_t(stride) + std::size_t(i);
        switch (fileDepth) {
            case PixelDepth::k8:
                return reinterpret_cast<const std::uint8_t*>(samples.data())[at];
            case PixelDepth::k16:
                return reinterpret_cast<const std::uint16_t*>(samples.data())[at] >> dropped;
            case PixelDepth::kFloat:
                return reinterpret_cast<const float*>(samples.data())[at];
        }
        return 0.0;
    };
    const std::uint32_t fileMax = fileBits_ != 0 ? (1u << fileBits_) - 1 : FileFullScale(fileDepth);
    const double fileScale = fileDepth == PixelDepth::kFloat ? 1.0 : double(fileMax);
    // Where red, green, blue and alpha are among the channels read; grey
    // files give all three colours from their one channel.
    const int sources[4] = {0, colours == 3 ? 1 : 0, colours == 3 ? 2 : 0,
                            alpha >= 0 ? colours : -1};
    const PixelDepth depth = pictureDepth_;
    // Integer samples to integer pictures in whole numbers, rounded once.
    const bool wholeNumbers =
        fileDepth != PixelDepth::kFloat && depth != PixelDepth::kFloat && !open_->premultiplied;

    World picture(width, height, depth);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t p = std::size_t(y) * std::size_t(width) + std::size_t(x);
            if (wholeNumbers) {
                for (int i = 0; i < 4; ++i) {
                    const std::uint32_t to = PictureFullScale(depth);
                    picture.SetChannel(
                        x, y, kPictureChannel[i],
                        sources[i] < 0
                            ? to  // no alpha channel: opaque
                            : Rescale(std::uint32_t(stored(p, sources[i])), fileMax, to));
                }
                continue;
            }
            Rgba value{stored(p, sources[0]) / fileScale, stored(p, sources[1]) / fileScale,
                       stored(p, sources[2]) / fileScale,
                       sources[3] < 0 ? 1.0 : stored(p, sources[3]) / fileScale};
            // Where alpha is zero there is no colour to recover; keep what
            // the file holds.
            if (open_->premultiplied && value.alpha != 0.0) {
                value.red /= value.alpha;
                value.green /= value.alpha;
                value.blue /= value.alpha;
            }
            picture.Set(x, y, value);
        }
    }
    loaded.picture = std::move(picture);
    loaded.fileDepth = fileDepth;
    loaded.hasAlpha = alpha >= 0;
    loaded.windows = windows_;
    for (const auto& attribute : spec.extra_attribs) {
        if (!DescribesEncoding(attribute.name().string())) loaded.metadata.push_back(attribute);
    }
    loaded.colorSpace = spec.get_string_attribute("oiio:ColorSpace");
    loaded.plate = PlateOf(input.format_name(), spec, used, fileBits_);
    return loaded;
}

LoadedImage ReadImageFile(const std::string& path, std::optional<PixelDepth> depth) {
    return ImageFileReader(path, depth).Read();
}

void CheckWritableFormat(const std::string& path) { ResolveEncoding(EncodingOptions(), path); }

namespace {

// Whether the file gets an alpha channel: where the format holds one and the
// options allow it, and with ChannelChoice::kAuto only where the layer had
// alpha or the render made some.
bool WritesAlpha(const OutputImage& image, const Encoding& encoding) {
    const World& picture = image.picture;
    bool withAlpha = encoding.alpha && encoding.channels != ChannelChoice::kRgb;
    if (withAlpha && encoding.channels == ChannelChoice::kAuto && !image.layerHasAlpha) {
        // An opaque layer stays RGB unless the render made it transparent
        // somewhere.
        const double opaque = host::FullScale(picture.depth());
        withAlpha = false;
        for (int y = 0; y < picture.height() && !withAlpha; ++y) {
            for (int x = 0; x < picture.width() && !withAlpha; ++x) {
                withAlpha = picture.Channel(x, y, 0) != opaque;
            }
        }
    }
    return withAlpha;
}

// The sample type the file is asked for.
TypeDesc SampleType(const OutputImage& image, const Encoding& encoding) {
    const World& picture = image.picture;
    // Formats without floats would fall back to 8 bits; those with 16 keep
    // more of a float world there. OpenEXR, which offers half floats in
    // place of integers, gets full floats unless asked for half, which
    // hold every 8- and 16-bit value. Decided before opening: a writer
    // cannot be opened twice on one file.
    const PixelDepth sampleDepth = image.sampleDepth.value_or(picture.depth());
    TypeDesc wanted = FileTypeOfDepth(sampleDepth);
    if (sampleDepth == PixelDepth::kFloat &&
        (encoding.format == "png" || encoding.format == "pnm")) {
        wanted = TypeDesc::UINT16;
    }
    if (encoding.format == "openexr") wanted = TypeDesc::FLOAT;
    if (encoding.dataFormat) wanted = *encoding.dataFormat;
    return wanted;
}

// The bits a 16-bit file keeps (10, 12), 0 for all 16.
int SampleBits(const ImageSpec& spec, const Encoding& encoding) {
    return spec.format == TypeDesc::UINT16 ? encoding.bitsPerSample : 0;
}

// The file's header: its channels, place in the frame, metadata, colour
// label and encoding.
ImageSpec FileSpec(const OutputImage& image, const Encoding& encoding, const ImageOutput& output,
                   bool withAlpha, bool extras) {
    const World& picture = image.picture;
    const TypeDesc wanted = SampleType(image, encoding);
    const int colours = withAlpha ? 4 : 3;
    const int channels = colours + (extras ? int(image.extras.names.size()) : 0);
    const bool premultiply = StoresPremultiplied(encoding.format);
    ImageSpec spec(picture.width(), picture.height(), channels, wanted);
    spec.channelnames = {"R", "G", "B"};
    if (withAlpha) {
        spec.channelnames.push_back("A");
        spec.alpha_channel = 3;
    }
    // Colour and alpha in types of their own, as the input had them.
    std::vector<TypeDesc> colourTypes(std::size_t(colours), wanted);
    if (!encoding.colourTypes.empty() && output.supports("channelformats")) {
        for (int c = 0; c < colours; ++c) {
            colourTypes[std::size_t(c)] =
                encoding.colourTypes[std::min(std::size_t(c), encoding.colourTypes.size() - 1)];
        }
    }
    const bool ownColourTypes = std::any_of(colourTypes.begin(), colourTypes.end(),
                                            [&](const TypeDesc& t) { return t != wanted; });
    if (ownColourTypes) spec.channelformats = colourTypes;
    if (extras) {
        for (const auto& extra : image.extras.names) spec.channelnames.push_back(extra);
        // Each extra channel keeps its own type where the format allows one
        // per channel.
        if (output.supports("channelformats") &&
            (ownColourTypes || std::any_of(image.extras.types.begin(), image.extras.types.end(),
                                           [&](const TypeDesc& t) { return t != wanted; }))) {
            spec.channelformats = colourTypes;
            for (const TypeDesc& t : image.extras.types) spec.channelformats.push_back(t);
        }
    }
    if (const int bits = SampleBits(spec, encoding)) spec.attribute("oiio:BitsPerSample", bits);
    // The place in the frame, where the format records it.
    const ImageWindows& w = image.windows;
    const bool negative = w.x < 0 || w.y < 0 || w.fullX < 0 || w.fullY < 0;
    if (output.supports("origin") && (!negative || output.supports("negativeorigin"))) {
        spec.x = w.x;
        spec.y = w.y;
        spec.full_x = w.fullX;
        spec.full_y = w.fullY;
        spec.full_width = w.fullWidth;
        spec.full_height = w.fullHeight;
    }
    for (const auto& attribute : image.metadata) {
        if (encoding.exifBreaksFile && IsExif(attribute.name().string())) continue;
        spec.extra_attribs.push_back(attribute);
    }
    // The history is an EXIF attribute too.
    StampProvenance(spec, image.provenance, !encoding.exifBreaksFile);
    KeepWritingTimeOut(spec, output.format_name());
    // Where the writer keeps the label among the EXIF attributes, it too
    // would break the file; TIFF's goes into a block of tessel's own.
    if (!image.colorSpace.empty() && !encoding.exifBreaksFile) {
        spec.attribute("oiio:ColorSpace", image.colorSpace);
    }
    if (encoding.exifBreaksFile) spec.attribute("tiff:write_exif", 0);
    if (!encoding.compression.empty()) spec.attribute("compression", encoding.compression);
    if (encoding.quality != 0) spec.attribute("CompressionQuality", encoding.quality);
    // Tell formats with a straight-alpha convention that the data is already
    // straight, so OpenImageIO does not divide it again.
    if (!premultiply && withAlpha) spec.attribute("oiio:UnassociatedAlpha", 1);
    return spec;
}

// Converts the picture (and the extra channels) to the file's form a band of
// rows at a time and writes it to the opened `output`; false when a write
// failed.
bool WriteRows(ImageOutput& output, const OutputImage& image, const ImageSpec& spec,
               const Encoding& encoding, bool withAlpha, bool premultiply, bool extras) {
    const World& picture = image.picture;
    const int colours = withAlpha ? 4 : 3;
    const int channels = spec.nchannels;
    const TypeDesc fileType = output.spec().format;
    const bool integerFile = spec.channelformats.empty() &&
                             (fileType == TypeDesc::UINT8 || fileType == TypeDesc::UINT16);
    const std::uint32_t fileScale =
        fileType == TypeDesc::UINT8 ? kFileFullScale8 : kFileFullScale16;
    const TypeDesc bufferType = integerFile ? fileType : TypeDesc(TypeDesc::FLOAT);
    const std::size_t rowValues = std::size_t(picture.width()) * std::size_t(channels);
    // Converted and written a band of rows at a time, so that the file's
    // form of the frame never exists whole beside the picture. A writer that
    // turned the image into tiles takes it in one band.
    const int bandRows =
        output.spec().tile_width > 0
            ? picture.height()
            : int(std::clamp<std::size_t>(kWriteBandBytes / (rowValues * bufferType.size()), 1,
                                          std::size_t(picture.height())));
    const std::size_t bandValues = rowValues * std::size_t(bandRows);
    std::vector<std::uint8_t> data8;
    std::vector<std::uint16_t> data16;
    std::vector<float> dataF;
    if (!integerFile)
        dataF.resize(bandValues);
    else if (fileType == TypeDesc::UINT8)
        data8.resize(bandValues);
    else
        data16.resize(bandValues);
    const int bits = SampleBits(spec, encoding);
    const auto put = [&](std::size_t at, double fraction) {
        if (!integerFile)
            dataF[at] = float(fraction);
        else if (fileType == TypeDesc::UINT8)
            data8[at] = std::uint8_t(ToInteger(fraction, fileScale));
        else if (bits != 0)
            data16[at] = FewerBitsSample(ToInteger(fraction, (1u << bits) - 1), bits);
        else
            data16[at] = std::uint16_t(ToInteger(fraction, fileScale));
    };
    const std::size_t extraCount = extras ? image.extras.names.size() : 0;
    const auto convertRows = [&](int top, int bottom) {
        std::size_t at = 0;
        std::size_t extraAt = std::size_t(top) * std::size_t(picture.width()) * extraCount;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                Rgba v = picture.Get(x, y);
                // Without alpha in the file, the colour is what a viewer
                // shows: composited over black, never the colour a
                // transparent pixel happens to hold. With it, premultiplied
                // where the format asks.
                if (!withAlpha || premultiply) {
                    v.red *= v.alpha;
                    v.green *= v.alpha;
                    v.blue *= v.alpha;
                }
                const double values[4] = {v.red, v.green, v.blue, v.alpha};
                for (int i = 0; i < colours; ++i) put(at++, values[i]);
                for (std::size_t e = 0; e < extraCount; ++e)
                    put(at++, image.extras.values[extraAt++]);
            }
        }
    };
    const void* buffer = !integerFile                  ? static_cast<const void*>(dataF.data())
                         : fileType == TypeDesc::UINT8 ? static_cast<const void*>(data8.data())
                                                       : static_cast<const void*>(data16.data());
    // Scanlines are numbered in the data window, which may not start at 0.
    const int firstRow = output.spec().y;
    bool written = true;
    for (int top = 0; written && top < picture.height(); top += bandRows) {
        const int bottom = std::min(picture.height(), top + bandRows);
        convertRows(top, bottom);
        written =
            bandRows == picture.height()
                ? output.write_image(bufferType, buffer)
                : output.write_scanlines(firstRow + top, firstRow + bottom, 0, bufferType, buffer);
    }
    return written;
}

// WriteImage for one image: the picture with its channels, windows and
// metadata.
void WritePicture(const OutputImage& image, const Encoding& encoding, const std::string& fileName,
                  const std::string& shown, DescriptorWriter& out) {
    const auto fail = [&](const std::string& why) {
        throw CliError(ExitCode::kOutput, "cannot write " + shown + ": " + why);
    };
    auto output = ImageOutput::create(encoding.format);
    if (!output) fail(FirstLine(OIIO::geterror(), "no format of this name"));
    const bool withAlpha = WritesAlpha(image, encoding);
    const bool extras = !image.extras.empty() && output->supports("nchannels");
    // Decided before opening: a writer cannot be opened twice on one file.
    const ImageSpec spec = FileSpec(image, encoding, *output, withAlpha, extras);
    output->set_ioproxy(&out);
    if (!output->open(fileName, spec)) {
        const int error = out.Finish();
        fail(error != 0 ? std::strerror(error) : FirstLine(output->geterror(), "open failed"));
    }
    const bool written = WriteRows(*output, image, spec, encoding, withAlpha,
                                   StoresPremultiplied(encoding.format), extras);
    const bool closed = output->close();
    std::string labelError;
    if (written && closed && encoding.exifLabel && !image.colorSpace.empty()) {
        labelError = AddTiffExifColorSpace(out, ExifColorSpace(image.colorSpace));
    }
    // The descriptor's own record comes first: writers may report success
    // after a failed write, or report a failure without its cause.
    if (const int error = out.Finish()) fail(std::strerror(error));
    if (!written || !closed) fail(FirstLine(output->geterror(), "write failed"));
    if (!labelError.empty()) fail("cannot label its colour space: " + labelError);
}

}  // namespace

void WriteImage(const OutputImage& image, const Encoding& encoding, const std::string& fileName,
                const std::string& shown, DescriptorWriter& out) {
    if (!image.parts) {
        WritePicture(image, encoding, fileName, shown, out);
        return;
    }
    // The rendered part alone first, then joined to the input's others.
    DescriptorWriter part(-1, shown, DescriptorWriter::Delivery::kWholeAtFinish);
    WritePicture(image, encoding, fileName, shown, part);
    WriteExrParts(*image.parts, part.bytes(), image.provenance, out, shown);
}

void WriteImage(const World& picture, const std::string& name, DescriptorWriter& out) {
    OutputImage image;
    image.picture = picture.Copy();
    image.windows = ImageWindows::Frame(picture.width(), picture.height());
    WriteImage(image, ResolveEncoding(EncodingOptions(), name), name, Quoted(name), out);
}

void WriteImageFile(const std::string& path, const World& picture) {
    CheckWritableFormat(path);
    AtomicOutput file(path);
    WriteImage(picture, path, file.writer());
    file.Commit();
}

}  // namespace vexa::cli
