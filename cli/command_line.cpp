#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "cli_error.h"
#include "control_values.h"
#include "program_location.h"
#include "text.h"

namespace vexa::cli {
namespace {

bool LooksLikeOption(const std::string& arg) {
    // "-10,-5,100,50" is a value, not an option.
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') && arg[1] != '.';
}

// The command the user named: the last subcommand that parsed, else the
// program itself.
const CLI::App& CommandGiven(const CLI::App& app) {
    const CLI::App* command = &app;
    while (true) {
        const auto parsed = command->get_subcommands();
        if (parsed.empty()) return *command;
        command = parsed.front();
    }
}

std::string CommandPath(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* parent = command.get_parent(); parent != nullptr;
         parent = parent->get_parent()) {
        path = parent->get_name() + " " + path;
    }
    return path;
}

// Where the full reference is: the copy the install step put beside the
// program's prefix, else the source tree's.
std::string ReferencePath() {
    constexpr const char* kInstalled = "share/doc/vexa-tessel/docs/cli.md";
    if (const auto folder = ProgramFolder()) {
        const std::filesystem::path installed = (*folder / ".." / kInstalled).lexically_normal();
        std::error_code error;
        if (std::filesystem::is_regular_file(installed, error)) return installed.string();
    }
    return std::string("docs/cli.md in the source tree (") + kInstalled + " where tessel is installed)";
}

}  // namespace

CLI::Validator NumberFrom(double low, double high, bool whole) {
    const std::string range = FormatNumber(low) + " to " + FormatNumber(high);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            std::optional<double> value = ParseDouble(text);
            if (whole) {
                const auto integer = ParseInteger(text);
                value = integer ? std::optional<double>(double(*integer)) : std::nullopt;
            }
            if (value && *value >= low && *value <= high) return "";
            return Quoted(text) + " is not " + (whole ? "a whole number" : "a number") +
                   " from " + range;
        },
        range);
}

std::string RenderHelpFooter() {
    std::string text =
        "\nExamples:\n"
        "  tessel render -o tiles.png --size 1280x720 --set \"Grid Geometry=Hex\" --set \"Cell Size=60\"\n"
        "  tessel render --input photo.jpg -o over.exr --working-space linear --set \"Blend Mode=Overlay\"\n"
        "  tessel render -o spin_###.png --frames 0-47 --set \"Grid Rotation=0@0:ease,120@47:ease\"\n"
        "\nControl values for --set NAME=VALUE, by the control's type:\n";
    std::size_t width = 0;
    for (const auto& row : host::kValueSyntaxes) {
        width = std::max(width, host::ParamTypeName(row.type).size());
    }
    for (const auto& row : host::kValueSyntaxes) {
        const std::string type = host::ParamTypeName(row.type);
        text += "  " + type + std::string(width - type.size() + 2, ' ') + row.syntax + "\n";
    }
    text +=
        "  Colours with alpha (R,G,B,A, #rrggbbaa) fit --layer-color; a list of only 0s and 1s\n"
        "  is read as fractions. Animate with VALUE@FRAME,VALUE@FRAME (each key may end in\n"
        "  :hold or :ease).\n"
        "`tessel params` lists every control with its type, range and choices.\n";
    return text + ProgramHelpFooter();
}

std::string ProgramHelpFooter() {
    std::string text = "\nExit codes:\n";
    for (const auto& row : kExitCodeMeanings) {
        const std::string code = std::to_string(int(row.code));
        text += "  " + code + std::string(5 - code.size(), ' ') + row.meaning + "\n";
    }
    return text + "More: " + ReferencePath() + ", or `tessel help COMMAND`.";
}

std::string UnknownCommandMessage(const CLI::App& app, const std::vector<std::string>& args) {
    if (args.empty() || LooksLikeOption(args.front())) return "";
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == args.front()) return "";
        names.push_back(command->get_name());
    }
    const std::string suggestion = DidYouMean(args.front(), names);
    if (!suggestion.empty()) return "unknown command " + Quoted(args.front()) + suggestion;
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    return "unknown command " + Quoted(args.front()) + "; commands are " + list;
}

std::string HelpCommand(const CLI::App& app) { return CommandPath(CommandGiven(app)) + " --help"; }

std::string LeftoverMessage(const CLI::App& app, const std::vector<std::string>& args) {
    const std::vector<std::string> leftover = app.remaining(true);
    if (leftover.empty()) return "";
    // In the order typed: CLI11 does not promise to keep it.
    std::vector<std::string> ordered;
    for (const auto& arg : args) {
        if (std::find(leftover.begin(), leftover.end(), arg) != leftover.end()) ordered.push_back(arg);
    }
    if (ordered.empty()) ordered = leftover;
    const CLI::App& command = CommandGiven(app);
    const std::string where = CommandPath(command);
    const auto option = std::find_if(ordered.begin(), ordered.end(), LooksLikeOption);
    if (option == ordered.end()) {
        return "unexpected argument " + Quoted(ordered.front()) + " for " + where;
    }
    const std::string typed = option->substr(0, option->find('='));
    std::vector<std::string> names;
    for (const CLI::Option* known : command.get_options()) {
        for (const auto& name : known->get_lnames()) names.push_back("--" + name);
        for (const auto& name : known->get_snames()) names.push_back("-" + name);
    }
    const std::string suggestion = DidYouMean(typed, names);
    return "unknown option " + Quoted(typed) + " for " + where +
           (suggestion.empty() ? " (see " + HelpCommand(app) + ")" : suggestion);
}

}  // namespace vexa::cli
