// What `tessel`'s command line says besides its commands' options: the help
// command, and the "did you mean" for a mistyped command or option.
#pragma once

#include <string>
#include <vector>

#include "command_options.h"

namespace vexa::cli {

// `tessel help [COMMAND]`: the help of tessel or of a command.
Command AddHelpCommand(CLI::App& app);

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
