// One loaded and started effect, with the user's --set and --press changes
// resolved against the controls it registered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "keyframes.h"
#include "user_actions.h"

namespace vexa::cli {

// One --set NAME=VALUE or --press NAME, in command-line order.
struct ControlChange {
    bool press = false;
    std::string name;
    std::string value;  // empty for a press
};

// Reads "NAME=VALUE" (the name may hold anything but '='); throws CliError.
ControlChange ParseSetOption(const std::string& text);

class EffectSession {
public:
    // Loads the module, checks its registration and sends the start-up
    // commands. Throws CliError with ExitCode::kModule on any failure; an
    // empty path (no --module, and no default found) is one.
    EffectSession(const std::string& modulePath, const host::HostOptions& options);

    host::Host& host() { return *host_; }

    // Resolves every name and parses every value now, so that a mistake is
    // reported before any rendering. Throws CliError with ExitCode::kUsage.
    void Prepare(const std::vector<ControlChange>& changes);
    bool animated() const;

    // Puts every control back to its value after start-up, then applies the
    // changes in order with animated values taken at `frame`. Each change
    // sends what a host sends when a person makes it: user-changed-parameter
    // for presses and supervised controls, then update-parameters-UI.
    void ApplyAt(double frame);
    // The prepared changes alone, on top of the values the controls hold now.
    // Either way, a value the settings then hide or disable is noted (see
    // notes.h).
    void ApplyChanges(double frame);

    // Position of the control called `name` (exact, else a unique
    // case-insensitive match); throws CliError listing the controls.
    int FindControl(const std::string& name) const;

private:
    struct Step {
        bool press = false;
        int position = 0;
        PF_ParamDef value{};
        std::optional<KeyTrack> track;
    };

    void CheckAction(const host::UserActionResult& result, const std::string& what);
    void NoteUnusedValues() const;

    std::unique_ptr<host::Host> host_;
    std::vector<host::ParamEntry> startValues_;
    std::vector<Step> steps_;
};

}  // namespace vexa::cli
