/*
 * Checks how a program answers its help and version options, and what its help text holds. Most
 * tests go through handle(), which builds an argv, runs handleInfoOptions against a scripted
 * console and returns the status with the text of both streams. An empty status means that the
 * command line was not answered and is left to the program's own run. The help texts are also read
 * directly through helpText() and searched for the pieces they must contain.
 */
#include "cli/info_options.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::optional<int> status;
    std::string output;
    std::string error;
};

// Takes the arguments by value because argv needs writable char pointers; they point into these
// strings, which live until the call has returned. The closing null is not counted in argc, as for
// main(). outputFailure is the error number with which the console refuses standard output; the
// default of 0 goes with the tests that expect the text to arrive.
Outcome handle(std::string_view program, std::vector<std::string> arguments, int outputFailure = 0) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    files::ScriptedConsole console;
    console.failOutput(outputFailure);
    const auto status = cli::handleInfoOptions(program, static_cast<int>(arguments.size()), argv.data(), console);
    return {status, console.output(), console.error()};
}

TEST(InfoOptions, VersionNamesTheProgramAndTheProjectVersion) {
    for (const std::string program : {"edgefit", "dyke"}) {
        const Outcome outcome = handle(program, {program, "--version"});
        ASSERT_EQ(outcome.status, 0) << program;
        // CLI_PROJECT_VERSION has to be a string literal, since it is joined here to the literals
        // beside it.
        EXPECT_EQ(outcome.output, program + " " CLI_PROJECT_VERSION "\n");
        // The comparison above would accept whatever text the macro holds; the pattern also
        // demands three numbers parted by dots, such as 1.2.3.
        EXPECT_TRUE(std::regex_match(outcome.output, std::regex(program + " [0-9]+\\.[0-9]+\\.[0-9]+\n")));
        EXPECT_EQ(outcome.error, "");
    }
}

TEST(InfoOptions, HelpAndItsShortFormPrintTheSynopsisOfTheManualPage) {
    for (const std::string program : {"edgefit", "dyke"}) {
        for (const std::string option : {"--help", "-h"}) {
            const Outcome outcome = handle(program, {program, option});
            ASSERT_EQ(outcome.status, 0) << program << " " << option;
            EXPECT_EQ(outcome.output, cli::helpText(program));
            EXPECT_EQ(outcome.error, "");
        }
        const std::string_view help = cli::helpText(program);
        // Compares the whole first line, so an option added to this synopsis fails the test until
        // the expected text follows.
        EXPECT_EQ(help.substr(0, help.find('\n')), "Usage: " + program + " [DECK [REPORT]]");
        // What the synopsis promises: the two files, the prompt, the report, the options, the exit statuses.
        for (const char* needed : {"DECK names the input deck", "REPORT names the report",
                                   "File name missing or blank - please enter file name", "UNIT 2?",
                                   "Stop - Program terminated.", "--version", "Exit status:\n  0 ", "\n  1 ",
                                   // the deck layout, one record group a line
                                   "\n    totf inc str ", "\n    nspan tol ", "\n    s1 s2 ... ", "\n    x t ",
                                   "\n    ... "}) {
            // A needle that starts with a newline must stand at the beginning of a line: "\n  1 "
            // finds the entry for exit status 1, not a 1 within a sentence.
            EXPECT_NE(help.find(needed), std::string_view::npos) << program << " help lacks: " << needed;
        }
        EXPECT_EQ(help.back(), '\n');
    }
    // The two programs share the synopsis checked above but not the number of profile points, so a
    // page handed out under the wrong name shows up here.
    EXPECT_NE(cli::helpText("edgefit").find("six profile points"), std::string_view::npos);
    EXPECT_NE(cli::helpText("dyke").find("ten profile points"), std::string_view::npos);
}

// The text that standard output refuses is not answered with success: a full device is said
// on standard error, a reader that left (a pipe into head) ends the answer quietly.
TEST(InfoOptions, RefusedStandardOutputFailsTheAnswer) {
    struct Case {
        int error;
        std::string message;
    };
    // The first message has the form built by standardOutputFailure(): program, fixed words, then
    // the system's text for the error number. EPIPE has no message, but its status must still be
    // 1.
    for (const Case& c : {Case{ENOSPC, "dyke: standard output: cannot write: No space left on device\n"}, Case{EPIPE, ""}}) {
        for (const std::string option : {"--help", "--version"}) {
            const Outcome outcome = handle("dyke", {"dyke", option}, c.error);
            EXPECT_EQ(outcome.status, 1) << option;
            EXPECT_EQ(outcome.error, c.message) << option;
        }
    }
}

