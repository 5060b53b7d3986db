/*
 * Opens the module in an EffectSession and prints what it registered, as aligned text or as JSON.
 * The info and version listings read the registration and version straight from the host, while
 * the controls listing first applies saved and given changes, then reads the entries back, so it
 * shows the resulting state. Its JSON puts those changes beside the controls and can be fed back
 * as a saved look. The small helpers at the top turn packed numbers, flag words and the About text
 * into something readable.
 */
#include "listings.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "control_json.h"
#include "control_values.h"
#include "saved_look.h"
#include "text.h"

namespace vexa::cli {
namespace {

// Bits missing from these tables are still listed, as "bit N", so a table needs to grow only to
// give a bit its name.
constexpr FlagName kOutFlags[] = {
    {PF_OutFlag_DEEP_COLOR_AWARE, "PF_OutFlag_DEEP_COLOR_AWARE"},
    {PF_OutFlag_SEND_UPDATE_PARAMS_UI, "PF_OutFlag_SEND_UPDATE_PARAMS_UI"},
};
constexpr FlagName kOutFlags2[] = {
    {PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, "PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG"},
    {PF_OutFlag2_SUPPORTS_SMART_RENDER, "PF_OutFlag2_SUPPORTS_SMART_RENDER"},
    {PF_OutFlag2_FLOAT_COLOR_AWARE, "PF_OutFlag2_FLOAT_COLOR_AWARE"},
    {PF_OutFlag2_SUPPORTS_THREADED_RENDERING, "PF_OutFlag2_SUPPORTS_THREADED_RENDERING"},
};
// The value goes through unsigned, so a word with its top bit set prints as plain bits: -1 gives
// 0xFFFFFFFF. Eight digits, the prefix and the terminator take 11 of the 16 bytes.
std::string Hex(A_long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

// Reads the code from its highest byte down: 0x65464B54 gives "eFKT". A byte outside printable
// ASCII becomes '?', so the text can lose information; both listings therefore give the number as
// well.
std::string FourCharCode(A_long code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((unsigned(code) >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text;
}

std::string Joined(const std::vector<std::string>& names, const char* separator) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : separator) + name;
    return text;
}

std::string VersionText(const host::EffectVersion& v) {
    return std::to_string(v.version) + "." + std::to_string(v.subversion) + "." +
           std::to_string(v.bugfix);
}

// The About text with a line feed after each bare carriage return, so that
// a terminal shows both lines; the bytes of the text stay as written.
std::string ShowableAbout(const std::string& about) {
    std::string text;
    for (std::size_t i = 0; i < about.size(); ++i) {
        text += about[i];
        // The end test comes first, so the byte after the last one is not looked at. "a\rb"
        // becomes "a\r\nb", "a\r\nb" stays as it is, and a closing carriage return gets its line
        // feed too.
        if (about[i] == '\r' && (i + 1 == about.size() || about[i + 1] != '\n')) text += '\n';
    }
    return text;
}

// The layer the listings are made for; saved looks are checked on it too.
host::HostOptions ListingHostOptions() { return host::HostOptions{}; }

}  // namespace

std::vector<std::string> OutFlagNames(A_long flags) { return FlagNames(flags, kOutFlags); }
std::vector<std::string> OutFlag2Names(A_long flags) { return FlagNames(flags, kOutFlags2); }

void RunInfo(const InfoOptions& options, std::ostream& out) {
    EffectSession session(options.module, ListingHostOptions());
    host::Host& host = session.host();
    const host::Registration& reg = host.registration();
    // The packed number is kept beside its decoded form, because both listings show the two
    // together.
    const A_u_long packed = host.effect_version();
    const host::EffectVersion version = host::DecodeEffectVersion(packed);
    const std::string about = host.AboutText();

    if (options.json) {
        // The About text goes in as registered here; only the text listing below adds line feeds
        // to it.
        const Json json = {
            {"module", host.module_path()},
            {"name", reg.name},
            {"match_name", reg.matchName},
            {"category", reg.category},
            {"kind", FourCharCode(reg.kind)},
            {"kind_code", reg.kind},
            {"api_version", {{"major", reg.apiMajor}, {"minor", reg.apiMinor}}},
            {"entry_point", reg.entryPoint},
            {"reserved_info", reg.reservedInfo},
            {"support_url", reg.supportUrl},
            {"effect_version",
             {{"text", VersionText(version)},
              {"stage", host::StageName(version.stage)},
              {"build", version.build},
              {"packed", packed}}},
            {"out_flags", {{"value", host.out_flags()}, {"names", OutFlagNames(host.out_flags())}}},
            {"out_flags2",
             {{"value", host.out_flags2()}, {"names", OutFlag2Names(host.out_flags2())}}},
            {"num_params", host.num_params()},
            {"about", about},
        };
        out << ListingJson(json);
        return;
    }
    const auto line = [&](const char* label, const std::string& value) {
        // setw holds for the next item only, so the label is padded to 16 columns and the value is
        // not. The longest label, "Effect version", has 14 characters, which leaves two spaces; a
        // label of 16 or more would run into its value.
        out << std::left << std::setw(16) << label << value << "\n";
    };
    line("Module", host.module_path());
    line("Name", reg.name);
    line("Match name", reg.matchName);
    line("Category", reg.category);
    line("Kind", FourCharCode(reg.kind) + " (" + Hex(reg.kind) + ")");
    line("API version", std::to_string(reg.apiMajor) + "." + std::to_string(reg.apiMinor));
    line("Entry point", reg.entryPoint);
    line("Effect version", VersionText(version) + " " + host::StageName(version.stage) + " build " +
                               std::to_string(version.build) + " (" + std::to_string(packed) +
                               " = " + Hex(A_long(packed)) + ")");
    line("Out flags", Hex(host.out_flags()) + " " + Joined(OutFlagNames(host.out_flags()), " | "));
    line("Out flags 2",
         Hex(host.out_flags2()) + " " + Joined(OutFlag2Names(host.out_flags2()), " | "));
    // num_params counts the host's input layer at position 0 too.
    line("Parameters", std::to_string(host.num_params()) + " (the input layer and " +
                           std::to_string(std::max<A_long>(0, host.num_params() - 1)) +
                           " controls)");
    line("Support URL", reg.supportUrl.empty() ? "(none)" : reg.supportUrl);
    out << "About:\n" << ShowableAbout(about) << "\n";
}

void RunVersion(const std::string& commandVersion, const std::string& module, std::ostream& out) {
    // The command's own line first: it stands even when the module fails.
    out << "tessel " << commandVersion << "\n" << std::flush;
    EffectSession session(module, ListingHostOptions());
    const host::Host& host = session.host();
    out << host.registration().name << " "
        << VersionText(host::DecodeEffectVersion(host.effect_version())) << " (module "
        << host.module_path() << ")\n";
}

void RunParams(const ParamsOptions& options, std::ostream& out) {
    EffectSession session(options.module, ListingHostOptions());
    // A copy, since the options are const and a saved look may have to go in front.
    std::vector<ControlChange> changes = options.changes;
    if (!options.settings.empty()) {
        const SavedLook look = ReadSavedLook(options.settings);
        // The look is checked against the module before any of its changes join the list.
        CheckSavedLook(options.module, look, options.settings);
        // Inserted at the front to keep the order the option promises: the look first, then --set
        // and --press on top of it.
        changes.insert(changes.begin(), look.changes.begin(), look.changes.end());
    }
    // The order matters: the changes are prepared, then applied, and only then are the entries
    // read. Entries taken earlier would not show the values and states the changes lead to.
    session.Prepare(changes);
    session.ApplyAt(0.0);
    std::vector<host::ParamEntry> entries = session.host().params().Entries();
    // Position 0 is the host's own input layer, not a control of the effect.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const host::ParamEntry& e) { return e.position == 0; }),
                  entries.end());

