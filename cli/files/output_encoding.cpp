#include "output_encoding.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include "cli_error.h"
#include "descriptor_writer.h"
#include "interrupt_cleanup.h"
#include "text.h"
#include "tiff_exif.h"

namespace vexa::cli {
namespace {

using OIIO::ImageInput;
using OIIO::ImageOutput;
using OIIO::ImageSpec;
using OIIO::TypeDesc;

// Big enough that a lossy encoder's quality shows in the size of its file.
constexpr int kProbeSide = 32;

struct DataFormatName {
    const char* name;
    TypeDesc type;
    int bits;  // of a 16-bit type: the bits the file keeps; 0 all of them
};
// 10 and 12 bits are film and video's depths, which OpenImageIO's writers
// take as 16-bit samples with "oiio:BitsPerSample".
constexpr DataFormatName kDataFormats[] = {
    {"uint8", TypeDesc::UINT8, 0},    {"uint10", TypeDesc::UINT16, 10},
    {"uint12", TypeDesc::UINT16, 12}, {"uint16", TypeDesc::UINT16, 0},
    {"half", TypeDesc::HALF, 0},      {"float", TypeDesc::FLOAT, 0},
};

// The levels a writer takes after a compression's name ("zip:9"), as
// OpenImageIO's documentation of its writers gives them; the writers
// silently clamp or ignore any other level (zip:50, dwaa:-5, dwaa:abc), and
// take none after any other name.
struct CompressionLevels {
    const char* format;
    const char* compression;
    int low;
    int high;  // kNoHighest: no upper bound
};
constexpr int kNoHighest = std::numeric_limits<int>::max();
constexpr CompressionLevels kCompressionLevels[] = {
    {"openexr", "zip", 1, 9},
    {"openexr", "zips", 1, 9},
    // The DWA quantisation level, 45 by default; the writer reads it as a
    // whole number and ignores one below 1.
    {"openexr", "dwaa", 1, kNoHighest},
    {"openexr", "dwab", 1, kNoHighest},
    {"tiff", "zip", 1, 9},
    {"tiff", "jpeg", 1, 100},  // the JPEG quality
};

// Compression names OpenImageIO's writers know, offered when a name is
// refused; each is checked against the writer before it is offered.
constexpr const char* kCompressionNames[] = {"none",  "rle",      "zip",  "zips", "piz",
                                             "pxr24", "b44",      "b44a", "dwaa", "dwab",
                                             "lzw",   "packbits", "jpeg"};

[[noreturn]] void Refuse(const std::string& option, const std::string& value,
                         const std::string& why) {
    throw CliError(ExitCode::kUsage, "bad value " + Quoted(value) + " for " + option + ": " + why);
}

// A small image of noise, which no encoder can shrink much.
std::vector<float> Noise(int channels) {
    std::vector<float> pixels(std::size_t(kProbeSide) * kProbeSide * std::size_t(channels));
    std::uint32_t state = 2463534242u;
    for (float& value : pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        value = float(state % 1000u) / 999.0f;
    }
    return pixels;
}

// `spec` (only its sample type, channel count and attributes count) written
// by the format's writer to memory. Empty when the writer refuses it.
struct Probe {
    bool written = false;
    TypeDesc stored;  // the sample type the writer chose
    std::vector<char> bytes;
};

Probe WriteProbe(const Encoding& encoding, const ImageSpec& like) {
    Probe probe;
    auto output = ImageOutput::create(encoding.format);
    if (!output) return probe;
    ImageSpec spec = like;
    spec.width = spec.full_width = kProbeSide;
    spec.height = spec.full_height = kProbeSide;
    spec.x = spec.y = spec.full_x = spec.full_y = 0;
    if (spec.nchannels == 4) spec.alpha_channel = 3;
    DescriptorWriter memory(-1, "probe", DescriptorWriter::Delivery::kWholeAtFinish);
    output->set_ioproxy(&memory);
    if (encoding.exifBreaksFile) spec.attribute("tiff:write_exif", 0);
    if (!output->open("probe" + encoding.extension, spec)) {
        (void)output->geterror();
        return probe;
    }
    probe.stored = output->spec().format;
    const std::vector<float> pixels = Noise(spec.nchannels);
    probe.written = output->write_image(TypeDesc::FLOAT, pixels.data()) && output->close();
    (void)output->geterror();
    // Labelled as WriteImage labels it.
    const std::string space = spec.get_string_attribute("oiio:ColorSpace");
    if (probe.written && encoding.exifLabel && !space.empty()) {
        probe.written = AddTiffExifColorSpace(memory, ExifColorSpace(space)).empty();
    }
    memory.Finish();
    probe.bytes = memory.bytes();
    return probe;
}

// The header of a probe, as the format's reader sees it, and its pixels as
// floats when `pixels` is given.
std::optional<ImageSpec> ReadProbe(const Encoding& encoding, const Probe& probe,
                                   std::vector<float>* pixels = nullptr) {
    if (!probe.written) return std::nullopt;
    OIIO::Filesystem::IOMemReader memory(probe.bytes.data(), probe.bytes.size());
    auto input = ImageInput::create(encoding.format, false, nullptr, &memory);
    if (!input) return std::nullopt;
    ImageSpec config;
    void* proxy = &memory;
    config.attribute("oiio:ioproxy", TypeDesc::PTR, &proxy);
    ImageSpec spec;
    if (!input->open("probe" + encoding.extension, spec, config)) {
        (void)input->geterror();
        return std::nullopt;
    }
    if (pixels != nullptr) {
        pixels->resize(spec.image_pixels() * std::size_t(spec.nchannels));
        if (!input->read_image(0, 0, 0, spec.nchannels, TypeDesc::FLOAT, pixels->data())) {
            (void)input->geterror();
            return std::nullopt;
        }
    }
    return spec;
}

std::string BaseName(std::string_view compression) {
    return std::string(compression.substr(0, compression.find(':')));
}

std::string DataFormatText(TypeDesc type, int bits) {
    for (const auto& f : kDataFormats) {
        if (f.type == type && f.bits == bits) return f.name;
    }
    return type.c_str();
}

// The bits a file of 16-bit samples keeps, 0 for all 16.
int BitsOf(const ImageSpec& header) {
    const int bits = header.get_int_attribute("oiio:BitsPerSample", 0);
    return header.format == TypeDesc::UINT16 && bits > 0 && bits < 16 ? bits : 0;
}

// The --data-format names the format stores as asked, in the table's
// order. Writers quietly store a type they lack as one they have; each is
// asked. Kept for the run: every frame of a sequence asks again.
std::vector<std::string> StoredDataFormats(const Encoding& encoding, int channels) {
    static std::mutex mutex;
    static std::map<std::string, std::vector<std::string>> known;
    std::lock_guard<std::mutex> lock(mutex);
    const std::string key = encoding.format + encoding.extension + std::to_string(channels);
    if (const auto found = known.find(key); found != known.end()) return found->second;
    std::vector<std::string> stored;
    for (const auto& f : kDataFormats) {
        ImageSpec spec(1, 1, channels, f.type);
        if (f.bits != 0) spec.attribute("oiio:BitsPerSample", f.bits);
        const Probe probe = WriteProbe(encoding, spec);
        const auto header = ReadProbe(encoding, probe);
        if (probe.written && probe.stored == f.type && header &&
            (f.bits == 0 || BitsOf(*header) == f.bits)) {
            stored.push_back(f.name);
        }
    }
    known[key] = stored;
    return stored;
}

bool Stores(const Encoding& encoding, int channels, TypeDesc type, int bits) {
    const auto stored = StoredDataFormats(encoding, channels);
    return std::find(stored.begin(), stored.end(), DataFormatText(type, bits)) != stored.end();
}

// Whether the writer takes a compression's name: a writer falls back to
// its default for a name it does not know; what the file says it holds
// tells whether the name was taken.
bool TakesCompression(const Encoding& encoding, int channels, const std::string& compression) {
    ImageSpec spec(1, 1, channels, encoding.dataFormat.value_or(TypeDesc::UINT8));
    spec.attribute("compression", compression);
    const auto header = ReadProbe(encoding, WriteProbe(encoding, spec));
    return header && EqualsIgnoreCase(BaseName(header->get_string_attribute("compression")),
                                      BaseName(compression));
}

std::string LevelsText(const CompressionLevels& levels) {
    return levels.high == kNoHighest
               ? std::to_string(levels.low) + " or more"
               : std::to_string(levels.low) + " to " + std::to_string(levels.high);
}

// Refuses a level the writer would not take as given: a name that takes
// none, or a number outside its range. `compression` has been taken by
// name already.
void CheckCompressionLevel(const Encoding& encoding, const std::string& compression) {
    const auto colon = compression.find(':');
    if (colon == std::string::npos) return;
    const std::string name = compression.substr(0, colon);
    std::string takers;
    const CompressionLevels* levels = nullptr;
    for (const auto& l : kCompressionLevels) {
        if (encoding.format != l.format) continue;
        takers +=
            std::string(takers.empty() ? "" : ", ") + l.compression + " (" + LevelsText(l) + ")";
        if (EqualsIgnoreCase(name, l.compression)) levels = &l;
    }
    if (levels == nullptr) {
        Refuse("--compression", compression,
               "the " + encoding.format + " writer takes no level after " + name +
                   (takers.empty() ? std::string() : "; levels go after " + takers));
    }
    const auto level = ParseInteger(std::string_view(compression).substr(colon + 1));
    if (!level || *level < levels->low || *level > levels->high) {
        Refuse("--compression", compression,
               "the " + encoding.format + " writer takes " + name + " with a level of " +
                   LevelsText(*levels) + ", or " + name + " alone for its default");
    }
}

// Whether the writer takes a quality, with the compression it will use:
// a quality it uses makes a lossy encoder decode to other pixels at the
// two ends of its range. A writer that only uses it as a lossless level
// (OpenEXR's zip) gives the same pixels, and one that stores the number as
// an attribute of the file has not taken it as its quality.
bool TakesQuality(const Encoding& encoding) {
    std::vector<float> pixels[2];
    const int qualities[2] = {1, 100};
    for (int i = 0; i < 2; ++i) {
        ImageSpec spec(1, 1, 3, TypeDesc::UINT8);
        if (!encoding.compression.empty()) spec.attribute("compression", encoding.compression);
        spec.attribute("CompressionQuality", qualities[i]);
        const auto header = ReadProbe(encoding, WriteProbe(encoding, spec), &pixels[i]);
        if (!header || header->find_attribute("CompressionQuality") != nullptr) return false;
    }
    return pixels[0] != pixels[1];
}

std::string ListText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

// How long a writer is given to say whether it takes a layout: far more
// than writing a 32x32 probe takes, short enough that a probe stuck on a
// lock some other thread held when it forked costs only a short wait.
constexpr int kChannelProbeSeconds = 10;

// Runs `probe` in a child process and tells whether it returned true. A
// writer may end the process on a layout it cannot write (OpenImageIO's DPX
// writer asserts on more than four channels), so it is asked apart, with
// its messages and any core dump discarded.
bool InChildProcess(const std::function<bool()>& probe) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The parent's temporary files are not the child's to remove when
        // the writer ends it.
        ForgetAllOnInterrupt();
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, STDERR_FILENO);
        const struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        bool taken = false;
        try {
            taken = probe();
        } catch (...) {
        }
        _exit(taken ? 0 : 1);
    }
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) return false;
        if (waited >= kChannelProbeSeconds * 100) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        usleep(10000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool TakesChannels(const Encoding& encoding, int colours, const std::vector<std::string>& extras,
                   const std::vector<OIIO::TypeDesc>& extraTypes) {
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    const TypeDesc type = encoding.dataFormat.value_or(TypeDesc::UINT8);
    ImageSpec spec(1, 1, colours + int(extras.size()), type);
    spec.channelnames = {"R", "G", "B"};
    if (colours == 4) {
        spec.channelnames.push_back("A");
        spec.alpha_channel = 3;
    }
    std::string key = encoding.format + encoding.extension + ":" + type.c_str();
    for (const auto& name : spec.channelnames) key += "," + name;
    for (std::size_t i = 0; i < extras.size(); ++i) {
        spec.channelnames.push_back(extras[i]);
        key += "," + extras[i] + ":" + extraTypes[i].c_str();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = known.find(key); found != known.end()) return found->second;
    auto output = ImageOutput::create(encoding.format);
    if (output && output->supports("channelformats") && !extraTypes.empty()) {
        spec.channelformats.assign(std::size_t(colours), type);
        spec.channelformats.insert(spec.channelformats.end(), extraTypes.begin(), extraTypes.end());
    }
    spec.width = spec.full_width = kProbeSide;
    spec.height = spec.full_height = kProbeSide;
    // The writer decides on the layout when it opens the file (DPX asserts
    // there, IFF refuses there). The child ends with the file open: closing
    // it would write the pixels, which some writers (OpenEXR) hand to worker
    // threads that a forked child does not have.
    const bool taken = InChildProcess([&] {
        auto probe = ImageOutput::create(encoding.format);
        if (!probe) return false;
        DescriptorWriter memory(-1, "probe", DescriptorWriter::Delivery::kWholeAtFinish);
        probe->set_ioproxy(&memory);
        const bool opened = probe->open("probe" + encoding.extension, spec);
        (void)probe.release();
        return opened;
    });
    known[key] = taken;
    return taken;
}

Encoding ResolveEncoding(const EncodingOptions& options, const std::string& path) {
    const std::string& named = options.format.empty() ? path : options.format;
    const std::string shown = path == "-" ? std::string("standard output") : Quoted(path);
    const auto failOutput = [&](const std::string& why) {
        throw CliError(ExitCode::kOutput, "cannot write " + shown + ": " + why);
    };
    if (options.format.empty()) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) failOutput("it is a folder");
    }
    auto output = ImageOutput::create(named);
    if (!output) {
        (void)OIIO::geterror();
        if (!options.format.empty()) {
            Refuse("--format", options.format, "no image format of that name is known");
        }
        failOutput("no image format is known for its extension");
    }
    Encoding encoding;
    encoding.format = output->format_name();
    encoding.extension = options.format.empty() ? std::filesystem::path(path).extension().string()
                                                : "." + options.format;
    // Every byte goes through the file tessel created; a writer that opens
    // files by name itself could be led elsewhere and could not be checked.
    if (!output->supports("ioproxy")) {
        failOutput("the " + encoding.format +
                   " writer only writes to files it opens itself; choose another format, e.g. "
                   ".exr, .tif or .png");
    }
    encoding.alpha = output->supports("alpha");
    encoding.extraChannels = output->supports("nchannels");
    encoding.parts = output->supports("multiimage") && output->supports("channelformats");
    {
        ImageSpec plain(1, 1, 3, TypeDesc::UINT8);
        ImageSpec withExif = plain;
        withExif.attribute("Exif:Flash", 1);
        encoding.exifBreaksFile = ReadProbe(encoding, WriteProbe(encoding, plain)) &&
                                  !ReadProbe(encoding, WriteProbe(encoding, withExif));
        encoding.exifLabel = encoding.exifBreaksFile && encoding.format == "tiff";
    }

    if (options.channels == "rgb") encoding.channels = ChannelChoice::kRgb;
    if (options.channels == "rgba") {
        if (!encoding.alpha) {
            Refuse("--channels", options.channels,
                   "the " + encoding.format + " format has no alpha");
        }
        encoding.channels = ChannelChoice::kRgba;
    }
    const int channels = encoding.alpha && encoding.channels != ChannelChoice::kRgb ? 4 : 3;

    if (!options.dataFormat.empty()) {
        const auto* found =
            std::find_if(std::begin(kDataFormats), std::end(kDataFormats),
                         [&](const DataFormatName& f) { return options.dataFormat == f.name; });
        if (found == std::end(kDataFormats)) {
            Refuse("--data-format", options.dataFormat,
                   "expected uint8, uint10, uint12, uint16, half or float");
        }
        const std::vector<std::string> stored = StoredDataFormats(encoding, channels);
        if (std::find(stored.begin(), stored.end(), found->name) == stored.end()) {
            Refuse("--data-format", options.dataFormat,
                   "the " + encoding.format + " format stores " + ListText(stored));
        }
        encoding.dataFormat = found->type;
        encoding.bitsPerSample = found->bits;
    }

    if (!options.compression.empty()) {
        if (!TakesCompression(encoding, channels, options.compression)) {
            std::vector<std::string> taken;
            for (const char* name : kCompressionNames) {
                if (TakesCompression(encoding, channels, name)) taken.push_back(name);
            }
            Refuse("--compression", options.compression,
                   taken.empty() ? "the " + encoding.format + " writer takes no compression name"
                                 : "the " + encoding.format + " writer takes " + ListText(taken));
        }
        CheckCompressionLevel(encoding, options.compression);
        encoding.compression = options.compression;
    }

    if (options.quality != 0) {
        if (!TakesQuality(encoding)) {
            Refuse(
                "--quality", std::to_string(options.quality),
                "the " + encoding.format + " writer takes no quality" +
                    (encoding.compression.empty() ? ""
                                                  : " with --compression " + encoding.compression) +
                    "; JPEG and WebP do, and TIFF with --compression jpeg");
        }
        encoding.quality = options.quality;
    }
    return encoding;
}

