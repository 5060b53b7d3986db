// The preview's state as the page reads it: every control the module
// registered, in order, with what the module told the host about it.
#pragma once

#include <nlohmann/json.hpp>

#include "preview_session.h"

namespace vexa::cli::serve {

// Each control in the form of control_json.h, as `tessel params --json`
// lists it.
nlohmann::ordered_json ViewJson(const PreviewView& view);

}  // namespace vexa::cli::serve
