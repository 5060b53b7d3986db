// `tessel render`: one image or a numbered sequence of the effect over a
// layer read from a file (or a sequence of files, or standard input) or made
// solid, written to files or to standard output.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_options.h"
#include "effect_session.h"
#include "image.h"
#include "option_syntax.h"
#include "output_encoding.h"

namespace vexa::cli {

// The layer a render gets without --input, --size or --layer-color.
constexpr LayerSize kDefaultLayerSize{1920, 1080};
constexpr Rgba kDefaultLayerColor{0.5, 0.5, 0.5, 1.0};

// Where a render's layer comes from: --input FILE, or a solid layer of
// --size and --layer-color (each empty for its default).
struct LayerOptions {
    std::string input;
    std::string size;
    std::string layerColor;
};

// The solid layer of --size and --layer-color, read and checked for a layer
// of `depth` (a size the host takes, a colour the depth holds) before any
// work is done. Throws CliError.
struct SolidLayerSpec {
    LayerSize size;
    Rgba color;
    PixelDepth depth = PixelDepth::k8;
};
SolidLayerSpec ReadSolidLayer(const LayerOptions& options, PixelDepth depth);

// The layer of one colour, refused first when a render of it at
// `downsample` would not fit in memory. Throws CliError.
World SolidLayer(const SolidLayerSpec& solid, const Downsample& downsample = Downsample());

// Reads or makes the layer at `depth` (none: a depth that holds every
// value of the file, float for 16-bit files; 8-bit for a solid layer),
// refusing sizes the host or the memory cannot take
// before any pixel is read or made, for renders at `downsample`. Throws
// CliError.
World LoadLayer(const LayerOptions& options, std::optional<PixelDepth> depth,
                const Downsample& downsample = Downsample());

enum class Verbosity {
    kQuiet,    // -q: nothing but errors
    kNormal,   // notes, and the progress bar on a terminal
    kVerbose,  // -v: also one line per frame
};

struct RenderOptions {
    std::string module;
    std::string output;      // -o OUT, a frame pattern with --frames; "-": standard output
    std::string input;       // --input FILE, a frame pattern with --frames; "-": standard input
    std::string part;        // --part NAME|N: the part of a multi-part input rendered
    std::string size;        // --size WxH
    std::string layerColor;  // --layer-color R,G,B,A
    std::string depth;       // --depth 8|16|32
    std::string settings;    // --settings FILE.json, applied before `changes`
    std::vector<ControlChange> changes;
    std::string path = "smart";  // --path smart|classic
    std::string downsample;      // --downsample NUM/DEN[,NUM/DEN]
    std::string region;          // --region L,T,R,B
    int tiles = 0;               // --tiles N; 0 = one request
    int threads = 0;             // --threads N; 0 = every core
    std::string frames;          // --frames LIST
    std::string fps = "30";      // --fps F or NUM/DEN
    std::string inputSpace;      // --input-space NAME
    std::string workingSpace;    // --working-space NAME
    std::string outputSpace;     // --output-space NAME
    EncodingOptions encoding;    // --format, --data-format, --compression, --quality, --channels
    bool skipExisting = false;   // --skip-existing
    Verbosity verbosity = Verbosity::kNormal;
    // The command as typed, program name first, for the files' history
    // (CommandLineText); empty: no history line.
    std::string commandLine;
};

// Renders and writes the output file(s). Throws CliError; after an error
// nothing more is written, no partial file is left, and the frames of a
// sequence already finished stay.
void RunRender(const RenderOptions& options);

// Adds `tessel render` to the program.
Command AddRenderCommand(CLI::App& app, const std::string& defaultModule);

}  // namespace vexa::cli
