// The one kind of failure tessel and tessel-raw report: a message for stderr
// and the exit code that tells scripts what went wrong.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "control_values.h"

namespace vexa::cli {

// Exit codes are part of the command's interface: scripts test them, so each
// has a fixed number.
enum class ExitCode : int {
    kOk = 0,
    kUsage = 2,          // bad option, unknown control, bad value
    kInput = 3,          // input file unreadable
    kOutput = 4,         // output cannot be written
    kModule = 5,         // module fails to load or register
    kRender = 6,         // the module answered a render with an error code
    kTooLarge = 7,       // a size refused before any memory is taken
    kInterrupted = 130,  // stopped by a signal
};

class CliError : public std::runtime_error {
public:
    CliError(ExitCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

// host::ParseControlValue for the commands: a value the host refuses is the
// user's mistake, reported with the host's message and ExitCode::kUsage.
inline void ParseControlValue(std::string_view text, PF_ParamDef& def) {
    try {
        host::ParseControlValue(text, def);
    } catch (const host::ControlValueError& e) {
        throw CliError(ExitCode::kUsage, e.what());
    }
}

}  // namespace vexa::cli
