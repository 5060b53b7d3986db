#include "preview_json.h"

#include <cstdio>

#include "control_values.h"
#include "param_types.h"

namespace vexa::cli::serve {
namespace {

using json = nlohmann::ordered_json;

std::string HexColor(const PF_Pixel& pixel) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(pixel.red), unsigned(pixel.green),
                  unsigned(pixel.blue));
    return text;
}

std::string Label(const char* text) { return text == nullptr ? std::string() : std::string(text); }

}  // namespace

json ControlJson(const host::ParamEntry& control, bool groupsMayStartCollapsed) {
    const PF_ParamDef& def = control.def;
    json out = {
        {"position", control.position},
        {"id", control.id},
        {"name", control.name()},
        {"type", host::ParamTypeName(def.param_type)},
        {"enabled", control.enabled()},
        {"hidden", control.hidden},
        {"supervised", (def.flags & PF_ParamFlag_SUPERVISE) != 0},
    };
    if (host::HoldsValue(def)) {
        out["value"] = host::FormatControlValue(def);
        out["default"] = host::FormatControlDefault(def);
    }
    if (const auto valid = host::ValidRange(def)) {
        out["valid_min"] = valid->first;
        out["valid_max"] = valid->second;
    }
    if (const auto slider = host::SliderRange(def)) {
        out["slider_min"] = slider->first;
        out["slider_max"] = slider->second;
    }
    switch (def.param_type) {
        case PF_Param_GROUP_START:
            out["collapsed"] =
                groupsMayStartCollapsed && (def.flags & PF_ParamFlag_START_COLLAPSED) != 0;
            break;
        case PF_Param_POPUP: {
            json choices = json::array();
            for (const auto& choice : host::PopupChoices(def)) {
                choices.push_back(
                    {{"text", choice}, {"separator", host::IsSeparatorChoice(choice)}});
            }
            out["choices"] = choices;
            out["choice"] = def.u.pd.value;
            break;
        }
        case PF_Param_FLOAT_SLIDER:
            out["number"] = def.u.fs_d.value;
            out["precision"] = def.u.fs_d.precision;
            out["percent"] = (def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) != 0;
            break;
        case PF_Param_SLIDER:
            out["number"] = def.u.sd.value;
            break;
        case PF_Param_ANGLE:
            out["number"] = host::FromFixed(def.u.ad.value);
            break;
        case PF_Param_POINT:
            out["x"] = host::FromFixed(def.u.td.x_value);
            out["y"] = host::FromFixed(def.u.td.y_value);
            break;
        case PF_Param_COLOR:
            out["hex"] = HexColor(def.u.cd.value);
            break;
        case PF_Param_CHECKBOX:
            out["checked"] = def.u.bd.value != 0;
            out["label"] = Label(def.u.bd.u.nameptr);
            break;
        case PF_Param_BUTTON:
            out["label"] = Label(def.u.button_d.u.namesptr);
            break;
        default:
            break;
    }
    return out;
}

json ViewJson(const PreviewView& view) {
    json controls = json::array();
    for (const auto& control : view.controls) {
        controls.push_back(ControlJson(control, view.groupsMayStartCollapsed));
    }
    return {
        {"revision", view.revision},
        {"effect", view.effectName},
        {"layer",
         {{"width", view.width},
          {"height", view.height},
          {"depth", int(view.depth)},
          {"input", view.input}}},
        {"controls", controls},
    };
}

}  // namespace vexa::cli::serve
