/*
 * Turns one act on a control into the commands it calls for and gathers each command's error and
 * report in a UserActionResult. A control given by name is first resolved to a position, and
 * SetControl writes the value to the store before handing over to ValueChanged. Both ways of
 * sending user-changed-parameter meet in RunUserChanged, which lets the effect work on a copy and
 * writes marked values back only on success. The UI update goes last, once those values are in the
 * store.
 */
#include "user_actions.h"

#include <algorithm>

#include "control_values.h"
#include "host.h"
#include "text.h"

namespace vexa::host {
namespace {

void Record(UserActionResult& result, PF_Cmd cmd, const CommandResult& sent) {
    result.commands.push_back(SentCommand{cmd, sent.err, sent.report});
}

// Accepts 0 up to size - 1, so the layer at position 0 passes. It has to run before ValueChanged
// looks the position up and before the position is sent to the effect.
void CheckPosition(Host& host, int position) {
    if (position < 0 || position >= host.params().size()) {
        throw HostError("no parameter at position " + std::to_string(position));
    }
}

// User-changed-parameter on a copy of the store's values. The copy's change
// flags start clear (Snapshot zeroes them), so a mark can only come from the
// effect.
void RunUserChanged(Host& host, int position, UserActionResult& result) {
    std::vector<PF_ParamDef> snapshot = host.params().Snapshot();
    // The effect gets an array with one pointer per parameter, closed by a null. The pointers aim
    // into snapshot, so that vector must not be resized while the command runs.
    std::vector<PF_ParamDef*> pointers;
    pointers.reserve(snapshot.size() + 1);
    for (auto& def : snapshot) pointers.push_back(&def);
    pointers.push_back(nullptr);

    PF_UserChangedParamExtra extra{position};
    CommandRequest request;
    request.cmd = PF_Cmd_USER_CHANGED_PARAM;
    request.params = pointers.data();
    request.extra = &extra;
    const CommandResult sent = host.Send(request);
    Record(result, PF_Cmd_USER_CHANGED_PARAM, sent);
    // A failed command hands nothing back: taking half its changes could
    // leave the controls in a state the effect never meant.
    if (sent.err != PF_Err_NONE) return;
    // The smaller count bounds the loop, so neither side is indexed past its end if the two sizes
    // differ after the command.
    const int count = std::min(static_cast<int>(snapshot.size()), host.params().size());
    // Position 0 is the layer, which the host supplies; the effect cannot set it.
    for (int i = 1; i < count; ++i) {
        if (snapshot[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) {
            // Only the value union goes back to the store; anything else the effect altered in its
            // copy of the definition is dropped.
            host.params().SetValue(i, snapshot[i].u);
            result.taken.push_back(i);
        }
    }
}

void UpdateUIIfAsked(Host& host, UserActionResult& result) {
    if ((host.out_flags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI) == 0) return;
    Record(result, PF_Cmd_UPDATE_PARAMS_UI, host.UpdateParamsUI());
}

const char* CommandLabel(PF_Cmd cmd) {
    switch (cmd) {
        case PF_Cmd_USER_CHANGED_PARAM:
            return "user changed parameter";
        case PF_Cmd_UPDATE_PARAMS_UI:
            return "update parameters UI";
        default:
            return "command";
    }
}

}  // namespace

// An action that sent no command is ok, as there is nothing to reject; that happens for an
// unsupervised control when the effect does not ask for UI updates.
bool UserActionResult::ok() const {
    for (const auto& command : commands) {
        if (command.err != PF_Err_NONE || !command.report.clean()) return false;
    }
    return true;
}

PF_Err UserActionResult::first_error() const {
    for (const auto& command : commands) {
        if (command.err != PF_Err_NONE) return command.err;
    }
    return PF_Err_NONE;
}

// One command can add two entries, its error and its report. The report's text goes in as it
// stands, with no newline added here.
std::string UserActionResult::Describe() const {
    std::string text;
    for (const auto& command : commands) {
        if (command.err != PF_Err_NONE) {
            text += std::string(CommandLabel(command.cmd)) + " failed with error " +
                    std::to_string(command.err) + "\n";
        }
        if (!command.report.clean()) {
            text += std::string(CommandLabel(command.cmd)) + ": " + command.report.ToString();
        }
    }
    return text;
}

UserActionResult ValueChanged(Host& host, int position) {
    CheckPosition(host, position);
    UserActionResult result;
    result.position = position;
    if (host.params().At(position).def.flags & PF_ParamFlag_SUPERVISE) {
        RunUserChanged(host, position, result);
    }
    UpdateUIIfAsked(host, result);
    return result;
}

UserActionResult SetControl(Host& host, const std::string& name, const std::string& text) {
    const int position = FindControl(host.params(), name);
    host.params().Update(position, [&](PF_ParamDef& def) { ParseControlValue(text, def); });
    return ValueChanged(host, position);
}

UserActionResult Press(Host& host, const std::string& name) {
    const int position = FindControl(host.params(), name);
    const ParamEntry entry = host.params().At(position);
    if (entry.def.param_type != PF_Param_BUTTON) {
        throw HostError(Quoted(entry.name()) + " is a " + ParamTypeName(entry.def.param_type) +
                        ", not a button; it is set, not pressed");
    }
    // A press changes no stored value, so ValueChanged is not used; the command is sent even for a
    // button without the supervise flag.
    return SendUserChangedParam(host, position);
}

UserActionResult SendUserChangedParam(Host& host, int position) {
    CheckPosition(host, position);
    UserActionResult result;
    result.position = position;
    RunUserChanged(host, position, result);
    // A failed command leaves taken empty, so no UI update follows it here, whereas ValueChanged
    // considers one regardless.
    if (!result.taken.empty()) UpdateUIIfAsked(host, result);
    return result;
}

}  // namespace vexa::host
