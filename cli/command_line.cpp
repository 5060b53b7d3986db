/*
 * Builds the help command and the messages for words the parser could not place. What CLI11
 * recorded during a parse is read back to find the deepest command given, whose path and option
 * names then go into the text. UnknownCommandMessage needs just the registered commands and the
 * raw arguments, while LeftoverMessage and HelpCommand rely on a parse having run. The two message
 * functions return empty text when there is nothing to report and leave the printing to their
 * caller.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>

#include "cli_error.h"
#include "text.h"

namespace vexa::cli {
namespace {

// A lone "-" is too short to count, and a dot after the dash starts a number too: "-.5" is a
// value, "-o" and "--set" are options.
bool LooksLikeOption(const std::string& arg) {
    // "-10,-5,100,50" is a value, not an option.
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') && arg[1] != '.';
}

// The command the user named: the last subcommand that parsed, else the
// program itself.
const CLI::App& CommandGiven(const CLI::App& app) {
    const CLI::App* command = &app;
    while (true) {
        // Without a filter CLI11 returns the subcommands that were parsed, so each round goes one
        // level deeper until a command has none.
        const auto parsed = command->get_subcommands();
        if (parsed.empty()) return *command;
        command = parsed.front();
    }
}

std::string CommandPath(const CLI::App& command) {
    std::string path = command.get_name();
    // Walks up to the program and puts each parent in front: "render" becomes "tessel render".
    for (const CLI::App* parent = command.get_parent(); parent != nullptr;
         parent = parent->get_parent()) {
        path = parent->get_name() + " " + path;
    }
    return path;
}

}  // namespace

Command AddHelpCommand(CLI::App& app) {
    // The parse fills this string after the function has returned, and the callback reads it later
    // still; the callback's copy of the pointer keeps it alive. The app is captured by reference,
    // so it must outlive the returned command.
    const auto topic = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("help", "Show the help of tessel or of a command");
    command->add_option("command", *topic, "The command to explain")->type_name("COMMAND");
    return Command{command, [&app, topic] {
                       if (topic->empty()) {
                           // app.help() would explain `help` itself, the command parsed.
                           std::cout << app.get_formatter()->make_help(&app, app.get_name(),
                                                                       CLI::AppFormatMode::Normal);
                           return;
                       }
                       const std::vector<std::string> named{*topic};
                       // Checked before get_subcommand, which answers an unknown name with CLI11's
                       // own exception instead of a suggestion and kUsage.
                       if (const std::string unknown = UnknownCommandMessage(app, named);
                           !unknown.empty()) {
                           throw CliError(ExitCode::kUsage, unknown);
                       }
                       std::cout << app.get_subcommand(*topic)->help(app.get_name());
                   }};
}

std::string UnknownCommandMessage(const CLI::App& app, const std::vector<std::string>& args) {
    if (args.empty() || LooksLikeOption(args.front())) return "";
    std::vector<std::string> names;
    // The empty filter asks for every registered subcommand, parsed or not.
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
        if (std::find(leftover.begin(), leftover.end(), arg) != leftover.end())
            ordered.push_back(arg);
    }
    // If no typed argument matches a leftover by its text, CLI11's order has to do; either way the
    // list is not empty, which front() below relies on.
    if (ordered.empty()) ordered = leftover;
    const CLI::App& command = CommandGiven(app);
    const std::string where = CommandPath(command);
    const auto option = std::find_if(ordered.begin(), ordered.end(), LooksLikeOption);
    if (option == ordered.end()) {
        return "unexpected argument " + Quoted(ordered.front()) + " for " + where;
    }
    // Cuts off an attached value, so "--widht=40" is compared as "--widht"; without '=' the whole
    // argument is kept.
    const std::string typed = option->substr(0, option->find('='));
    std::vector<std::string> names;
    // CLI11 stores names without their dashes; they are put back so that they compare with what
    // was typed.
    for (const CLI::Option* known : command.get_options()) {
        for (const auto& name : known->get_lnames()) names.push_back("--" + name);
        for (const auto& name : known->get_snames()) names.push_back("-" + name);
    }
    const std::string suggestion = DidYouMean(typed, names);
    return "unknown option " + Quoted(typed) + " for " + where +
           (suggestion.empty() ? " (see " + HelpCommand(app) + ")" : suggestion);
}

}  // namespace vexa::cli
