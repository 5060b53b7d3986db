/*
 * Turns a RenderLine into argument words, then into one line of shell text, and picks out the
 * control values such a line must carry. RenderLineWords decides which options appear and in what
 * order; FormatRenderLine adds just the shell quoting, so both forms hold the same options. The
 * functions share no state.
 */
#include "render_line.h"

#include "control_values.h"
#include "frame_sequence.h"
#include "param_types.h"

namespace vexa::cli::serve {
namespace {

bool PlainShellCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-+=.,/:@%").find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view word) {
    // An empty word needs quotes too: without '' the shell would drop it and the option would lose
    // its value.
    bool plain = !word.empty();
    for (const char c : word) plain = plain && PlainShellCharacter(c);
    if (plain) return std::string(word);
    // Inside single quotes nothing is special but the quote itself, which
    // is closed, written escaped and reopened.
    std::string quoted = "'";
    // For example, it's becomes 'it'\''s'.
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::vector<std::string> RenderLineWords(const RenderLine& line) {
    std::vector<std::string> words = {"tessel", "render"};
    // Options go in as pairs after the two leading words; FormatRenderLine relies on this to tell
    // names from values.
    const auto add = [&](const std::string& option, const std::string& value) {
        words.push_back(option);
        words.push_back(value);
    };
    if (!line.module.empty()) add("--module", line.module);
    // Both name one file, which tessel render must not take for a sequence.
    if (!line.layer.input.empty()) add("--input", EscapedName(line.layer.input));
    if (!line.layer.size.empty()) add("--size", line.layer.size);
    if (!line.layer.layerColor.empty()) add("--layer-color", line.layer.layerColor);
    if (!line.depth.empty()) add("--depth", line.depth);
    add("-o", EscapedName(line.output));
    for (const auto& [name, value] : line.sets) add("--set", name + "=" + value);
    return words;
}

std::string FormatRenderLine(const RenderLine& line) {
    std::string text = "tessel render";
    // From index 2 on, even positions hold option names, written bare, and odd ones their values.
    const std::vector<std::string> words = RenderLineWords(line);
    // The options' words, each one a word for the shell.
    for (std::size_t i = 2; i < words.size(); ++i)
        text += ' ' + (i % 2 == 0 ? words[i] : ShellWord(words[i]));
    return text;
}

std::vector<std::pair<std::string, std::string>> ChangedValues(
    const std::vector<host::ParamEntry>& controls) {
    std::vector<std::pair<std::string, std::string>> sets;
    for (const auto& control : controls) {
        if (control.position == 0 || !host::HoldsValue(control.def)) continue;
        // Values are compared as formatted text, so a difference the formatting does not show
        // counts as unchanged.
        const std::string value = host::FormatControlValue(control.def);
        if (value != host::FormatControlDefault(control.def))
            sets.emplace_back(control.name(), value);
    }
    return sets;
}

}  // namespace vexa::cli::serve
