// The one kind of failure tessel reports: a message for stderr and the exit
// code that tells scripts what went wrong.
#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace vexa::cli
