// tessel: renders images and sequences with the Vexa Tessel effect through
// the stand-in host. This file only reads the command line and reports;
// the work is in the tessel_cli library.
#include <CLI/CLI.hpp>

#include <iostream>
#include <new>

#include "cli_error.h"
#include "command_line.h"
#include "host_error.h"
#include "gallery.h"
#include "interrupt_cleanup.h"
#include "listings.h"
#include "notes.h"
#include "program_location.h"
#include "provenance.h"
#include "render_command.h"
#include "serve_command.h"
#include "text.h"

namespace {

using namespace vexa::cli;

// --set and --press, in the order they were given.
std::vector<ControlChange> ChangesInOrder(const CLI::App& command, const CLI::Option* set,
                                          const CLI::Option* press) {
    std::vector<ControlChange> changes;
    std::size_t sets = 0;
    std::size_t presses = 0;
    const auto& setValues = set->results();
    const auto& pressValues = press->results();
    for (const CLI::Option* option : command.parse_order()) {
        if (option == set && sets < setValues.size()) {
            changes.push_back(ParseSetOption(setValues[sets++]));
        } else if (option == press && presses < pressValues.size()) {
            ControlChange change;
            change.press = true;
            change.name = pressValues[presses++];
            changes.push_back(change);
        }
    }
    return changes;
}

struct ChangeOptions {
    std::vector<std::string> sets;
    std::vector<std::string> presses;
    CLI::Option* set = nullptr;
    CLI::Option* press = nullptr;
};

void AddChangeOptions(CLI::App* command, ChangeOptions& options) {
    options.set = command->add_option("--set", options.sets,
                                      "Set a control: NAME=VALUE, or NAME=VALUE@FRAME,... to "
                                      "animate it (repeatable)")
                      ->type_name("NAME=VALUE")
                      ->expected(1)
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    options.press = command->add_option("--press", options.presses,
                                        "Press a button, e.g. \"Swap Colors\" (repeatable)")
                        ->type_name("NAME")
                        ->expected(1)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The layer the effect is applied to and the depth of its worlds.
void AddLayerOptions(CLI::App* command, std::string& input, std::string& size,
                     std::string& layerColor, std::string& depth,
                     const std::string& inputHelp = "Layer image (any format OpenImageIO reads)") {
    CLI::Option* file = command->add_option("--input", input, inputHelp)->type_name("FILE");
    command->add_option("--size", size, "Solid layer size")->type_name("WxH")->excludes(file);
    command->add_option("--layer-color", layerColor,
                        "Solid layer colour: R,G,B[,A] 0 to 255, 1.0,0.5,0 as fractions, #rgb, "
                        "#rrggbb or #rrggbbaa")
        ->type_name("COLOR")
        ->excludes(file);
    command->add_option("--depth", depth, "World depth: 8, 16 or 32")->type_name("8|16|32");
}

int Report(ExitCode code, const std::string& message) {
    // Parts of a message come from file names, values and libraries; none
    // may move the cursor or retitle the terminal.
    std::cerr << "tessel: " << vexa::Printable(message) << "\n";
    return int(code);
}

}  // namespace

int main(int argc, char** argv) {
    InstallInterruptCleanup();
    SetNoteOutput(&std::cerr, "tessel");

    // Found before anything else can move the working directory.
    const std::string defaultModule = DefaultModulePath();
    // Named here, so usage lines say `tessel` whatever path started it.
    CLI::App app{"tessel: renders images and sequences with the Vexa Tessel effect", "tessel"};
    app.require_subcommand(1);
    app.set_version_flag("-V,--version", std::string(), "Print tessel's and the module's version");
    app.footer(ProgramHelpFooter());
    const auto moduleOption = [&](CLI::App* command, std::string& target) {
        target = defaultModule;
        command->add_option("--module", target, "The effect module to load")
            ->type_name("PATH")
            ->capture_default_str();
    };

    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand("info", "Show what the module registered");
    moduleOption(infoCommand, info.module);
    infoCommand->add_flag("--json", info.json, "Write JSON");

    ParamsOptions params;
    ChangeOptions paramsChanges;
    CLI::App* paramsCommand =
        app.add_subcommand("params", "List the controls with their ranges, values, state and choices");
    moduleOption(paramsCommand, params.module);
    paramsCommand->add_flag("--json", params.json, "Write JSON");
    paramsCommand->add_option("--settings", params.settings,
                              "Apply a look saved by tessel params --json, before --set and --press")
        ->type_name("FILE.json");
    AddChangeOptions(paramsCommand, paramsChanges);

    RenderOptions render;
    ChangeOptions renderChanges;
    CLI::App* renderCommand = app.add_subcommand("render", "Render the effect to an image file");
    moduleOption(renderCommand, render.module);
    renderCommand->add_option("-o,--output", render.output,
                              "Output image, or - for standard output; with --frames it holds a "
                              "place for the frame number: #, ####, @@@@, %04d or $F4")
        ->type_name("OUT")
        ->required();
    AddLayerOptions(renderCommand, render.input, render.size, render.layerColor, render.depth,
                    "Layer image (any format OpenImageIO reads), a frame pattern as in -o, or - "
                    "for standard input");
    renderCommand->add_option("--part", render.part,
                              "The part of a multi-part input to render: its name, or its index "
                              "from 0 (default: the first); OpenEXR output keeps the others")
        ->type_name("NAME|N");
    renderCommand->add_option("--settings", render.settings,
                              "Apply a look saved by tessel params --json, before --set and --press")
        ->type_name("FILE.json");
    AddChangeOptions(renderCommand, renderChanges);
    renderCommand->add_option("--path", render.path, "Render command: smart or classic")
        ->type_name("smart|classic")
        ->check(CLI::IsMember({"smart", "classic"}))
        ->capture_default_str();
    renderCommand->add_option("--downsample", render.downsample,
                              "Downsample factor, or x,y: NUM/DEN or a decimal (1/2, 0.25)")
        ->type_name("F[,F]");
    renderCommand->add_option("--region", render.region,
                              "Smart request rect in output pixels; the output is the result rect")
        ->type_name("L,T,R,B");
    renderCommand->add_option("--tiles", render.tiles, "Render as N x N requests and assemble them")
        ->type_name("N")
        ->check(NumberFrom(1, 64, true));
    renderCommand->add_option("--threads", render.threads, "Render threads (default: all cores)")
        ->type_name("N")
        ->check(NumberFrom(1, 256, true));
    renderCommand->add_option("--frames", render.frames,
                              "Frames to render: N, A-B, A-BxS (every S-th) or a comma list")
        ->type_name("LIST");
    renderCommand->add_option("--fps", render.fps,
                              "Frames per second: a whole or decimal number, or NUM/DEN")
        ->type_name("F")
        ->capture_default_str();
    renderCommand->footer(RenderHelpFooter());

    renderCommand->add_option("--input-space", render.inputSpace,
                              "The input's colour space, when it does not say or says wrongly")
        ->type_name("NAME");
    renderCommand->add_option("--working-space", render.workingSpace,
                              "Colour space the effect works in; the input is converted to it")
        ->type_name("NAME");
    renderCommand->add_option("--output-space", render.outputSpace,
                              "Colour space the output file is converted to")
        ->type_name("NAME");
    renderCommand->add_option("--format", render.encoding.format,
                              "Image format of -o - (png, tiff, exr, ...)")
        ->type_name("FORMAT");
    renderCommand->add_option("--data-format", render.encoding.dataFormat,
                              "Sample type of the output file")
        ->type_name("uint8|uint10|uint12|uint16|half|float")
        ->check(CLI::IsMember({"uint8", "uint10", "uint12", "uint16", "half", "float"}));
    renderCommand->add_option("--compression", render.encoding.compression,
                              "Compression of the output file (EXR zip, piz, dwaa...; TIFF zip, lzw...)")
        ->type_name("NAME[:LEVEL]");
    renderCommand->add_option("--quality", render.encoding.quality, "JPEG and WebP quality")
        ->type_name("1-100")
        ->check(NumberFrom(1, 100, true));
    renderCommand->add_option("--channels", render.encoding.channels,
                              "Channels of the output file (default: RGBA when there is alpha)")
        ->type_name("rgb|rgba")
        ->check(CLI::IsMember({"rgb", "rgba"}));
    renderCommand->add_flag("--skip-existing", render.skipExisting,
                            "Leave frames whose output file exists as they are");
    bool quiet = false;
    bool verbose = false;
    CLI::Option* quietFlag =
        renderCommand->add_flag("-q,--quiet", quiet, "Print nothing but errors");
    renderCommand
        ->add_flag("-v,--verbose", verbose,
                   "One line per frame on stderr: frame, output, render and write milliseconds")
        ->excludes(quietFlag);

    GalleryOptions gallery;
    CLI::App* galleryCommand =
        app.add_subcommand("gallery", "Render the gallery: a page of pictures, each with its command");
    moduleOption(galleryCommand, gallery.module);
    galleryCommand->add_option("-o,--output", gallery.folder, "Folder for the images and index.html")
        ->type_name("DIR")
        ->required();

    ServeOptions serve;
    CLI::App* serveCommand =
        app.add_subcommand("serve", "Put the effect's controls and live picture on a local web page");
    moduleOption(serveCommand, serve.module);
    serveCommand->add_option("--port", serve.port, "Port to listen on; 0 picks a free one")
        ->type_name("N")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    serveCommand->add_option("--host", serve.host, "Address to listen on")
        ->type_name("ADDR")
        ->capture_default_str();
    AddLayerOptions(serveCommand, serve.layer.input, serve.layer.size, serve.layer.layerColor,
                    serve.depth);
    serveCommand->add_option("--folder", serve.folder,
                             "Folder the page may read layers from and save into")
        ->type_name("DIR")
        ->capture_default_str();

    std::string helpTopic;
    CLI::App* helpCommand = app.add_subcommand("help", "Show the help of tessel or of a command");
    helpCommand->add_option("command", helpTopic, "The command to explain")->type_name("COMMAND");

    const std::vector<std::string> args(argv + 1, argv + argc);
    // A bare `tessel` is someone finding out what it does, as with oiiotool.
    if (args.empty()) {
        std::cout << app.help();
        return 0;
    }
    if (const std::string unknown = UnknownCommandMessage(app, args); !unknown.empty()) {
        return Report(ExitCode::kUsage, unknown + " (see tessel --help)");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion&) {
        try {
            RunVersion(TESSEL_VERSION, defaultModule, std::cout);
            return 0;
        } catch (const CliError& e) {
            return Report(e.code(), e.what());
        }
    } catch (const CLI::ExtrasError& e) {
        const std::string leftover = LeftoverMessage(app, args);
        return Report(ExitCode::kUsage, leftover.empty() ? e.what() : leftover);
    } catch (const CLI::ParseError& e) {
        return Report(ExitCode::kUsage, std::string(e.what()) + " (see " + HelpCommand(app) + ")");
    }

    try {
        if (helpCommand->parsed()) {
            if (helpTopic.empty()) {
                // app.help() would explain `help` itself, the command parsed.
                std::cout << app.get_formatter()->make_help(&app, app.get_name(),
                                                            CLI::AppFormatMode::Normal);
            } else {
                const std::vector<std::string> topic{helpTopic};
                if (const std::string unknown = UnknownCommandMessage(app, topic); !unknown.empty()) {
                    return Report(ExitCode::kUsage, unknown);
                }
                std::cout << app.get_subcommand(helpTopic)->help(app.get_name());
            }
        } else if (infoCommand->parsed()) {
            RunInfo(info, std::cout);
        } else if (paramsCommand->parsed()) {
            params.changes = ChangesInOrder(*paramsCommand, paramsChanges.set, paramsChanges.press);
            RunParams(params, std::cout);
        } else if (renderCommand->parsed()) {
            render.changes = ChangesInOrder(*renderCommand, renderChanges.set, renderChanges.press);
            // Named `tessel`, as in the usage lines, whatever path started it.
            std::vector<std::string> typed{"tessel"};
            typed.insert(typed.end(), args.begin(), args.end());
            render.commandLine = CommandLineText(typed);
            render.verbosity = quiet     ? Verbosity::kQuiet
                               : verbose ? Verbosity::kVerbose
                                         : Verbosity::kNormal;
            RunRender(render);
        } else if (galleryCommand->parsed()) {
            RunGallery(gallery, std::cout);
        } else if (serveCommand->parsed()) {
            // The page shows which controls the settings hide or disable;
            // the server's log would only repeat it at every change.
            SetNoteOutput(nullptr, "tessel");
            RunServe(serve, std::cout);
        }
    } catch (const CliError& e) {
        return Report(e.code(), e.what());
    } catch (const vexa::host::HostError& e) {
        return Report(ExitCode::kModule, e.what());
    } catch (const std::bad_alloc&) {
        return Report(ExitCode::kTooLarge, "out of memory");
    } catch (const std::exception& e) {
        return Report(ExitCode::kRender, std::string("unexpected failure: ") + e.what());
    }
    std::cout.flush();
    if (!std::cout) return Report(ExitCode::kOutput, "cannot write to standard output");
    return 0;
}
