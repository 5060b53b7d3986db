// What tessel's commands share on the command line: the record by which a
// command folder adds itself to the program, and the options and checks
// several commands take (--module, --set and --press, the layer options,
// number ranges, the exit codes' help).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "effect_session.h"

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

namespace vexa::cli {

// A command as its folder adds it to the program (Add...Command): its
// subcommand with the options, and what it does once they have parsed.
struct Command {
    CLI::App* app = nullptr;
    std::function<void()> run;
};

// --module PATH, `defaultModule` unless given.
void AddModuleOption(CLI::App* command, std::string& module, const std::string& defaultModule);

// --set and --press, repeatable, kept in the order given.
class ChangeOptions {
public:
    void AddTo(CLI::App* command);
    // The changes of a parsed command, in command-line order. Throws
    // CliError for a --set without NAME=VALUE.
    std::vector<ControlChange> InOrder(const CLI::App& command) const;

private:
    std::vector<std::string> sets_;
    std::vector<std::string> presses_;
    CLI::Option* set_ = nullptr;
    CLI::Option* press_ = nullptr;
};

// The layer the effect is applied to and the depth of its worlds: --input,
// --size, --layer-color and --depth.
void AddLayerOptions(CLI::App* command, std::string& input, std::string& size,
                     std::string& layerColor, std::string& depth,
                     const std::string& inputHelp = "Layer image (any format OpenImageIO reads)");

// A number from `low` to `high` (a whole one when `whole`); the message of
// a refusal gives the bounds as they would be typed: "must be a number from
// 0.001 to 1000".
CLI::Validator NumberFrom(double low, double high, bool whole);

// After `tessel --help`'s commands: the commands' own help, the exit codes
// and where the full reference is (the installed copy, for an installed
// tessel).
std::string ProgramHelpFooter();

// The arguments the program was started with, after its name, kept by main
// before a command runs: the files it writes record the command line.
void KeepArguments(std::vector<std::string> args);
const std::vector<std::string>& KeptArguments();

}  // namespace vexa::cli
