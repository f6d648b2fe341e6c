/*
 * Feeds scripted replies to operatorPause and checks what it prints, which command it runs and how
 * much input it takes. A ReplyCase goes into a ScriptedConsole, which records output and commands;
 * unread then drains the remaining input to show that one pause takes one line. Two further tests
 * cover a console line left open before the message and real execution through the shell.
 */
#include "solver/pause.hpp"

#include "files/console.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using solver::operatorPause;
using files::ScriptedConsole;

// Everything the console has not yet handed out.
std::string unread(ScriptedConsole& console) {
    std::string rest;
    std::array<char, 64> chunk;
    while (const std::size_t got = console.readLine(chunk.data(), chunk.size())) rest.append(chunk.data(), got);
    return rest;
}

struct ReplyCase {
    const char* name;
    std::string input;
    std::vector<std::string> commands;
    std::string leftUnread;
};

// googletest finds this by argument-dependent lookup and shows the case name instead of the
// object's raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class PauseReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PauseReply, RunsWhatTheReplyHolds) {
    const ReplyCase& c = GetParam();
    ScriptedConsole console(c.input);
    operatorPause(console, "singular matrix.");
    EXPECT_EQ(console.output(), "singular matrix.\r\n");
    EXPECT_EQ(console.commands(), c.commands);
    EXPECT_EQ(unread(console), c.leftUnread);
}

const std::string longReply = "echo " + std::string(300, 'a');

// Trailing blanks, tabs and line ends are dropped before the length is judged, while leading
// blanks count: "y \t " shrinks to one character and runs nothing, " y" keeps two and is run. The
// names become part of the test names, so they must be unique and hold letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PauseReply,
    ::testing::Values(
        ReplyCase{"EmptyLine", "\n", {}, ""},
        ReplyCase{"EmptyLineWithCr", "\r\n", {}, ""},
        ReplyCase{"EndOfInput", "", {}, ""},
        ReplyCase{"Blanks", "    \n", {}, ""},
        ReplyCase{"TabsOnly", "\t\t\n", {}, ""},
        ReplyCase{"BlanksAndTabs", " \t \t\r\n", {}, ""},
        ReplyCase{"OneCharacter", "y\n", {}, ""},
        ReplyCase{"OneCharacterAndBlanks", "y \t \n", {}, ""},
        ReplyCase{"TwoCharacters", "ls\n", {"ls"}, ""},
        ReplyCase{"TwoCharactersWithCr", "ls\r\n", {"ls"}, ""},
        ReplyCase{"LastLineWithoutLineEnd", "ls", {"ls"}, ""},
        ReplyCase{"LeadingBlanksStay", "  ls -l \t\n", {"  ls -l"}, ""},
        ReplyCase{"LeadingBlankMakesTwo", " y\n", {" y"}, ""},
        ReplyCase{"OneLineOnly", "ls\npwd\n", {"ls"}, "pwd\n"},
        // However long, the whole line is one command and the next line stays for the next reply.
        ReplyCase{"LongReplyIsRunWhole", longReply + " \t\r\nls\n", {longReply}, "ls\n"},
        // Too long for any interpreter: read whole and not run, rather than run cut short.
        ReplyCase{"ReplyBeyondAnyCommandLine", std::string((1 << 20) + 1, 'x') + "\nls\n", {}, "ls\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pause, ClosesAnOpenConsoleLineFirst) {
    ScriptedConsole open("\n");
    open.write("x");
    operatorPause(open, "singular matrix.");
    EXPECT_EQ(open.output(), "x\r\nsingular matrix.\r\n");

    ScriptedConsole closed("\n");
    closed.write("x\n");
    operatorPause(closed, "singular matrix.");
    EXPECT_EQ(closed.output(), "x\nsingular matrix.\r\n");
}

TEST(Pause, RunsTheReplyThroughTheShellAndCarriesOnWhenItFails) {
    // mkdtemp overwrites the X's in place, so it needs a writable string, and dir can be built
    // from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "pause_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir(pattern);
    const std::filesystem::path marker = dir / "ran";

    // Passing true makes the console really run the commands. The first pause takes the failing
    // "exit 3" and leaves the touch for the second, so the marker must not exist in between.
    ScriptedConsole console("exit 3\ntouch '" + marker.string() + "'\n", true);
    operatorPause(console, "singular matrix.");
    EXPECT_FALSE(std::filesystem::exists(marker));
    operatorPause(console, "singular matrix.");
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(console.output(), "singular matrix.\r\nsingular matrix.\r\n");

    std::filesystem::remove_all(dir);
}

} // namespace
