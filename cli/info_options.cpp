/*
 * Answers the informational options of a command line and builds the texts for them and for usage
 * errors. handleInfoOptions takes the raw argument array, picks the help or version text and
 * passes it to answer, which writes it and turns the outcome into an exit status. findInfoOption
 * works on an argument list instead and only says what was asked, leaving the reply to its caller.
 */
#include "cli/info_options.hpp"

#include <string>

#include "cli/help_texts.hpp"
#include "cli/standard_streams.hpp"

#ifndef CLI_PROJECT_VERSION
#error "CLI_PROJECT_VERSION must name the project version"
#endif

namespace cli {

std::string_view helpText(std::string_view program) {
    for (const auto& entry : generated::helpTexts) {
        if (entry.program == program) return entry.text;
    }
    return {};
}

std::string versionText(std::string_view program) {
    std::string text(program);
    text.append(" ").append(CLI_PROJECT_VERSION).append("\n");
    return text;
}

namespace {

// Writes `text` to standard output; 0, or 1 when standard output refused it.
int answer(std::string_view program, std::string_view text, files::Console& console) {
    console.write(text);
    // The status rests on the flush, not on the write before it; its non-zero result also goes
    // into the message on standard error.
    const int refused = console.flush();
    if (refused == 0) return 0;
    console.writeError(standardOutputFailure(program, refused));
    return 1;
}

} // namespace

std::optional<int> handleInfoOptions(std::string_view program, int argc, char** argv, files::Console& console) {
    // argv[0] counts too, so argc is 2 for exactly one argument.
    if (argc != 2 || argv == nullptr || argv[1] == nullptr) return std::nullopt;
    const std::string_view argument = argv[1];
    if (argument == "--version") return answer(program, versionText(program), console);
    if (argument == "--help" || argument == "-h") {
        const std::string_view text = helpText(program);
        // A program without a manual page has no help to give: its argument stays a file name.
        if (text.empty()) return std::nullopt;
        return answer(program, text, console);
    }
    return std::nullopt;
}

InfoRequest findInfoOption(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // After "--" a "--help" is an operand, so the list "--", "--help" yields none.
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return InfoRequest::help;
        if (argument == "--version") return InfoRequest::version;
    }
    return InfoRequest::none;
}

std::string usageErrorText(std::string_view program, std::string_view message) {
    // The empty command drops the command part from both lines of the text.
    return usageErrorText(program, {}, message);
}

std::string usageErrorText(std::string_view program, std::string_view command, std::string_view message) {
    // The command is joined by a space here, to be typed as shown, but by a colon in the message
    // line.
    const std::string invocation = command.empty() ? std::string(program) : std::string(program) + " " + std::string(command);
    std::string text(program);
    if (!command.empty()) text.append(": ").append(command);
    text.append(": ").append(message).append("\n");
    text.append("Try '").append(invocation).append(" --help' for more information.\n");
    return text;
}

} // namespace cli
