// What a person does to the effect's controls, and the commands a host sends
// for it: a changed value (followed by user-changed-parameter if the control
// is supervised, then update-parameters-UI) and a pressed button
// (user-changed-parameter, the values the effect hands back, then
// update-parameters-UI). Changes are applied one at a time, in the order
// given, so presses and settings interleave as they would in a panel.
#pragma once

#include <string>
#include <vector>

#include "command_context.h"
#include "host_api.h"

namespace vexa::host {

class Host;

// One command sent for an action.
struct SentCommand {
    PF_Cmd cmd = PF_Cmd_ABOUT;
    PF_Err err = PF_Err_NONE;
    CommandReport report;
};

struct UserActionResult {
    int position = -1;  // the control acted on
    // Positions whose new value the effect handed back (marked
    // PF_ChangeFlag_CHANGED_VALUE) and the host took, in position order.
    std::vector<int> taken;
    std::vector<SentCommand> commands;  // in the order sent

    // Every command returned 0 and left nothing behind.
    bool ok() const;
    // The first non-zero result, or 0.
    PF_Err first_error() const;
    // One line per command that failed or left something behind; empty if ok.
    std::string Describe() const;
};

// The value at `position` has just been changed in the store: sends
// user-changed-parameter if the control is supervised, takes the values the
// effect hands back, then sends update-parameters-UI if the effect asked for
// UI updates.
UserActionResult ValueChanged(Host& host, int position);

// Sets the control called `name` from text (control_values.h syntax) and
// then acts as ValueChanged. Throws HostError for an unknown name or a
// bad value, before anything is sent.
UserActionResult SetControl(Host& host, const std::string& name, const std::string& text);

// Presses the button called `name`. Throws HostError if there is no control
// of that name or it is not a button.
UserActionResult Press(Host& host, const std::string& name);

// Sends user-changed-parameter for `position` on the store's current values,
// takes every value the effect marked changed and, if any was taken, sends
// update-parameters-UI. A press is this for a button's position; tests use
// it for any position. Values are taken only when the command returns 0.
UserActionResult SendUserChangedParam(Host& host, int position);

}  // namespace vexa::host