Encoding KeepPlate(const Encoding& encoding, const PlateEncoding& plate, bool keepTypes,
                   std::string& note) {
    note.clear();
    Encoding kept = encoding;
    if (plate.format.empty()) return kept;
    const int channels = encoding.alpha && encoding.channels != ChannelChoice::kRgb ? 4 : 3;
    const std::vector<TypeDesc>& types = plate.colourTypes;
    if (keepTypes && !encoding.dataFormat && !types.empty()) {
        const bool one = std::all_of(types.begin(), types.end(),
                                     [&](const TypeDesc& t) { return t == types.front(); });
        const int bits = one ? plate.bitsPerSample : 0;
        const bool each = std::all_of(types.begin(), types.end(), [&](const TypeDesc& t) {
            return Stores(encoding, channels, t, t == types.front() ? bits : 0);
        });
        auto output = ImageOutput::create(encoding.format);
        if (each && (one || (output && output->supports("channelformats")))) {
            kept.dataFormat = types.front();
            kept.bitsPerSample = bits;
            if (!one) kept.colourTypes = types;
        }
    }
    if (encoding.compression.empty() && !plate.compression.empty() &&
        plate.format == encoding.format) {
        if (TakesCompression(kept, channels, plate.compression)) {
            kept.compression = plate.compression;
        } else {
            note = "the " + encoding.format + " writer cannot write the input's compression " +
                   plate.compression + "; the output has the writer's default";
        }
    }
    return kept;
}

std::string LabelAsRead(const Encoding& encoding, const std::string& space) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::string> known;
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(encoding.format + encoding.extension, space);
    if (const auto found = known.find(key); found != known.end()) return found->second;
    ImageSpec spec(1, 1, 3, TypeDesc::UINT8);
    spec.attribute("oiio:ColorSpace", space);
    const auto header = ReadProbe(encoding, WriteProbe(encoding, spec));
    const std::string label = header ? header->get_string_attribute("oiio:ColorSpace") : "";
    known[key] = label;
    return label;
}

}  // namespace vexa::cli
