// The one kind of failure tessel and tessel-raw report: a message for stderr
// and the exit code that tells scripts what went wrong.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "control_values.h"
#include "notes.h"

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

// What each code means, for the commands' help.
struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};
inline constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {ExitCode::kOk, "success"},
    {ExitCode::kUsage, "bad usage: an unknown command, option or control, a bad value"},
    {ExitCode::kInput, "the input file cannot be read, or is not a regular file"},
    {ExitCode::kOutput, "the output cannot be written"},
    {ExitCode::kModule, "the module is not a regular file, or fails to load, register or start"},
    {ExitCode::kRender, "the effect answered with an error code"},
    {ExitCode::kTooLarge, "too large: a size refused before any pixels, or memory ran out"},
    {ExitCode::kInterrupted, "stopped by Ctrl-C (another signal: 128 + its number)"},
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
// user's mistake, reported with the host's message and ExitCode::kUsage; what
// it accepts but cannot keep becomes a note.
inline void ParseControlValue(std::string_view text, PF_ParamDef& def) {
    try {
        const std::string note = host::ParseControlValue(text, def);
        if (!note.empty()) Note(note);
    } catch (const host::ControlValueError& e) {
        throw CliError(ExitCode::kUsage, e.what());
    }
}

}  // namespace vexa::cli
