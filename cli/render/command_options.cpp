/*
 * Defines the options and help text that several commands share, on top of CLI11. The Add
 * functions bind options to the caller's variables, which therefore have to live until parsing is
 * over; ChangeOptions also keeps the option pointers, so that after parsing InOrder can merge two
 * separate lists back into the order typed. The program's arguments are held in one list for the
 * whole process, set by KeepArguments and read through KeptArguments.
 */
#include "command_options.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>

#include "cli_error.h"
#include "program_location.h"
#include "text.h"

namespace vexa::cli {
namespace {

// Where the full reference is: the copy the install step put beside the
// program's prefix, else the source tree's.
std::string ReferencePath() {
    constexpr const char* kInstalled = "share/doc/vexa-tessel/docs/cli.md";
    // A program in /opt/t/bin gives /opt/t/share/doc/vexa-tessel/docs/cli.md once the ".." is
    // folded away.
    if (const auto folder = ProgramFolder()) {
        const std::filesystem::path installed = (*folder / ".." / kInstalled).lexically_normal();
        std::error_code error;
        // The overload with an error code does not throw for a path that cannot be examined; help
        // then falls back to the text below.
        if (std::filesystem::is_regular_file(installed, error)) return installed.string();
    }
    return std::string("docs/cli.md in the source tree (") + kInstalled +
           " where tessel is installed)";
}

// A static inside the function is built on first use, so it does not depend on the order in which
// other files' globals start up.
std::vector<std::string>& KeptArgumentList() {
    static std::vector<std::string> args;
    return args;
}

}  // namespace

void AddModuleOption(CLI::App* command, std::string& module, const std::string& defaultModule) {
    // Has to come before capture_default_str, which reads the variable's current value to show it
    // in the help.
    module = defaultModule;
    command->add_option("--module", module, "The effect module to load")
        ->type_name("PATH")
        ->capture_default_str();
}

void ChangeOptions::AddTo(CLI::App* command) {
    // One value per --set keeps the option from swallowing the arguments after it, and TakeAll
    // keeps the values of all repeats instead of refusing them.
    set_ = command
               ->add_option("--set", sets_,
                            "Set a control: NAME=VALUE, or NAME=VALUE@FRAME,... to "
                            "animate it (repeatable)")
               ->type_name("NAME=VALUE")
               ->expected(1)
               ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    press_ =
        command
            ->add_option("--press", presses_, "Press a button, e.g. \"Swap Colors\" (repeatable)")
            ->type_name("NAME")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// AddTo must have run on the same command, since both option pointers are null until then. The
// parse order names an option once per occurrence, so the nth occurrence is paired with its nth
// result: --set A=1 --press B --set C=2 gives A, B, C.
std::vector<ControlChange> ChangeOptions::InOrder(const CLI::App& command) const {
    std::vector<ControlChange> changes;
    std::size_t sets = 0;
    std::size_t presses = 0;
    const auto& setValues = set_->results();
    const auto& pressValues = press_->results();
    for (const CLI::Option* option : command.parse_order()) {
        if (option == set_ && sets < setValues.size()) {
            changes.push_back(ParseSetOption(setValues[sets++]));
        } else if (option == press_ && presses < pressValues.size()) {
            ControlChange change;
            change.press = true;
            change.name = pressValues[presses++];
            changes.push_back(change);
        }
    }
    return changes;
}

void AddLayerOptions(CLI::App* command, std::string& input, std::string& size,
                     std::string& layerColor, std::string& depth, const std::string& inputHelp) {
    CLI::Option* file = command->add_option("--input", input, inputHelp)->type_name("FILE");
    command->add_option("--size", size, "Solid layer size")->type_name("WxH")->excludes(file);
    command
        ->add_option("--layer-color", layerColor,
                     "Solid layer colour: R,G,B[,A] 0 to 255, 1.0,0.5,0 as fractions, #rgb, "
                     "#rrggbb or #rrggbbaa")
        ->type_name("COLOR")
        ->excludes(file);
    command->add_option("--depth", depth, "World depth: 8, 16 or 32")->type_name("8|16|32");
}

CLI::Validator NumberFrom(double low, double high, bool whole) {
    const std::string range = FormatNumber(low) + " to " + FormatNumber(high);
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            // For a whole number the result of ParseInteger replaces this one, so text that only
            // ParseDouble accepts is refused.
            std::optional<double> value = ParseDouble(text);
            if (whole) {
                const auto integer = ParseInteger(text);
                value = integer ? std::optional<double>(double(*integer)) : std::nullopt;
            }
            // CLI11 takes an empty string as acceptance and other text as the error. A NaN fails
            // both comparisons and is refused.
            if (value && *value >= low && *value <= high) return "";
            return Quoted(text) + " is not " + (whole ? "a whole number" : "a number") + " from " +
                   range;
        },
        range);
}

std::string ProgramHelpFooter() {
    std::string text = "\nExit codes:\n";
    for (const auto& row : kExitCodeMeanings) {
        // Pads the code to five columns: "2" is followed by four spaces, "10" by three.
        const std::string code = std::to_string(int(row.code));
        text += "  " + code + std::string(5 - code.size(), ' ') + row.meaning + "\n";
    }
    return text + "More: " + ReferencePath() + ", or `tessel help COMMAND`.";
}

void KeepArguments(std::vector<std::string> args) { KeptArgumentList() = std::move(args); }

const std::vector<std::string>& KeptArguments() { return KeptArgumentList(); }

}  // namespace vexa::cli