TEST(InfoOptions, EveryOtherCommandLineIsLeftToTheRun) {
    // An option is answered only as the sole argument and in its exact spelling. A second argument
    // before or after it, another case, a single dash, a trailing "=" or a leading space leaves
    // the line to the run, and so do two options that would each be answered alone.
    const std::vector<std::vector<std::string>> commandLines = {
        {"edgefit"},
        {"edgefit", "survey.dek"},
        {"edgefit", "--help", "report.rep"},
        {"edgefit", "survey.dek", "--version"},
        {"edgefit", "--version", "--help"},
        {"edgefit", "--HELP"},
        {"edgefit", "-help"},
        {"edgefit", "--help="},
        {"edgefit", "-v"},
        {"edgefit", "-V"},
        {"edgefit", "--versions"},
        {"edgefit", " --help"},
        {"edgefit", ""},
    };
    for (const auto& commandLine : commandLines) {
        const Outcome outcome = handle("edgefit", commandLine);
        std::string shown;
        // The brackets make blanks and empty arguments visible in a failure: " --help" appears as
        // [edgefit][ --help], an empty argument as [].
        for (const auto& argument : commandLine) shown += "[" + argument + "]";
        EXPECT_FALSE(outcome.status.has_value()) << shown;
        EXPECT_EQ(outcome.output, "") << shown;
        EXPECT_EQ(outcome.error, "") << shown;
    }
}

// An empty help text means no manual page. --help is then left to the run instead of being
// answered with nothing, while --version needs no page and still works.
TEST(InfoOptions, AProgramWithoutAManualPageHasVersionButNoHelp) {
    EXPECT_EQ(cli::helpText("pageless"), "");
    const Outcome help = handle("pageless", {"pageless", "--help"});
    EXPECT_FALSE(help.status.has_value());
    EXPECT_EQ(help.output, "");
    const Outcome version = handle("pageless", {"pageless", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "pageless " CLI_PROJECT_VERSION "\n");
}

TEST(InfoOptions, DepthSectionHelpWrapsItsUsageAndListsEveryOption) {
    const std::string_view help = cli::helpText("depthsection");
    const std::string usage =
        "Usage: depthsection DECK [--edge REPORT] [--dyke REPORT] [--csv FILE]\n"
        "                    [--svg FILE] [--unit TEXT] [--line-record FILE]\n"
        "                    [--max-depth DEPTH | --depth-range TOP,BOTTOM]\n"
        "                    [--ve FACTOR] [--colour window|susc] [--show-dropped]\n"
        "                    [--model FILE [--sensor-height HEIGHT]]\n"
        "                    [--cluster-csv FILE]\n"
        "                    [--sources FILE [--source-reach REACH]]\n"
        "                    [FILTERING AND CLUSTERING OPTIONS] [-q]\n"
        "  or:  depthsection --help | -h | --version\n\n";
    // Only the beginning is compared, up to and including the blank line after the usage.
    EXPECT_EQ(help.substr(0, usage.size()), usage);
    for (const char* needed : {"\nOptions:\n", "  --edge REPORT\n", "  --dyke REPORT\n", "  --csv FILE\n",
                               "  --svg FILE\n", "  --unit TEXT\n", "  --max-depth DEPTH\n",
                               "  --depth-range TOP,BOTTOM\n", "  --line-record FILE\n", "  --ve FACTOR\n", "  --colour window|susc\n", "  --show-dropped\n", "  --model FILE\n", "  --sensor-height HEIGHT\n", "  -h, --help\n",
                               "  --cluster-csv FILE\n", "  --sources FILE\n", "  --source-reach REACH\n", "  --min-depth DEPTH\n", "  --cluster-dx REACH\n", "  -q, --quiet\n",
                               "  --version\n", "Exit status:\n  0 ", "\n  1 ", "depthsection: FILE:LINE: message"}) {
        // The option needles begin with two spaces and end with a newline, so the bracketed
        // options of the usage cannot satisfy them; each option needs its own line in the list.
        // --min-depth and --cluster-dx are not named in the usage at all.
        EXPECT_NE(help.find(needed), std::string_view::npos) << "depthsection help lacks: " << needed;
    }
    // Walks the text line by line: end is the next newline, and begin moves just past it before
    // the next search. The length leaves the newline out, so a line may hold 78 characters.
    std::size_t begin = 0;
    for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n', begin = end + 1)) {
        EXPECT_LE(end - begin, 78u) << help.substr(begin, end - begin);
    }
}

} // namespace
