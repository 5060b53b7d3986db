// `tessel info` and `tessel params`: what the module registered, as text
// for people or JSON for scripts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command_options.h"
#include "effect_session.h"

namespace vexa::cli {

struct InfoOptions {
    std::string module;
    bool json = false;
};

struct ParamsOptions {
    std::string module;
    bool json = false;
    std::string settings;  // --settings FILE.json, applied before `changes`
    std::vector<ControlChange> changes;
};

// Names of the set bits of the module's flag words
// ("PF_OutFlag2_SUPPORTS_SMART_RENDER", "bit 30" for bits without a name
// here); the controls' own are in control_json.h.
std::vector<std::string> OutFlagNames(A_long flags);
std::vector<std::string> OutFlag2Names(A_long flags);

void RunInfo(const InfoOptions& options, std::ostream& out);

// `tessel --version`: the command's version (`commandVersion`), then the
// module's name and version as it registered them, with its path.
void RunVersion(const std::string& commandVersion, const std::string& module, std::ostream& out);
void RunParams(const ParamsOptions& options, std::ostream& out);

// Add `tessel info` and `tessel params` to the program.
Command AddInfoCommand(CLI::App& app, const std::string& defaultModule);
Command AddParamsCommand(CLI::App& app, const std::string& defaultModule);

}  // namespace vexa::cli
