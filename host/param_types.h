// What the host knows of each parameter type, in one table: the name people
// see, whether the store keeps a parameter of that type, whether it holds a
// value a person sets, and whether that value can move over time.
#pragma once

#include <string>

#include "host_api.h"

namespace vexa::host {

struct ParamTypeInfo {
    PF_ParamType type;
    const char* name;  // "popup", "float slider", ...
    bool stored;       // add_param accepts it; other types are refused
    bool holdsValue;   // a person sets it (not layers, groups or buttons)
    bool animatable;   // its value can change linearly over time
};

// The row for `type`, or nullptr for a type the host does not know.
const ParamTypeInfo* FindParamType(PF_ParamType type);

// "popup", "float slider" and so on; "type N" for one the host does not know.
std::string ParamTypeName(PF_ParamType type);
bool HoldsValue(const PF_ParamDef& def);
bool IsAnimatable(const PF_ParamDef& def);

}  // namespace vexa::host
