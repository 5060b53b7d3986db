// tessel: renders images and sequences with the Vexa Tessel effect through
// the stand-in host. This file only reads the command line and reports;
// the work is in the tessel_cli library.
#include <CLI/CLI.hpp>

#include <iostream>
#include <new>

#include "cli_error.h"
#include "host_error.h"
#include "gallery.h"
#include "interrupt_cleanup.h"
#include "listings.h"
#include "program_location.h"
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
                     std::string& layerColor, std::string& depth) {
    CLI::Option* file =
        command->add_option("--input", input, "Layer image (any format OpenImageIO reads)")
            ->type_name("FILE");
    command->add_option("--size", size, "Solid layer size")->type_name("WxH")->excludes(file);
    command->add_option("--layer-color", layerColor, "Solid layer colour, 0 to 1")
        ->type_name("R,G,B,A")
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

    // Found before anything else can move the working directory.
    const std::string defaultModule = DefaultModulePath();
    CLI::App app{"tessel: renders images and sequences with the Vexa Tessel effect"};
    app.require_subcommand(1);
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
        app.add_subcommand("params", "List the controls with their ranges, values and state");
    moduleOption(paramsCommand, params.module);
    paramsCommand->add_flag("--json", params.json, "Write JSON");
    AddChangeOptions(paramsCommand, paramsChanges);

    RenderOptions render;
    ChangeOptions renderChanges;
    CLI::App* renderCommand = app.add_subcommand("render", "Render the effect to an image file");
    moduleOption(renderCommand, render.module);
    renderCommand->add_option("-o,--output", render.output,
                              "Output image; with --frames it holds a run of '#'")
        ->type_name("OUT")
        ->required();
    AddLayerOptions(renderCommand, render.input, render.size, render.layerColor, render.depth);
    AddChangeOptions(renderCommand, renderChanges);
    renderCommand->add_option("--path", render.path, "Render command: smart or classic")
        ->type_name("smart|classic")
        ->check(CLI::IsMember({"smart", "classic"}))
        ->capture_default_str();
    renderCommand->add_option("--downsample", render.downsample, "Downsample factor(s)")
        ->type_name("NUM/DEN[,NUM/DEN]");
    renderCommand->add_option("--region", render.region,
                              "Smart request rect in output pixels; the output is the result rect")
        ->type_name("L,T,R,B");
    renderCommand->add_option("--tiles", render.tiles, "Render as N x N requests and assemble them")
        ->type_name("N")
        ->check(CLI::Range(1, 64));
    renderCommand->add_option("--threads", render.threads, "Render threads (default: all cores)")
        ->type_name("N")
        ->check(CLI::Range(1, 256));
    renderCommand->add_option("--frames", render.frames, "Render frames A to B")->type_name("A-B");
    renderCommand->add_option("--fps", render.fps,
                              "Frames per second: a whole or decimal number, or NUM/DEN")
        ->type_name("F")
        ->capture_default_str();

    GalleryOptions gallery;
    CLI::App* galleryCommand =
        app.add_subcommand("gallery", "Render the gallery of geometries and blend modes");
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Report(ExitCode::kUsage, std::string(e.what()) + " (see tessel --help)");
    }

    try {
        if (infoCommand->parsed()) {
            RunInfo(info, std::cout);
        } else if (paramsCommand->parsed()) {
            params.changes = ChangesInOrder(*paramsCommand, paramsChanges.set, paramsChanges.press);
            RunParams(params, std::cout);
        } else if (renderCommand->parsed()) {
            render.changes = ChangesInOrder(*renderCommand, renderChanges.set, renderChanges.press);
            RunRender(render);
        } else if (galleryCommand->parsed()) {
            RunGallery(gallery, std::cout);
        } else if (serveCommand->parsed()) {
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
