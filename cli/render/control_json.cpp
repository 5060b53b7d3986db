/*
 * Turns controls and control changes into JSON, reads changes back, and lays a document out as
 * listing text. ChangeJson and ChangeFromJson are a pair and have to agree on the members, because
 * the reader refuses extra ones. ControlJson describes a control in an ordered object, so members
 * appear in the order they are added here. ListingJson decides the line breaks and leaves each
 * value to WriteOneLine, which recurses through nested objects and arrays.
 */
#include "control_json.h"

#include <algorithm>
#include <cstdio>

#include "control_values.h"
#include "param_types.h"
#include "text.h"

namespace vexa::cli {
namespace {

constexpr FlagName kParamFlags[] = {
    {PF_ParamFlag_START_COLLAPSED, "PF_ParamFlag_START_COLLAPSED"},
    {PF_ParamFlag_SUPERVISE, "PF_ParamFlag_SUPERVISE"},
};
constexpr FlagName kUIFlags[] = {
    {PF_PUI_DISABLED, "PF_PUI_DISABLED"},
};

// The error is thrown with no control name; ChangeFromJson catches it and adds the name if it has
// read one by then.
std::string TextOf(const Json& item, const char* key) {
    const auto found = item.find(key);
    if (found == item.end() || !found->is_string()) {
        throw ChangeFormError(std::string("needs \"") + key + "\" with a string", "");
    }
    return found->get<std::string>();
}

std::string HexColor(const PF_Pixel& pixel) {
    // Exactly a '#', six digits and the terminating zero. Alpha is left out, so red 255, green
    // 128, blue 0 gives "#ff8000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(pixel.red), unsigned(pixel.green),
                  unsigned(pixel.blue));
    return text;
}

// Building a std::string from a null pointer is undefined, so a missing label becomes an empty
// one.
std::string Label(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// A JSON number as the listings write it: whole numbers without a point.
std::string Number(const Json& value) {
    if (value.is_number_float()) return FormatNumber(value.get<double>());
    return value.dump();
}

void WriteOneLine(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& member : value.items()) {
            if (!first) out += ", ";
            first = false;
            // Wrapping the key in a Json value gets it quoted and escaped; the indent of -1 keeps
            // the text on one line.
            out += Json(member.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ": ";
            WriteOneLine(member.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ", ";
            WriteOneLine(value[i], out);
        }
        out += ']';
    } else if (value.is_number()) {
        out += Number(value);
    } else {
        // Names and texts come from the module and from users, and may not
        // be UTF-8; such bytes are replaced rather than failing the listing.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace

std::vector<std::string> FlagNames(A_long flags, const FlagName* table, std::size_t count) {
    std::vector<std::string> names;
    // Names come out in bit order, lowest first, whatever the order of the table.
    for (int bit = 0; bit < 32; ++bit) {
        // The unsigned 1 keeps the shift defined up to bit 31.
        const A_long mask = A_long(1u << bit);
        if ((flags & mask) == 0) continue;
        const FlagName* end = table + count;
        const FlagName* found =
            std::find_if(table, end, [&](const FlagName& f) { return f.bit == mask; });
        names.push_back(found != end ? found->name : "bit " + std::to_string(bit));
    }
    return names;
}

std::vector<std::string> ParamFlagNames(A_long flags) { return FlagNames(flags, kParamFlags); }
std::vector<std::string> ParamUIFlagNames(A_long flags) { return FlagNames(flags, kUIFlags); }

Json ChangeJson(const ControlChange& change) {
    if (change.press) return Json{{"press", change.name}};
    return Json{{"set", change.name}, {"value", change.value}};
}

ControlChange ChangeFromJson(const Json& item) {
    if (!item.is_object()) throw ChangeFormError("is not a JSON object", "");
    // Declared outside the try block so that the handler can still see a name read before the
    // failure.
    ControlChange change;
    try {
        // An item with both "press" and "set" takes this branch and is then refused by the size
        // check.
        if (item.contains("press")) {
            change.press = true;
            change.name = TextOf(item, "press");
            if (item.size() != 1)
                throw ChangeFormError("presses a button and holds nothing else", "");
        } else if (item.contains("set")) {
            change.name = TextOf(item, "set");
            change.value = TextOf(item, "value");
            if (item.size() != 2) {
                throw ChangeFormError("holds \"set\" and \"value\" and nothing else", "");
            }
        } else {
            throw ChangeFormError("holds neither \"set\" nor \"press\"", "");
        }
    } catch (const ChangeFormError& e) {
        // For {"set": "Size"} the missing "value" is found after the name was read, so the error
        // that leaves here carries "Size". If the name itself was at fault, the control stays
        // empty.
        throw ChangeFormError(e.what(), change.name);
    }
    return change;
}

Json ControlJson(const host::ParamEntry& control, bool groupsMayStartCollapsed) {
    const PF_ParamDef& def = control.def;
    Json out = {
        {"position", control.position}, {"id", control.id},
        {"name", control.name()},       {"type", host::ParamTypeName(def.param_type)},
        {"type_code", def.param_type},
    };
    // Range, default and value members are left out, not written as null, for a control that has
    // none, so readers have to test for them.
    if (const auto valid = host::ValidRange(def)) {
        out["valid_min"] = valid->first;
        out["valid_max"] = valid->second;
    }
    if (const auto slider = host::SliderRange(def)) {
        out["slider_min"] = slider->first;
        out["slider_max"] = slider->second;
    }
    if (host::HoldsValue(def)) {
        out["default"] = host::FormatControlDefault(def);
        out["value"] = host::FormatControlValue(def);
    }
    if (def.param_type == PF_Param_POPUP) {
        const auto choices = host::PopupChoices(def);
        out["choices"] = choices;
        // By number, as --set takes them: separators take numbers but are
        // not choices.
        Json separators = Json::array();
        // Choices count from 1: a separator at index 2 is listed as 3.
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (host::IsSeparatorChoice(choices[i])) separators.push_back(i + 1);
        }
        out["separators"] = separators;
    }
    out["flags"] = def.flags;
    out["flag_names"] = ParamFlagNames(def.flags);
    out["ui_flags"] = def.ui_flags;
    out["ui_flag_names"] = ParamUIFlagNames(def.ui_flags);
    out["enabled"] = control.enabled();
    out["hidden"] = control.hidden;
    out["supervised"] = (def.flags & PF_ParamFlag_SUPERVISE) != 0;
    // The value lies in a union, so the type decides which member may be read. Types without an
    // entry here get only the members above.
    switch (def.param_type) {
        case PF_Param_GROUP_START:
            // The control's own flag counts only if the effect as a whole allows collapsed groups.
            out["collapsed"] =
                groupsMayStartCollapsed && (def.flags & PF_ParamFlag_START_COLLAPSED) != 0;
            break;
        case PF_Param_POPUP:
            out["choice"] = def.u.pd.value;
            break;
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

std::string ListingJson(const Json& document) {
    std::string out = "{";
    bool first = true;
    for (const auto& member : document.items()) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        WriteOneLine(Json(member.key()), out);
        out += ": ";
        const Json& value = member.value();
        // all_of is true for an empty list, so the test for empty is what keeps it on one line as
        // [].
        const bool listOfObjects = value.is_array() && !value.empty() &&
                                   std::all_of(value.begin(), value.end(),
                                               [](const Json& item) { return item.is_object(); });
        if (!listOfObjects) {
            WriteOneLine(value, out);
            continue;
        }
        out += "[";
        // List items are indented by four spaces and the closing bracket by two, which lines it up
        // with the member's key.
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += i == 0 ? "\n    " : ",\n    ";
            WriteOneLine(value[i], out);
        }
        out += "\n  ]";
    }
    return out + "\n}\n";
}

}  // namespace vexa::cli
