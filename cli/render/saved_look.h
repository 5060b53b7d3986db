// Saved looks: what `tessel params --json` writes, read back by --settings,
// so that a look set up once renders the same from a file as from the
// command line.
//
// The file is the listing's JSON object. Its "changes" are the --set and
// --press options that made the look, in order, each in the one form of a
// change (control_json.h); they are what --settings applies. Its "controls" are
// the listing of the state that follows; --settings checks that the changes
// still give each listed value, so a look edited by hand in the wrong place,
// or made with a module whose defaults have since changed, is refused
// rather than rendered differently.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "effect_session.h"

namespace vexa::cli {

struct SavedLook {
    std::vector<ControlChange> changes;
    // (control name, value as text) for each listed control with a value.
    std::vector<std::pair<std::string, std::string>> values;
};

// Reads a saved look. Throws CliError: ExitCode::kUsage for a file far too
// large or deeply nested to be one (refused before it is parsed),
// ExitCode::kInput when the file cannot be read or is not such an object.
SavedLook ReadSavedLook(const std::string& path);

// Applies the look's changes at frame 0 to the module as `tessel params`
// lists it (its own session, on the listing's layer, since point defaults
// follow the layer) and checks every listed value. Throws CliError (kUsage
// for a change no control takes, as --set would; kInput naming the first
// value that differs).
void CheckSavedLook(const std::string& module, const SavedLook& look, const std::string& path);

}  // namespace vexa::cli
