// `tessel serve`: the effect's controls on a local web page, with its
// picture rendered live through the stand-in host.
#pragma once

#include <ostream>
#include <string>

#include "render_command.h"

namespace vexa::cli {

struct ServeOptions {
    std::string module;
    LayerOptions layer;              // --input FILE, or --size WxH and --layer-color C
    std::string depth;               // --depth 8|16|32
    std::string folder = ".";        // --folder DIR: layers come from and saves go here
    std::string host = "127.0.0.1";  // --host ADDR
    int port = 8000;                 // --port N; 0 picks a free one
};

// Serves until SIGINT, SIGTERM or SIGHUP, then returns once the requests in
// progress are answered. Prints the page's address to `out` first. Throws
// CliError when the module, the layer or the address cannot be had.
void RunServe(const ServeOptions& options, std::ostream& out);

// Adds `tessel serve` to the program.
Command AddServeCommand(CLI::App& app, const std::string& defaultModule);

}  // namespace vexa::cli
