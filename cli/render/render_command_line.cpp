// `tessel render` on the command line: its options, their help, and the run.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>

#include "command_options.h"
#include "control_values.h"
#include "provenance.h"
#include "render_command.h"

namespace vexa::cli {
namespace {

// After `tessel render --help`'s options: examples, the value of each
// control type, where the controls are listed, and the exit codes.
std::string RenderHelpFooter() {
    std::string text =
        "\nExamples:\n"
        "  tessel render -o tiles.png --size 1280x720 --set \"Grid Geometry=Hex\" --set \"Cell "
        "Size=60\"\n"
        "  tessel render --input photo.jpg -o over.exr --working-space linear --set \"Blend "
        "Mode=Overlay\"\n"
        "  tessel render -o spin_###.png --frames 0-47 --set \"Grid "
        "Rotation=0@0:ease,120@47:ease\"\n"
        "\nControl values for --set NAME=VALUE, by the control's type:\n";
    // The first pass finds the longest type name so the second can pad to it. It has to cover
    // every row the second pass prints: the subtraction below is unsigned, and a name longer than
    // `width` would wrap it to a huge count.
    std::size_t width = 0;
    for (const auto& row : host::kValueSyntaxes) {
        width = std::max(width, host::ParamTypeName(row.type).size());
    }
    for (const auto& row : host::kValueSyntaxes) {
        const std::string type = host::ParamTypeName(row.type);
        // The padding ends two columns past the longest name: with a `width` of 8, a name of 5
        // characters gets 8 - 5 + 2 = 5 spaces and one of 8 gets 2, so the syntax column lines up.
        text += "  " + type + std::string(width - type.size() + 2, ' ') + row.syntax + "\n";
    }
    text +=
        "  Colours with alpha (R,G,B,A, #rrggbbaa) fit --layer-color; a list of only 0s and 1s\n"
        "  is read as fractions. Animate with VALUE@FRAME,VALUE@FRAME (each key may end in\n"
        "  :hold or :ease).\n"
        "`tessel params` lists every control with its type, range and choices.\n";
    return text + ProgramHelpFooter();
}

// What the command line fills in before the run.
struct RenderLine {
    // The parser writes straight into these fields, except `changes`, `verbosity` and
    // `commandLine`, which the run's callback fills in from the rest of the line.
    RenderOptions options;
    ChangeOptions changes;
    bool quiet = false;
    bool verbose = false;
};

// Each option is bound to a field of `render` by reference and written when the command line is
// parsed, after this function has returned, so `render` must outlive the parse.
void AddOutputOptions(CLI::App* command, RenderOptions& render) {
    command
        ->add_option("--input-space", render.inputSpace,
                     "The input's colour space, when it does not say or says wrongly")
        ->type_name("NAME");
    command
        ->add_option("--working-space", render.workingSpace,
                     "Colour space the effect works in; the input is converted to it")
        ->type_name("NAME");
    command
        ->add_option("--output-space", render.outputSpace,
                     "Colour space the output file is converted to")
        ->type_name("NAME");
    command
        ->add_option("--format", render.encoding.format,
                     "Image format of -o - (png, tiff, exr, ...)")
        ->type_name("FORMAT");
    // A misspelt sample type is refused by the parser. Colour spaces, `--format` and
    // `--compression` have no such check here and reach RunRender as typed.
    command
        ->add_option("--data-format", render.encoding.dataFormat, "Sample type of the output file")
        ->type_name("uint8|uint10|uint12|uint16|half|float")
        ->check(CLI::IsMember({"uint8", "uint10", "uint12", "uint16", "half", "float"}));
    command
        ->add_option("--compression", render.encoding.compression,
                     "Compression of the output file (EXR zip, piz, dwaa...; TIFF zip, lzw...)")
        ->type_name("NAME[:LEVEL]");
    command->add_option("--quality", render.encoding.quality, "JPEG and WebP quality")
        ->type_name("1-100")
        ->check(NumberFrom(1, 100, true));
    command
        ->add_option("--channels", render.encoding.channels,
                     "Channels of the output file (default: RGBA when there is alpha)")
        ->type_name("rgb|rgba")
        ->check(CLI::IsMember({"rgb", "rgba"}));
    command->add_flag("--skip-existing", render.skipExisting,
                      "Leave frames whose output file exists as they are");
}

}  // namespace

// Only declares the options; nothing is read or rendered until the callback in the returned
// Command is called after the parse.
Command AddRenderCommand(CLI::App& app, const std::string& defaultModule) {
    // On the heap and shared because the parser keeps references to its fields beyond this call.
    // The callback's copy of the pointer is what keeps them alive, so the returned Command has to
    // be held until parsing and the run are over.
    const auto line = std::make_shared<RenderLine>();
    RenderOptions& render = line->options;
    CLI::App* command = app.add_subcommand("render", "Render the effect to an image file");
    AddModuleOption(command, render.module, defaultModule);
    command
        ->add_option("-o,--output", render.output,
                     "Output image, or - for standard output; with --frames it holds a "
                     "place for the frame number: #, ####, @@@@, %04d or $F4")
        ->type_name("OUT")
        ->required();
    AddLayerOptions(command, render.input, render.size, render.layerColor, render.depth,
                    "Layer image (any format OpenImageIO reads), a frame pattern as in -o, or - "
                    "for standard input");
    command
        ->add_option("--part", render.part,
                     "The part of a multi-part input to render: its name, or its index from 0 "
                     "(default: the first); OpenEXR output keeps the others")
        ->type_name("NAME|N");
    command
        ->add_option("--settings", render.settings,
                     "Apply a look saved by tessel params --json, before --set and --press")
        ->type_name("FILE.json");
    line->changes.AddTo(command);
    // capture_default_str copies the field's value at this moment into the help, so the default
    // must already be in RenderOptions here; one set later would not show. `--fps` works the same
    // way.
    command->add_option("--path", render.path, "Render command: smart or classic")
        ->type_name("smart|classic")
        ->check(CLI::IsMember({"smart", "classic"}))
        ->capture_default_str();
    command
        ->add_option("--downsample", render.downsample,
                     "Downsample factor, or x,y: NUM/DEN or a decimal (1/2, 0.25)")
        ->type_name("F[,F]");
    command
        ->add_option("--region", render.region,
                     "Smart request rect in output pixels; the output is the result rect")
        ->type_name("L,T,R,B");
    // The range starts at 1, so the field's 0 (one request) can only mean that the option was not
    // given. A value of 4 asks for 4 x 4 = 16 requests, the limit of 64 for 4096.
    command->add_option("--tiles", render.tiles, "Render as N x N requests and assemble them")
        ->type_name("N")
        ->check(NumberFrom(1, 64, true));
    command->add_option("--threads", render.threads, "Render threads (default: all cores)")
        ->type_name("N")
        ->check(NumberFrom(1, 256, true));
    command
        ->add_option("--frames", render.frames,
                     "Frames to render: N, A-B, A-BxS (every S-th) or a comma list")
        ->type_name("LIST");
    command
        ->add_option("--fps", render.fps,
                     "Frames per second: a whole or decimal number, or NUM/DEN")
        ->type_name("F")
        ->capture_default_str();
    command->footer(RenderHelpFooter());
    AddOutputOptions(command, render);
    // Kept so that `--verbose` can exclude it: giving both is a parse error, and the order in
    // which the callback tests the two flags decides nothing.
    CLI::Option* quiet = command->add_flag("-q,--quiet", line->quiet, "Print nothing but errors");
    command
        ->add_flag("-v,--verbose", line->verbose,
                   "One line per frame on stderr: frame, output, render and write milliseconds")
        ->excludes(quiet);
    // `command` is a plain pointer to a subcommand that `app` owns, so `app` must still exist when
    // this runs.
    return Command{command, [line, command] {
                       // Has to wait until here: it reads the parsed command, which holds no
                       // arguments while the options are being declared.
                       line->options.changes = line->changes.InOrder(*command);
                       line->options.verbosity = line->quiet     ? Verbosity::kQuiet
                                                 : line->verbose ? Verbosity::kVerbose
                                                                 : Verbosity::kNormal;
                       // Named `tessel`, as in the usage lines, whatever path started it.
                       std::vector<std::string> typed{"tessel"};
                       // KeptArguments is called twice for one range, so it must return a
                       // reference to the same list each time; iterators into two copies would not
                       // belong together. The list must not hold the program name, which is
                       // already in `typed`.
                       typed.insert(typed.end(), KeptArguments().begin(), KeptArguments().end());
                       line->options.commandLine = CommandLineText(typed);
                       // Comes last, since it reads the three fields set above. A CliError from it
                       // is not caught here and reaches whoever called the callback.
                       RunRender(line->options);
                   }};
}

}  // namespace vexa::cli
