// `tessel info` and `tessel params` on the command line.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "listings.h"

namespace vexa::cli {

Command AddInfoCommand(CLI::App& app, const std::string& defaultModule) {
    const auto options = std::make_shared<InfoOptions>();
    CLI::App* command = app.add_subcommand("info", "Show what the module registered");
    AddModuleOption(command, options->module, defaultModule);
    command->add_flag("--json", options->json, "Write JSON");
    // The callback holds the shared pointer by value: CLI11 fills the options during parsing,
    // after this function has returned, and they must still exist when the command runs.
    return Command{command, [options] { RunInfo(*options, std::cout); }};
}

Command AddParamsCommand(CLI::App& app, const std::string& defaultModule) {
    struct Line {
        ParamsOptions options;
        ChangeOptions changes;
    };
    // The parser keeps references to these fields, so they live on the heap and the callback below
    // shares their ownership.
    const auto line = std::make_shared<Line>();
    CLI::App* command = app.add_subcommand(
        "params", "List the controls with their ranges, values, state and choices");
    AddModuleOption(command, line->options.module, defaultModule);
    command->add_flag("--json", line->options.json, "Write JSON");
    command
        ->add_option("--settings", line->options.settings,
                     "Apply a look saved by tessel params --json, before --set and --press")
        ->type_name("FILE.json");
    line->changes.AddTo(command);
    return Command{command, [line, command] {
                       // Runs only once parsing is over, because InOrder takes the parsed command
                       // to put the changes in order; options.changes stays empty until then.
                       line->options.changes = line->changes.InOrder(*command);
                       RunParams(line->options, std::cout);
                   }};
}

}  // namespace vexa::cli
