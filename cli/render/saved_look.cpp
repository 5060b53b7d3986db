#include "saved_look.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cli_error.h"
#include "control_json.h"
#include "control_values.h"
#include "regular_file.h"
#include "text.h"

namespace vexa::cli {
namespace {

// A look is some hundred lines; a file far larger is not one, and is not
// read into memory to find that out.
constexpr std::uintmax_t kMaxLookBytes = std::uintmax_t(16) << 20;

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw CliError(ExitCode::kInput, "cannot read settings " + Quoted(path) + ": " + why);
}

std::string Text(const Json& object, const char* key, const std::string& path,
                 const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        Refuse(path, where + " needs \"" + key + "\" with a string");
    }
    return found->get<std::string>();
}

}  // namespace

SavedLook ReadSavedLook(const std::string& path) {
    const FileCheck found = CheckRegularFile(path);
    if (!found.regular) Refuse(path, found.Why());
    if (found.size > kMaxLookBytes) {
        Refuse(path,
               "larger than " + std::to_string(kMaxLookBytes >> 20) + " MiB; not a saved look");
    }
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file && !file.eof()) Refuse(path, std::strerror(errno));

    Json root;
    try {
        root = Json::parse(text);
    } catch (const Json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 3, ...":
        // the library's tag means nothing to the reader.
        std::string why = e.what();
        const auto tag = why.find("] ");
        if (why.rfind("[json.exception", 0) == 0 && tag != std::string::npos) why.erase(0, tag + 2);
        Refuse(path, "not JSON: " + why);
    }
    if (!root.is_object() || !root.contains("changes") || !root["changes"].is_array()) {
        Refuse(path, "expected the object `tessel params --json` writes, with a \"changes\" list");
    }
    SavedLook look;
    std::size_t index = 0;
    for (const Json& item : root["changes"]) {
        ++index;
        try {
            look.changes.push_back(ChangeFromJson(item));
        } catch (const ChangeFormError& e) {
            Refuse(path, "change " + std::to_string(index) + " " + e.what());
        }
    }
    if (root.contains("controls")) {
        if (!root["controls"].is_array()) Refuse(path, "\"controls\" is not a list");
        for (const Json& control : root["controls"]) {
            if (!control.is_object())
                Refuse(path, "\"controls\" holds something other than objects");
            if (!control.contains("value")) continue;  // buttons and groups hold none
            look.values.emplace_back(Text(control, "name", path, "a control"),
                                     Text(control, "value", path, "a control"));
        }
    }
    return look;
}

void CheckSavedLook(const std::string& module, const SavedLook& look, const std::string& path) {
    EffectSession session(module, host::HostOptions());
    session.Prepare(look.changes);
    session.ApplyAt(0.0);
    for (const auto& [name, value] : look.values) {
        const int position = session.FindControl(name);
        const std::string now = host::FormatControlValue(session.host().params().At(position).def);
        if (now != value) {
            Refuse(path, "its changes give " + Quoted(name) + " the value " + Quoted(now) +
                             ", but it lists " + Quoted(value) +
                             "; edit the \"changes\", which are what is applied");
        }
    }
}

}  // namespace vexa::cli
