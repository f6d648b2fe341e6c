#include "cli/progress.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// What a terminal shows after `written`: a carriage return goes back to the start of the line,
// a newline on to the next, any other character overwrites the one under the cursor.
std::vector<std::string> screen(const std::string& written) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : written) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) line[column] = c;
            else line.push_back(c);
            ++column;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

TEST(TerminalLine, AShorterTextLeavesNoTailOfTheOneBefore) {
    const std::vector<std::vector<std::string>> shows = {
        {"a longer text", "short"},
        {"short", "a longer text"},
        {"twelve chars", "six ch", "two"},
        {"same", "SAME"},
    };
    for (const std::vector<std::string>& texts : shows) {
        std::string written;
        cli::TerminalLine line([&](std::string_view text) { written.append(text); });
        for (const std::string& text : texts) {
            line.show(text);
            EXPECT_EQ(screen(written), std::vector<std::string>{text}) << text;
        }
        line.end();
        EXPECT_EQ(screen(written), (std::vector<std::string>{texts.back(), ""}));
    }
}

// Each step that draws the bar shows an estimate of the time left; the end shows none, in a
// shorter line that must not keep the end of the estimate.
TEST(Progress, TheBarsLastLineHoldsTheEndStateAlone) {
    std::string written;
    cli::Progress progress({[&](std::string_view text) { written.append(text); }, true}, "prog", "runs", 503, false);
    for (int i = 0; i < 503; ++i) progress.advance();
    progress.finish();
    const std::vector<std::string> shown = screen(written);
    ASSERT_EQ(shown.size(), 2u) << written;
    EXPECT_TRUE(std::regex_match(shown[0], std::regex(R"(runs \[={30}\] 503/503 \d+:\d\d)"))) << shown[0];
    EXPECT_EQ(shown[1], "");
}

TEST(Progress, CountsToTheTotalInPlainLinesWhenNotOnATerminal) {
    std::string written;
    cli::Progress progress({[&](std::string_view text) { written.append(text); }, false}, "prog", "stations", 40, false);
    for (const std::size_t done : {3u, 12u, 40u}) progress.reach(done);
    progress.finish();
    EXPECT_EQ(written, "prog: stations: 4 of 40\nprog: stations: 8 of 40\nprog: stations: 12 of 40\n"
                       "prog: stations: 16 of 40\nprog: stations: 20 of 40\nprog: stations: 24 of 40\n"
                       "prog: stations: 28 of 40\nprog: stations: 32 of 40\nprog: stations: 36 of 40\n"
                       "prog: stations: 40 of 40\n");
}

} // namespace
