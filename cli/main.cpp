// tessel: renders images and sequences with the Vexa Tessel effect through
// the stand-in host. This file only lists the commands, reads the command
// line and reports; each command's folder adds it with its options.
#include <CLI/CLI.hpp>

#include <iostream>
#include <new>
#include <optional>

#include "cli_error.h"
#include "command_line.h"
#include "command_options.h"
#include "gallery.h"
#include "host_error.h"
#include "interrupt_cleanup.h"
#include "listings.h"
#include "notes.h"
#include "program_location.h"
#include "render_command.h"
#include "serve_command.h"
#include "text.h"

namespace {

using namespace vexa::cli;

int Report(ExitCode code, const std::string& message) {
    // Parts of a message come from file names, values and libraries; none
    // may move the cursor or retitle the terminal.
    std::cerr << "tessel: " << vexa::Printable(message) << "\n";
    return int(code);
}

// Parses the command line; the exit code when that is all there is to do
// (help, the version, a mistake), none when a command is to run.
std::optional<int> Parse(CLI::App& app, int argc, char** argv, const std::string& defaultModule) {
    const std::vector<std::string> args(argv + 1, argv + argc);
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
    return std::nullopt;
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
    const Command commands[] = {
        AddInfoCommand(app, defaultModule),   AddParamsCommand(app, defaultModule),
        AddRenderCommand(app, defaultModule), AddGalleryCommand(app, defaultModule),
        AddServeCommand(app, defaultModule),  AddHelpCommand(app),
    };
    // A bare `tessel` is someone finding out what it does, as with oiiotool.
    if (argc < 2) {
        std::cout << app.help();
        return 0;
    }
    if (const std::optional<int> code = Parse(app, argc, argv, defaultModule)) return *code;
    KeepArguments(std::vector<std::string>(argv + 1, argv + argc));

    try {
        for (const Command& command : commands) {
            if (command.app->parsed()) command.run();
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
