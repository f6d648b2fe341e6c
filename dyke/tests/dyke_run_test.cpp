#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "driver/run.hpp"
#include "dyke/dyke_model.hpp"
#include "files/tests/temporary_directory.hpp"

namespace {

class DykeRun : public files::testing::InTemporaryDirectory {};

// A deck of `points` readings 10 m apart over a dyke every `period` metres, with a field value
// of 0 (which makes the operator pause) at every reading i with i % pauseEvery == pauseAt.
std::string pausingDeck(const std::string& spans, int points, double period, int pauseEvery, int pauseAt) {
    std::string deck = "50000. 60. 0.\n" + spans;
    for (int i = 0; i < points; ++i) {
        const double x = 10.0 * i;
        const double v = std::fmod(x, period) - period / 2.0;
        const double t = i % pauseEvery == pauseAt ? 0.0 : 100.0 + 5000.0 * (60.0 / (v * v + 3600.0));
        deck += std::to_string(x) + " " + std::to_string(t) + "\n";
    }
    return deck;
}

// Field values of 0 make the operator pause. However the windows are shared out, the operator
// sees the same pauses in the same order, each reply is taken by the same window, and the report
// is the same; also when a pause comes in the first windows of a span, which may be fitted while
// the span before it is finished.
TEST_F(DykeRun, PausesKeepTheirOrderWhenWindowsAreSharedOut) {
    for (const int pauseAt : {4000, 40}) {
        writeFile("deck.dat", pausingDeck("3 5.\n1 3 2\n", 60000, 3000.0, 9001, pauseAt));
        std::string replies;
        for (int r = 0; r < 200; ++r) replies += "reply" + std::to_string(r) + "\n";

        struct Outcome {
            std::string report, output;
            std::vector<std::string> commands;
            int status;
        };
        const auto runWith = [&](unsigned threads) {
            files::ScriptedConsole console(replies);
            const int status = driver::run<dyke::DykeModel>({"deck.dat", "report.txt"}, console, threads);
            return Outcome{readFile("report.txt"), console.output(), console.commands(), status};
        };
        const Outcome alone = runWith(1);
        const Outcome shared = runWith(4);
        EXPECT_EQ(alone.status, 0);
        EXPECT_GT(alone.commands.size(), 10u);
        EXPECT_EQ(alone.commands[0], "reply0");
        EXPECT_EQ(shared.status, alone.status);
        EXPECT_EQ(shared.commands, alone.commands);
        EXPECT_EQ(shared.output, alone.output);
        EXPECT_EQ(shared.report, alone.report) << pauseAt;
    }
}

// The report lines of a span reach the file before the operator sees the next span's pauses,
// however many threads fit and write: a command run at a pause finds the same report. (The
// first span's lines are more than one piece, so they are rendered apart from the report.)
TEST_F(DykeRun, APauseFindsTheLinesOfTheSpansBeforeItWritten) {
    writeFile("deck.dat", pausingDeck("3 5.\n1 2 3\n", 40000, 600.0, 15001, 9000));
    std::string replies;
    for (int r = 0; r < 100; ++r) replies += "wc -c < report.txt >> sizes.txt\n";
    const auto sizesAtPauses = [&](unsigned threads) {
        writeFile("sizes.txt", "");
        files::ScriptedConsole console(replies, true);
        EXPECT_EQ(driver::run<dyke::DykeModel>({"deck.dat", "report.txt"}, console, threads), 0);
        return readFile("sizes.txt");
    };
    const std::string alone = sizesAtPauses(1);
    EXPECT_GT(std::count(alone.begin(), alone.end(), '\n'), 5);
    EXPECT_NE(alone.find("165283\n"), std::string::npos) << alone;
    EXPECT_EQ(sizesAtPauses(4), alone);
}

} // namespace