    if (options.json) {
        // The changes come first, so that the file is a saved look
        // (saved_look.h): what --settings applies, then the state it gives.
        Json listed = Json::array();
        // Each change is copied by value, so rewriting its name leaves the list that was applied
        // untouched. FindControl resolves the name as given, and the control's own name is what
        // gets written.
        for (ControlChange change : changes) {
            change.name = session.host().params().At(session.FindControl(change.name)).name();
            listed.push_back(ChangeJson(change));
        }
        // This flag belongs to the module as a whole, not to a control, so it is worked out once
        // and handed to every ControlJson call.
        const bool groupsMayStartCollapsed =
            (session.host().out_flags2() & PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG) != 0;
        Json controls = Json::array();
        for (const host::ParamEntry& entry : entries) {
            controls.push_back(ControlJson(entry, groupsMayStartCollapsed));
        }
        out << ListingJson(Json{{"changes", listed}, {"controls", controls}});
        return;
    }

    struct Row {
        std::vector<std::string> cells;
    };
    std::vector<Row> rows;
    // The heading is an ordinary row, so it counts towards the column widths. Every row below must
    // have as many cells as this one, because the widths are sized from it.
    rows.push_back({{"pos", "id", "name", "type", "valid", "slider", "default", "value", "flags",
                     "ui flags", "state"}});
    for (const auto& e : entries) {
        const PF_ParamDef& def = e.def;
        // A control without such a range gives an empty optional and shows "-"; otherwise the two
        // ends are joined by "..".
        const auto range = [](const auto& r) {
            return r ? FormatNumber(r->first) + ".." + FormatNumber(r->second) : std::string("-");
        };
        // "0x60 START_COLLAPSED,SUPERVISE": the value and the names without
        // their "PF_ParamFlag_" style prefix.
        const auto flagText = [](A_long value, const std::vector<std::string>& names) {
            if (value == 0) return std::string("-");
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", unsigned(value));
            std::string shortNames;
            for (const auto& name : names) {
                // Finds the second underscore: in "PF_ParamFlag_SUPERVISE" the first is at 2 and
                // the second at 12, so "SUPERVISE" remains. A name like "bit 30" has no
                // underscore; the inner find then gives npos, adding 1 wraps it to 0, the outer
                // search finds nothing either, and the name is kept whole.
                const auto cut = name.find('_', name.find('_') + 1);
                shortNames += (shortNames.empty() ? "" : ",") +
                              (cut == std::string::npos ? name : name.substr(cut + 1));
            }
            return std::string(hex) + " " + shortNames;
        };
        std::string state = e.enabled() ? "enabled" : "disabled";
        state += e.hidden ? ", hidden" : ", shown";
        // The cells follow the order of the heading row. Default and value are formatted only for
        // controls that hold a value; the others show "-".
        rows.push_back({{std::to_string(e.position), std::to_string(e.id), e.name(),
                         host::ParamTypeName(def.param_type), range(host::ValidRange(def)),
                         range(host::SliderRange(def)),
                         host::HoldsValue(def) ? host::FormatControlDefault(def) : "-",
                         host::HoldsValue(def) ? host::FormatControlValue(def) : "-",
                         flagText(def.flags, ParamFlagNames(def.flags)),
                         flagText(def.ui_flags, ParamUIFlagNames(def.ui_flags)), state}});
    }
    std::vector<std::size_t> widths(rows[0].cells.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            widths[c] = std::max(widths[c], row.cells[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string text;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            text += row.cells[c];
            // The last cell gets no padding, so lines do not end in spaces. The subtraction cannot
            // wrap below zero because the width is the largest size in that column; a 3-byte cell
            // in a column of 5 is followed by 2 + 2 spaces.
            if (c + 1 < row.cells.size())
                text += std::string(widths[c] - row.cells[c].size() + 2, ' ');
        }
        out << text << "\n";
    }
    // The choices by number, as --set takes them; separators take numbers
    // but are not choices.
    bool heading = false;
    for (const auto& e : entries) {
        if (e.def.param_type != PF_Param_POPUP) continue;
        // Printed at the first popup found, so a module without popups gets no empty section.
        if (!heading) out << "\nPopup choices:\n";
        heading = true;
        std::string list;
        const auto choices = host::PopupChoices(e.def);
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (host::IsSeparatorChoice(choices[i])) continue;
            // The number comes from the position in the full list, so skipped separators leave
            // gaps: choices A, separator, B are listed as "1 A, 3 B".
            list += (list.empty() ? "" : ", ") + std::to_string(i + 1) + " " + choices[i];
        }
        out << "  " << e.name() << ": " << list << "\n";
    }
}

}  // namespace vexa::cli
