// `tessel gallery` on the command line.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "gallery.h"

namespace vexa::cli {

// Binds the subcommand's flags to one options object and returns the subcommand with the action
// that later runs the gallery on it.
Command AddGalleryCommand(CLI::App& app, const std::string& defaultModule) {
    // Shared because CLI11 writes into these fields at parse time, after this function has
    // returned; the lambda's copy keeps them alive.
    const auto options = std::make_shared<GalleryOptions>();
    CLI::App* command = app.add_subcommand(
        "gallery", "Render the gallery: a page of pictures, each with its command");
    AddModuleOption(command, options->module, defaultModule);
    command->add_option("-o,--output", options->folder, "Folder for the images and index.html")
        ->type_name("DIR")
        ->required();
    return Command{command, [options] { RunGallery(*options, std::cout); }};
}

}  // namespace vexa::cli
