#include "survey/program.hpp"

#include "cli/info_options.hpp"
#include "survey/command_line.hpp"
#include "survey/decks.hpp"
#include "survey/decks_options.hpp"

namespace survey {

namespace {

constexpr std::string_view prefix = "magsurvey: ";

struct Subcommand {
    std::string_view name;
    std::string_view summary;
    int (*run)(const std::vector<std::string>& arguments, Messages& messages);
};

int decksCommand(const std::vector<std::string>& arguments, Messages& messages) {
    const Arguments parsed(arguments, decksOptionSpecs());
    if (parsed.operands().size() != 1) throw UsageError("decks takes one line-data file");
    return runDecks(readDecksOptions(parsed, parsed.operands()[0]), messages);
}

constexpr Subcommand subcommands[] = {
    {"decks", "turn line data into one deck per survey line", decksCommand},
};

std::string listing() {
    std::string text = "usage: magsurvey COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const Subcommand& command : subcommands) {
        std::string name(command.name);
        name.resize(10, ' ');
        text.append("   ").append(name).append(command.summary).append("\n");
    }
    text.append("\n'magsurvey COMMAND --help' describes a command; 'man magsurvey' all of them.\n");
    return text;
}

bool asksForHelp(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--") return false;
        if (argument == "--help" || argument == "-h") return true;
    }
    return false;
}

} // namespace

int runMagsurvey(const std::vector<std::string>& arguments, Messages& messages) {
    if (arguments.empty()) {
        messages.out(listing());
        return 0;
    }
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h" || first == "help") {
        messages.out(cli::helpText("magsurvey"));
        return 0;
    }
    if (first == "--version") {
        messages.out(cli::versionText("magsurvey"));
        return 0;
    }
    for (const Subcommand& command : subcommands) {
        if (first != command.name) continue;
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        if (asksForHelp(rest)) {
            messages.out(cli::helpText("magsurvey_" + std::string(command.name)));
            return 0;
        }
        try {
            return command.run(rest, messages);
        } catch (const UsageError& error) {
            messages.err(std::string(prefix) + std::string(command.name) + ": " + error.what() +
                         "\nTry 'magsurvey " + std::string(command.name) + " --help'.\n");
            return 1;
        }
    }
    messages.err(std::string(prefix) + "\"" + first + "\" is not a command\n" + listing());
    return 1;
}

} // namespace survey
