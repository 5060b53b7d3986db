// Controls and control changes as JSON, one form each: what `tessel params
// --json` writes (so its saved looks), what --settings reads back, and what
// the preview page's API sends and reads.
//
// A change is {"set": NAME, "value": TEXT}, TEXT as --set takes it (key
// lists included), or {"press": NAME}.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect_session.h"
#include "param_store.h"

namespace vexa::cli {

using Json = nlohmann::ordered_json;

Json ChangeJson(const ControlChange& change);

// A change that is not in that form: what is wrong ("holds \"set\" and
// \"value\" and nothing else"), and the control it names, if any.
class ChangeFormError : public std::runtime_error {
public:
    ChangeFormError(const std::string& message, std::string control)
        : std::runtime_error(message), control_(std::move(control)) {}
    const std::string& control() const { return control_; }

private:
    std::string control_;
};

// Reads a change; throws ChangeFormError.
ControlChange ChangeFromJson(const Json& item);

// The names of the set bits of a flag word ("PF_ParamFlag_SUPERVISE"; "bit
// 30" for a bit without a name in `table`).
struct FlagName {
    A_long bit;
    const char* name;
};
std::vector<std::string> FlagNames(A_long flags, const FlagName* table, std::size_t count);
template <std::size_t N>
std::vector<std::string> FlagNames(A_long flags, const FlagName (&table)[N]) {
    return FlagNames(flags, table, N);
}
std::vector<std::string> ParamFlagNames(A_long flags);
std::vector<std::string> ParamUIFlagNames(A_long flags);

// Everything the host knows of one control: position, id, name and type
// (with the host's code), valid and slider ranges, default and value as
// --set text, popup choices (separators included) and which of them are
// separators, flags with their names, state, and the value once more as a
// number, point, colour or checkbox the way each type holds it.
// `groupsMayStartCollapsed`: the effect lets groups start collapsed.
Json ControlJson(const host::ParamEntry& control, bool groupsMayStartCollapsed);

// `document` as the listings write JSON: each member of the object on its
// own line, each item of a list of objects on its own line below it, and
// everything else on one line, with a space after every colon and comma.
std::string ListingJson(const Json& document);

}  // namespace vexa::cli
