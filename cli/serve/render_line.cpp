#include "render_line.h"

#include "control_values.h"
#include "param_types.h"

namespace vexa::cli::serve {
namespace {

bool PlainShellCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-+=.,/:@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view word) {
    bool plain = !word.empty();
    for (const char c : word) plain = plain && PlainShellCharacter(c);
    if (plain) return std::string(word);
    // Inside single quotes nothing is special but the quote itself, which
    // is closed, written escaped and reopened.
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string FormatRenderLine(const RenderLine& line) {
    std::string text = "tessel render";
    const auto add = [&](std::string_view option, std::string_view value) {
        text += ' ';
        text += option;
        text += ' ';
        text += ShellWord(value);
    };
    if (!line.module.empty()) add("--module", line.module);
    if (!line.layer.input.empty()) add("--input", line.layer.input);
    if (!line.layer.size.empty()) add("--size", line.layer.size);
    if (!line.layer.layerColor.empty()) add("--layer-color", line.layer.layerColor);
    if (!line.depth.empty()) add("--depth", line.depth);
    add("-o", line.output);
    for (const auto& [name, value] : line.sets) add("--set", name + "=" + value);
    return text;
}

std::vector<std::pair<std::string, std::string>> ChangedValues(
    const std::vector<host::ParamEntry>& controls) {
    std::vector<std::pair<std::string, std::string>> sets;
    for (const auto& control : controls) {
        if (control.position == 0 || !host::HoldsValue(control.def)) continue;
        const std::string value = host::FormatControlValue(control.def);
        if (value != host::FormatControlDefault(control.def))
            sets.emplace_back(control.name(), value);
    }
    return sets;
}

}  // namespace vexa::cli::serve
