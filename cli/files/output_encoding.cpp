#include "output_encoding.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "cli_error.h"
#include "descriptor_writer.h"
#include "text.h"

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
};
constexpr DataFormatName kDataFormats[] = {
    {"uint8", TypeDesc::UINT8},
    {"uint16", TypeDesc::UINT16},
    {"half", TypeDesc::HALF},
    {"float", TypeDesc::FLOAT},
};

// Compression names OpenImageIO's writers know, offered when a name is
// refused; each is checked against the writer before it is offered.
constexpr const char* kCompressionNames[] = {"none", "rle",  "zip",   "zips",  "piz",
                                             "pxr24", "b44", "b44a",  "dwaa",  "dwab",
                                             "lzw",  "packbits", "jpeg"};

[[noreturn]] void Refuse(const std::string& option, const std::string& value,
                         const std::string& why) {
    throw CliError(ExitCode::kUsage,
                   "bad value " + Quoted(value) + " for " + option + ": " + why);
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
    if (!output->open("probe" + encoding.extension, spec)) {
        (void)output->geterror();
        return probe;
    }
    probe.stored = output->spec().format;
    const std::vector<float> pixels = Noise(spec.nchannels);
    probe.written = output->write_image(TypeDesc::FLOAT, pixels.data()) && output->close();
    (void)output->geterror();
    memory.Finish();
    probe.bytes = memory.bytes();
    return probe;
}

// The header of a probe, as the format's reader sees it.
std::optional<ImageSpec> ReadProbe(const Encoding& encoding, const Probe& probe) {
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
    return spec;
}

std::string BaseName(std::string_view compression) {
    return std::string(compression.substr(0, compression.find(':')));
}

std::string DataFormatText(TypeDesc type) {
    for (const auto& f : kDataFormats) {
        if (f.type == type) return f.name;
    }
    return type.c_str();
}

std::string ListText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return text;
}

}  // namespace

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
    {
        ImageSpec plain(1, 1, 3, TypeDesc::UINT8);
        ImageSpec withExif = plain;
        withExif.attribute("Exif:Flash", 1);
        encoding.exifBreaksFile = ReadProbe(encoding, WriteProbe(encoding, plain)) &&
                                  !ReadProbe(encoding, WriteProbe(encoding, withExif));
    }

    if (options.channels == "rgb") encoding.channels = ChannelChoice::kRgb;
    if (options.channels == "rgba") {
        if (!encoding.alpha) {
            Refuse("--channels", options.channels, "the " + encoding.format + " format has no alpha");
        }
        encoding.channels = ChannelChoice::kRgba;
    }
    const int channels = encoding.alpha && encoding.channels != ChannelChoice::kRgb ? 4 : 3;

    if (!options.dataFormat.empty()) {
        const auto* found = std::find_if(std::begin(kDataFormats), std::end(kDataFormats),
                                         [&](const DataFormatName& f) {
                                             return options.dataFormat == f.name;
                                         });
        if (found == std::end(kDataFormats)) {
            Refuse("--data-format", options.dataFormat, "expected uint8, uint16, half or float");
        }
        // Writers quietly store a type they lack as one they have; ask each.
        std::vector<std::string> stored;
        for (const auto& f : kDataFormats) {
            const Probe probe = WriteProbe(encoding, ImageSpec(1, 1, channels, f.type));
            const std::string name = DataFormatText(probe.stored);
            if (probe.written && probe.stored == f.type &&
                std::find(stored.begin(), stored.end(), name) == stored.end()) {
                stored.push_back(name);
            }
        }
        if (std::find(stored.begin(), stored.end(), found->name) == stored.end()) {
            Refuse("--data-format", options.dataFormat,
                   "the " + encoding.format + " format stores " + ListText(stored));
        }
        encoding.dataFormat = found->type;
    }

    if (!options.compression.empty()) {
        // A writer falls back to its default for a name it does not know;
        // what the file says it holds tells whether the name was taken.
        const auto takes = [&](const std::string& compression) {
            ImageSpec spec(1, 1, channels, encoding.dataFormat.value_or(TypeDesc::UINT8));
            spec.attribute("compression", compression);
            const auto header = ReadProbe(encoding, WriteProbe(encoding, spec));
            return header && EqualsIgnoreCase(BaseName(header->get_string_attribute("compression")),
                                              BaseName(compression));
        };
        if (!takes(options.compression)) {
            std::vector<std::string> taken;
            for (const char* name : kCompressionNames) {
                if (takes(name)) taken.push_back(name);
            }
            Refuse("--compression", options.compression,
                   taken.empty() ? "the " + encoding.format + " writer takes no compression name"
                                 : "the " + encoding.format + " writer takes " + ListText(taken));
        }
        encoding.compression = options.compression;
    }

    if (options.quality != 0) {
        // Only an encoder that uses the quality makes files of another size
        // at the two ends of its range.
        const auto size = [&](int quality) {
            ImageSpec spec(1, 1, 3, TypeDesc::UINT8);
            spec.attribute("CompressionQuality", quality);
            return WriteProbe(encoding, spec).bytes.size();
        };
        if (size(1) == size(100)) {
            Refuse("--quality", std::to_string(options.quality),
                   "the " + encoding.format + " writer takes no quality; JPEG and WebP do");
        }
        encoding.quality = options.quality;
    }
    return encoding;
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
