/*
 * Turns a module path and a list of control changes into a running effect with those changes
 * applied. The constructor loads, checks and starts the module, then takes a snapshot of its
 * controls. Prepare resolves names and value texts into steps, and ApplyAt restores the snapshot
 * and replays the steps for one frame through ApplyChanges. Prepare has to come before either of
 * these, since both work from the stored steps.
 */
#include "effect_session.h"

#include <cerrno>

#include "cli_error.h"
#include "control_values.h"
#include "error_codes.h"
#include "notes.h"
#include "regular_file.h"
#include "text.h"
#include "user_actions.h"

namespace vexa::cli {

ControlChange ParseSetOption(const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw CliError(ExitCode::kUsage, "bad --set " + Quoted(text) +
                                             ": expected NAME=VALUE, e.g. \"Cell Size=40\"");
    }
    // The first '=' splits the text, so the value may hold more of them. Just the name is trimmed:
    // "Cell Size = 40" gives "Cell Size" and " 40".
    ControlChange change;
    change.name = std::string(Trim(std::string_view(text).substr(0, equals)));
    change.value = text.substr(equals + 1);
    return change;
}

EffectSession::EffectSession(const std::string& modulePath, const host::HostOptions& options)
    : host_(std::make_unique<host::Host>(options)) {
    // Does not return: each check below can rely on the ones before it having passed.
    const auto fail = [&](const std::string& why) {
        throw CliError(ExitCode::kModule, "module " + Quoted(modulePath) + " " + why);
    };
    if (modulePath.empty()) {
        throw CliError(ExitCode::kModule,
                       "no module given, and the folder this program runs from cannot be found "
                       "to look for one beside it; name the module with --module PATH");
    }
    // Only a regular file: loading a pipe or a device would wait forever.
    const FileCheck found = CheckRegularFile(modulePath);
    if (found.error == ENOENT) fail("does not exist");
    if (!found.regular) fail(found.error != 0 ? found.Why() : "is not a regular file");
    try {
        host_->Load(modulePath);
    } catch (const host::HostError& e) {
        fail(std::string("failed to load: ") + e.what());
    }
    // The count is tested before the result, because a result means something only when the
    // callback was called exactly once.
    if (host_->registration().calls != 1) {
        fail("failed to register: it called the registration callback " +
             std::to_string(host_->registration().calls) + " times instead of once");
    }
    if (host_->registration_result() != PF_Err_NONE) {
        fail("failed to register: error " + DescribeErrorCode(host_->registration_result()));
    }
    try {
        host_->Start();
    } catch (const host::HostError& e) {
        fail(std::string("failed to start: ") + e.what());
    }
    // Taken after start-up and before any change, so this is the state ApplyAt goes back to for
    // each frame.
    startValues_ = host_->params().Entries();
}

int EffectSession::FindControl(const std::string& name) const {
    try {
        return host::FindControl(host_->params(), name);
    } catch (const host::HostError& e) {
        throw CliError(ExitCode::kUsage, e.what());
    }
}

void EffectSession::Prepare(const std::vector<ControlChange>& changes) {
    // Replaces the steps of an earlier call. If a change is refused, the steps before it stay in
    // the list, so a caller that catches the error should prepare again.
    steps_.clear();
    for (const auto& change : changes) {
        Step step;
        step.press = change.press;
        // The position is kept so that applying a frame needs no lookup by name. Two changes to
        // one control stay two steps: after 40 and then 60, both are sent in that order.
        step.position = FindControl(change.name);
        const host::ParamEntry entry = host_->params().At(step.position);
        if (change.press) {
            if (entry.def.param_type != PF_Param_BUTTON) {
                throw CliError(ExitCode::kUsage,
                               "cannot press " + Quoted(entry.name()) + ": it is a " +
                                   host::ParamTypeName(entry.def.param_type) + ", not a button");
            }
        } else if (IsKeyList(change.value)) {
            step.track = ParseKeyList(change.value, entry.def);
        } else {
            // The control's definition is copied first because the parser works on a full
            // definition and writes the value into it.
            step.value = entry.def;
            ParseControlValue(change.value, step.value);
        }
        steps_.push_back(step);
    }
}

bool EffectSession::animated() const {
    for (const auto& step : steps_) {
        if (step.track) return true;
    }
    return false;
}

// A failed action counts as the effect's error, hence kRender and not kUsage, and the exception
// ends the replay at that step.
void EffectSession::CheckAction(const host::UserActionResult& result, const std::string& what) {
    if (result.first_error() != PF_Err_NONE) {
        throw CliError(ExitCode::kRender, "the effect answered " + what + " with error " +
                                              DescribeErrorCode(result.first_error()));
    }
}

void EffectSession::ApplyAt(double frame) {
    host::ParamStore& store = host_->params();
    // Steps run on top of the start values, not of the previous frame's result. Flags and
    // visibility are restored too, since the effect may change them in answer to an action. With
    // no steps there is nothing to undo.
    if (!steps_.empty()) {
        for (const auto& entry : startValues_) {
            if (entry.position == 0) continue;  // the host's input layer
            store.SetValue(entry.position, entry.def.u);
            store.SetUIFlags(entry.position, entry.def.ui_flags);
            store.SetHidden(entry.position, entry.hidden);
        }
    }
    ApplyChanges(frame);
}

void EffectSession::ApplyChanges(double frame) {
    host::ParamStore& store = host_->params();
    for (const auto& step : steps_) {
        const std::string name = store.At(step.position).name();
        if (step.press) {
            CheckAction(host::SendUserChangedParam(*host_, step.position),
                        "the press of " + Quoted(name));
        } else {
            // A key list is evaluated for this frame; a single value is the same at every frame.
            const PF_ParamDef value = step.track ? step.track->At(frame) : step.value;
            // Stored before the effect is told, so that it finds the new value when it handles the
            // change.
            store.SetValue(step.position, value.u);
            CheckAction(host::ValueChanged(*host_, step.position), "the change of " + Quoted(name));
        }
    }
    // Done after the last step, because a later change can show or hide a control set earlier.
    NoteUnusedValues();
}

void EffectSession::NoteUnusedValues() const {
    // A value set for a control the other settings hide or disable ("Color 3"
    // with Square) is kept, as a host keeps it, but shows nowhere.
    for (const auto& step : steps_) {
        // A press carries no value that could go unused.
        if (step.press) continue;
        const host::ParamEntry entry = host_->params().At(step.position);
        if (!entry.hidden && entry.enabled()) continue;
        // The text does not name the frame, so Note drops the repeats when many frames are
        // applied.
        Note(Quoted(entry.name()) + " is " + (entry.hidden ? "hidden" : "disabled") +
             " with the other settings given; its value is kept but not used");
    }
}

}  // namespace vexa::cli
