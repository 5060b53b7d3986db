// Where the running program lives, and the module it loads when none is
// named. Both commands look for the module beside themselves, then where the
// install step puts it; never in the working directory, where anyone who can
// write a file could plant a library whose constructor would then run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vexa::cli {

// The folder of the running executable, symbolic links resolved; none when
// the system will not say. Found on the first call, so call it at start,
// before anything changes the working directory.
std::optional<std::filesystem::path> ProgramFolder();

// The module beside the program (the build tree), else the one the install
// step put in ../lib/vexa-tessel; beside the program when neither exists, so
// the error names the usual place. Empty when ProgramFolder() is unknown.
std::string DefaultModulePath();

}  // namespace vexa::cli
