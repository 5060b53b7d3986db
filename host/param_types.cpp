/*
 * Answers questions about a parameter type from one constant table, in which a type's number is
 * its row index. The build checks that order, and FindParamType does the bounds check for the
 * other lookups, which treat a null row as an unknown type.
 */
#include "param_types.h"

#include <iterator>

namespace vexa::host {
namespace {

// Indexed by the type's number, which the protocol fixes.
constexpr ParamTypeInfo kParamTypes[] = {
    //  type                      name              stored holds  animatable
    {PF_Param_LAYER, "layer", true, false, false},
    {PF_Param_SLIDER, "slider", true, true, true},
    {PF_Param_FIX_SLIDER, "fixed slider", false, false, false},
    {PF_Param_ANGLE, "angle", true, true, true},
    // On or off: nothing lies between, so nothing to interpolate.
    {PF_Param_CHECKBOX, "checkbox", true, true, false},
    {PF_Param_COLOR, "color", true, true, true},
    {PF_Param_POINT, "point", true, true, true},
    // Choices have no order to move along.
    {PF_Param_POPUP, "popup", true, true, false},
    {PF_Param_CUSTOM, "custom", false, false, false},
    {PF_Param_NO_DATA, "no data", false, false, false},
    {PF_Param_FLOAT_SLIDER, "float slider", true, true, true},
    {PF_Param_ARBITRARY_DATA, "arbitrary data", false, false, false},
    {PF_Param_PATH, "path", false, false, false},
    {PF_Param_GROUP_START, "group start", true, false, false},
    {PF_Param_GROUP_END, "group end", true, false, false},
    {PF_Param_BUTTON, "button", true, false, false},
};

// Evaluated at compile time, so a row inserted out of place breaks the build. It cannot notice a
// type missing from the end of the table; such a type is simply unknown.
constexpr bool IndexedByType() {
    for (std::size_t i = 0; i < std::size(kParamTypes); ++i) {
        if (kParamTypes[i].type != PF_ParamType(i)) return false;
    }
    return true;
}
static_assert(IndexedByType(), "kParamTypes must list the types in their numbers' order");

}  // namespace

const ParamTypeInfo* FindParamType(PF_ParamType type) {
    // The 16 rows cover types 0 to 15; a negative number or 16 gives nullptr. The returned row is
    // static and never needs freeing.
    if (type < 0 || std::size_t(type) >= std::size(kParamTypes)) return nullptr;
    return &kParamTypes[type];
}

std::string ParamTypeName(PF_ParamType type) {
    const ParamTypeInfo* info = FindParamType(type);
    // An unknown type still gets a printable name, such as "type 16", so this can be used in
    // messages about refused types.
    return info ? info->name : "type " + std::to_string(type);
}

bool HoldsValue(const PF_ParamDef& def) {
    const ParamTypeInfo* info = FindParamType(def.param_type);
    // An unknown type counts as holding no value, and likewise as not animatable below.
    return info && info->holdsValue;
}

bool IsAnimatable(const PF_ParamDef& def) {
    const ParamTypeInfo* info = FindParamType(def.param_type);
    return info && info->animatable;
}

}  // namespace vexa::host
