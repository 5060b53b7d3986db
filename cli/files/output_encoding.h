// How an output file is encoded: its format, sample type, compression,
// quality and channels. Every choice is checked against the format's writer
// before any work is done, by asking the writer itself (a tiny image written
// to memory and read back), so that no option is silently ignored and no
// table here can fall behind OpenImageIO.
#pragma once

#include <OpenImageIO/typedesc.h>

#include <optional>
#include <string>
#include <vector>

namespace vexa::cli {

enum class ChannelChoice {
    kAuto,  // RGBA when the input has alpha or the render made some, else RGB
    kRgb,   // colour only, composited over black
    kRgba,
};

// The options as given; empty (or 0) when not given.
struct EncodingOptions {
    std::string format;       // --format: a format name or extension, for -o -
    std::string dataFormat;   // --data-format uint8|uint10|uint12|uint16|half|float
    std::string compression;  // --compression NAME[:LEVEL]
    int quality = 0;          // --quality 1..100
    std::string channels;     // --channels rgb|rgba
};

struct Encoding {
    std::string format;          // OpenImageIO's name of the format ("openexr")
    std::string extension;       // as given (".jp2"): some writers pick a variant by it
    bool alpha = true;           // the format can store alpha
    bool extraChannels = false;  // it can store channels beyond colour and alpha
    // It stores several images, each with its own channels and types: the
    // parts of a multi-part OpenEXR file can be carried.
    bool parts = false;
    // The writer leaves a file its reader cannot open when it writes EXIF
    // attributes, or a colour label kept among them, through tessel's
    // descriptor (OpenImageIO's TIFF writer does, with every I/O proxy);
    // such files are written without them.
    bool exifBreaksFile = false;
    // The colour label goes into an EXIF block tessel adds itself
    // (tiff_exif.h): TIFF, whose writer's own EXIF block breaks the file.
    bool exifLabel = false;
    std::optional<OIIO::TypeDesc> dataFormat;
    // The bits a 16-bit data format keeps (10 or 12: DPX, TIFF); 0: all 16.
    int bitsPerSample = 0;
    // Red, green, blue and alpha each in its own type, where the format
    // keeps one per channel and an input's did; empty: all in dataFormat.
    std::vector<OIIO::TypeDesc> colourTypes;
    std::string compression;
    int quality = 0;
    ChannelChoice channels = ChannelChoice::kAuto;
};

// What an input file says of its own encoding, which the output keeps
// unless an option says otherwise.
struct PlateEncoding {
    std::string format;  // OpenImageIO's name of the input's format; empty: no input file
    std::vector<OIIO::TypeDesc> colourTypes;  // red, green, blue (and alpha) as stored
    int bitsPerSample = 0;                    // 10 or 12 in 16-bit samples; 0: the type's own
    std::string compression;  // with its level where the file records one ("dwaa:45")
};

// Resolves the options for a file called `path` (its extension names the
// format, unless options.format does; "-" is standard output). Throws CliError: kOutput when no
// writer takes the format or it cannot write through tessel's descriptor,
// kUsage for an option the writer cannot take.
Encoding ResolveEncoding(const EncodingOptions& options, const std::string& path);

// Whether the format's writer takes a file of `colours` colour channels (3:
// RGB, 4: RGBA) followed by the channels `extras` of types `extraTypes`,
// asked of the writer itself before any pixel is rendered: a writer that
// cannot take them fails, or, as OpenImageIO's DPX writer does, ends the
// process, so it is asked in a process of its own. Kept for the run.
bool TakesChannels(const Encoding& encoding, int colours, const std::vector<std::string>& extras,
                   const std::vector<OIIO::TypeDesc>& extraTypes);

// `encoding` with what its options left open taken from the input's
// encoding: the sample types (and bits), when `keepTypes`, where this
// format stores them; the compression and its level, from a file of the
// same format, where the writer takes it. Says in `note` what of the input's
// encoding the format cannot keep; empty when all of it is kept.
Encoding KeepPlate(const Encoding& encoding, const PlateEncoding& plate, bool keepTypes,
                   std::string& note);

// The colour space readers will take a file of `format` to be in when it is
// written labelled `space`: the label itself where the format keeps it,
// the format's fixed convention where it has one (OpenEXR: linear), empty
// where it records none.
std::string LabelAsRead(const Encoding& encoding, const std::string& space);

}  // namespace vexa::cli
