// What `tessel`'s command line says besides its options: the help text's
// closing notes, range checks that print readable bounds, and the "did you
// mean" for a mistyped command or option.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace vexa::cli {

// A number from `low` to `high` (a whole one when `whole`); the message of
// a refusal gives the bounds as they would be typed: "must be a number from
// 0.001 to 1000".
CLI::Validator NumberFrom(double low, double high, bool whole);

// After `tessel render --help`'s options: examples, the value of each
// control type, where the controls are listed, and the exit codes.
std::string RenderHelpFooter();

// After `tessel --help`'s commands: the commands' own help and the exit codes.
std::string ProgramHelpFooter();

// The message for a first word that is no command of `app` ("rendr"), or
// empty when `args` (the arguments after the program) start with a command
// or with an option.
std::string UnknownCommandMessage(const CLI::App& app, const std::vector<std::string>& args);

// "tessel render --help": the help of the command the user named.
std::string HelpCommand(const CLI::App& app);

// The message for what a parse left over: the first thing that looks like
// an option, with the nearest options of the command it was given to, else
// the first stray argument.
std::string LeftoverMessage(const CLI::App& app, const std::vector<std::string>& args);

}  // namespace vexa::cli
