#include "saved_look.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "cli_error.h"
#include "control_json.h"
#include "control_values.h"
#include "regular_file.h"
#include "text.h"

namespace vexa::cli {
namespace {

// A look is some hundred lines, a few levels deep; a file far larger or
// deeper is not one, and is refused before it is parsed: a parsed value
// costs many times its bytes, so a few megabytes of nested brackets would
// take gigabytes.
constexpr std::uintmax_t kMaxLookBytes = std::uintmax_t(1) << 20;
constexpr int kMaxLookDepth = 32;

[[noreturn]] void Refuse(const std::string& path, const std::string& why,
                         ExitCode code = ExitCode::kInput) {
    throw CliError(code, "cannot read settings " + Quoted(path) + ": " + why);
}

// The deepest nesting of arrays and objects in JSON text, brackets inside
// strings not counted; stops counting past `limit`.
int NestingDepth(const std::string& text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t at = 0; at < text.size() && deepest <= limit; ++at) {
        const char c = text[at];
        if (inString) {
            if (c == '\\') ++at;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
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
    const auto tooLarge = [&] {
        Refuse(path, "larger than " + std::to_string(kMaxLookBytes >> 20) + " MiB; not a saved look",
               ExitCode::kUsage);
    };
    if (found.size > kMaxLookBytes) tooLarge();
    std::ifstream file(path, std::ios::binary);
    // Read to one byte past the bound: the file may have grown since.
    std::string text(std::size_t(kMaxLookBytes) + 1, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    if (file.bad()) Refuse(path, std::strerror(errno));
    text.resize(std::size_t(file.gcount()));
    if (text.size() > kMaxLookBytes) tooLarge();
    if (NestingDepth(text, kMaxLookDepth) > kMaxLookDepth) {
        Refuse(path,
               "nested more than " + std::to_string(kMaxLookDepth) + " levels deep; not a saved look",
               ExitCode::kUsage);
    }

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
