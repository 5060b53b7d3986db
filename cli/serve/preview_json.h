// The preview's state as the page reads it: every control the module
// registered, in order, with what the module told the host about it.
#pragma once

#include <nlohmann/json.hpp>

#include "preview_session.h"

namespace vexa::cli::serve {

nlohmann::ordered_json ViewJson(const PreviewView& view);

// One control: name, type, ranges, choices, default, value and state.
nlohmann::ordered_json ControlJson(const host::ParamEntry& control, bool groupsMayStartCollapsed);

}  // namespace vexa::cli::serve
