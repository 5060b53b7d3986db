#include "serve_command.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <memory>

#include "notes.h"
#include "preview_server.h"
#include "preview_session.h"
#include "stop_signals.h"

namespace vexa::cli {
namespace {

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

void RunServe(const ServeOptions& options, std::ostream& out) {
    // A tab that closes or drops a stale picture hangs up on its answer. The
    // server looks before each write whether the peer is still there, but a
    // hang-up between the look and the write raises SIGPIPE, which must fail
    // the write, not end tessel.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any thread starts, so that every thread leaves the stop signals
    // to the watcher.
    serve::StopSignals signals;

    serve::PreviewSession session(
        serve::PreviewSetup{options.module, options.layer, options.depth, options.folder});
    serve::PreviewServer server(session, options.host);
    server.Bind(options.port);

    out << "tessel serve: " << server.Url() << "\n";
    if (IsLoopback(options.host)) {
        out << "  listening on " << options.host
            << " only: pages from this machine alone (--host to change)\n";
    } else {
        out << "  listening on " << options.host
            << ": anyone who can reach this address can change the controls and save into "
            << session.folder().given() << "\n";
    }
    out << "  layers from and saves into " << session.folder().given() << "\n"
        << "  Ctrl-C stops\n";
    out.flush();

    signals.OnStop([&server] { server.Stop(); });
    server.Run();
    std::cerr << "tessel serve: stopped\n";
}

Command AddServeCommand(CLI::App& app, const std::string& defaultModule) {
    const auto options = std::make_shared<ServeOptions>();
    CLI::App* command = app.add_subcommand(
        "serve", "Put the effect's controls and live picture on a local web page");
    AddModuleOption(command, options->module, defaultModule);
    command->add_option("--port", options->port, "Port to listen on; 0 picks a free one")
        ->type_name("N")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    command->add_option("--host", options->host, "Address to listen on")
        ->type_name("ADDR")
        ->capture_default_str();
    AddLayerOptions(command, options->layer.input, options->layer.size, options->layer.layerColor,
                    options->depth);
    command
        ->add_option("--folder", options->folder,
                     "Folder the page may read layers from and save into")
        ->type_name("DIR")
        ->capture_default_str();
    return Command{command, [options] {
                       // The page shows which controls the settings hide or
                       // disable; the server's log would only repeat it at
                       // every change.
                       SetNoteOutput(nullptr, "tessel");
                       RunServe(*options, std::cout);
                   }};
}

}  // namespace vexa::cli
