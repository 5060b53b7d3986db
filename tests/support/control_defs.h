// Control definitions shaped like the ones the effect registers (same names,
// types, ranges and defaults at a 1920x1080 layer), for tests of control
// values that need no module.
#pragma once

#include <cstring>

#include "host_api.h"

namespace test_support {

// The value-initialised def starts as all zeros, so copying at most one byte less than the array
// keeps the name terminated, and a longer name is cut. Whatever a caller does not set afterwards
// stays zero.
inline PF_ParamDef NamedDef(const char* name, PF_ParamType type) {
    PF_ParamDef def{};
    def.param_type = type;
    std::strncpy(def.name, name, sizeof def.name - 1);
    return def;
}

inline PF_ParamDef BlendModeDef() {
    PF_ParamDef def = NamedDef("Blend Mode", PF_Param_POPUP);
    def.u.pd.u.namesptr =
        "None|Normal|Stencil Alpha|Silhouette Alpha|(-|Add|Negative Add|Multiply|Screen|(-|"
        "Overlay|Soft Light|Hard Light|Linear Light|(-|Lighten|Darken|Difference|(-|Hue|"
        "Saturation|Color|Luminosity|(-|Dither|Dither Only";
    // The count takes in the separators: 21 modes and five "(-" entries make 26. Choices are
    // numbered from 1 and separators use up numbers too, so None is 1 and Add, after the first
    // separator, is 6.
    def.u.pd.num_choices = 26;
    def.u.pd.value = def.u.pd.dephault = 1;
    return def;
}

inline PF_ParamDef GeometryDef() {
    PF_ParamDef def = NamedDef("Grid Geometry", PF_Param_POPUP);
    def.u.pd.u.namesptr = "Square|Diamond|Triangle|Hex";
    def.u.pd.num_choices = 4;
    def.u.pd.value = def.u.pd.dephault = 1;
    return def;
}

inline PF_ParamDef CenterDef() {
    PF_ParamDef def = NamedDef("Grid Center", PF_Param_POINT);
    // Point values are 16.16 fixed point, so the shift turns whole pixels into the stored form:
    // 960 becomes 62914560. The pair is the middle of a 1920x1080 layer.
    def.u.td.x_value = def.u.td.x_dephault = 960 << 16;
    def.u.td.y_value = def.u.td.y_dephault = 540 << 16;
    return def;
}

inline PF_ParamDef RotationDef() { return NamedDef("Grid Rotation", PF_Param_ANGLE); }

inline PF_ParamDef CellSizeDef() {
    PF_ParamDef def = NamedDef("Cell Size", PF_Param_FLOAT_SLIDER);
    def.u.fs_d.value = 100;
    def.u.fs_d.dephault = 100;
    // The slider's 4 to 1000 lies inside the valid range of 2 to 8000, so valid values exist that
    // the slider does not span.
    def.u.fs_d.valid_min = 2;
    def.u.fs_d.valid_max = 8000;
    def.u.fs_d.slider_min = 4;
    def.u.fs_d.slider_max = 1000;
    return def;
}

inline PF_ParamDef ColorDef() {
    PF_ParamDef def = NamedDef("Color 3", PF_Param_COLOR);
    // PF_Pixel lists alpha first, so this is an opaque mid-grey.
    def.u.cd.value = def.u.cd.dephault = PF_Pixel{255, 128, 128, 128};
    return def;
}

inline PF_ParamDef CheckboxDef() {
    PF_ParamDef def = NamedDef("Antialiasing", PF_Param_CHECKBOX);
    def.u.bd.value = def.u.bd.dephault = 1;
    return def;
}

inline PF_ParamDef SeedDef() {
    PF_ParamDef def = NamedDef("Dither Seed", PF_Param_SLIDER);
    def.u.sd.value = def.u.sd.dephault = 1000;
    // Both minimums keep the zero from NamedDef, which makes the range 0 to 9999.
    def.u.sd.valid_max = def.u.sd.slider_max = 9999;
    return def;
}

inline PF_ParamDef ButtonDef() { return NamedDef("Swap Colors", PF_Param_BUTTON); }
inline PF_ParamDef GroupDef() { return NamedDef("Grid", PF_Param_GROUP_START); }

}  // namespace test_support
