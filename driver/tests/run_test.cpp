#include "driver/run.hpp"

#include <algorithm>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "files/tests/temporary_directory.hpp"

namespace {

// A model of two points per window whose estimate is read straight off the window: the position
// of its first point, the field value of its first point as the depth, the second as the dip.
// A depth of zero or more counts the window, as the real models do.
struct EchoModel {
    static constexpr std::string_view program = "echo";
    static constexpr std::int32_t pointsPerWindow = 2;
    static constexpr int valuesPerSolution = 3;
    static constexpr driver::StatementLines statementLines{89, 91};

    explicit EchoModel(files::Console&) {}
    void solveWindow(double* positions, double* fieldValues, driver::ModelBlock& block) {
        block.x0 = positions[0];
        block.depth = fieldValues[0];
        block.dip = fieldValues[1];
        if (block.depth >= 0.0) driver::countWindow(block);
    }
    static bool stores(const driver::ModelBlock& block) { return block.depth > 0.0; }
    static void record(const driver::ModelBlock& block, double* solution) {
        solution[0] = block.x0;
        solution[1] = block.depth;
        solution[2] = block.dip;
    }
};

class Run : public files::testing::InTemporaryDirectory {
protected:
    // Runs the echo model on `deck` and returns the report.
    std::string report(const std::string& deck, unsigned threads = 1) {
        writeFile("deck.dat", deck);
        files::ScriptedConsole console;
        status = driver::run<EchoModel>({"deck.dat", "report.txt"}, console, threads);
        output = console.output();
        error = console.error();
        return readFile("report.txt");
    }
    int status = -1;
    std::string output;
    std::string error;
};

const std::string heading = "0   totf       inc      str     tol \r\n";

TEST_F(Run, AWindowCountedButNotStoredLeavesNoEntry) {
    // Windows 1 and 3 agree; window 2 has depth 0, so 1 and 3 are neighbours in the list.
    const std::string text = report("1 0 0\n1 0.5\n1\n10 5\n20 0\n10.2 5.1\n99 7\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, heading +
                        "     1.000      .000      .000      .500\r\n"
                        " # of solutions     2 for span  1\r\n"
                        "      10.000       5.000    .000    \r\n"
                        "      10.200       5.100    7.00    \r\n");
    EXPECT_EQ(output, "Stop - Program terminated.\r\n");
}

TEST_F(Run, LongProfilesHaveNoCapacity) {
    struct Case {
        int points;
        const char* countLine;
        const char* lastLine;
    };
    for (const Case& c : {Case{800, " # of solutions   799 for span  1\r\n", "     798.000       2.000    2.00    \r\n"},
                          Case{5000, " # of solutions  4999 for span  1\r\n", "    4998.000       2.000    2.00    \r\n"}}) {
        std::string deck = "1 0 0\n1 1.5\n1\n";
        for (int i = 0; i < c.points; ++i) deck += std::to_string(i) + ". 2.\n";
        const std::string text = report(deck);
        EXPECT_EQ(status, 0);
        EXPECT_NE(text.find(c.countLine), std::string::npos) << c.points;
        EXPECT_TRUE(text.ends_with(c.lastLine)) << c.points;
    }
}

TEST_F(Run, SpansBeyondTheProfileAndEmptyEntries) {
    // A span too long for any window, the largest span, and two entries the "/" left at zero.
    const std::string text = report("1 0 0\n4 0.5\n3 2147483647 /\n1 1\n1.2 1\n1.4 1\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, heading +
                        "     1.000      .000      .000      .500\r\n"
                        " # of solutions     0 for span  3\r\n\r\n"
                        " # of solutions     0 for span***\r\n\r\n"
                        " # of solutions     3 for span  0\r\n"
                        "       1.000       1.000    1.00    \r\n"
                        "       1.200       1.000    1.00    \r\n"
                        "       1.400       1.000    1.00    \r\n"
                        " # of solutions     3 for span  0\r\n"
                        "       1.000       1.000    1.00    \r\n"
                        "       1.200       1.000    1.00    \r\n"
                        "       1.400       1.000    1.00    \r\n");
}

TEST_F(Run, ANegativeSpanEndsTheRunAfterTheSpansBeforeIt) {
    const std::string text = report("1 0 0\n3 0.5\n1 -4 1\n1 1\n2 1\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text, heading +
                        "     1.000      .000      .000      .500\r\n"
                        " # of solutions     0 for span  1\r\n\r\n");
    EXPECT_EQ(error, "echo: deck.dat: negative span -4 in the span list\n");
    EXPECT_EQ(output, "");
}

TEST_F(Run, SharedOutWindowsGiveTheSameReport) {
    // Each span's lines are written while the next is fitted, and the first span is fitted while
    // the profile is read, its records converted on many threads; also when a negative span or
    // a bad record far down ends the run, and with records of other forms in between.
    struct Case {
        const char* spans;
        const char* tail;
        const char* between;
    };
    for (const Case& c : {Case{"3 0.75\n1 3 7\n", "", ""}, Case{"4 0.75\n1 3 -7 2\n", "", ""},
                          Case{"2 0.75\n1 3\n", "5. bad\n6. 1.\n", ""},
                          Case{"2 0.75\n1 3\n", "", "2*1.5E2\n"}}) {
        std::string deck = std::string("1 0 0\n") + c.spans;
        for (int i = 0; i < 100000; ++i) {
            deck += std::to_string(i) + ". " + std::to_string((i * 7919) % 13 - 2) + ".\n";
            if (i % 30000 == 29999) deck += c.between;
        }
        deck += c.tail;
        const std::string alone = report(deck, 1);
        const int aloneStatus = status;
        const std::string aloneError = error;
        for (unsigned threads : {4u, 7u}) {
            EXPECT_EQ(report(deck, threads), alone) << c.spans << threads;
            EXPECT_EQ(status, aloneStatus);
            EXPECT_EQ(error, aloneError);
        }
    }
}

// The threads that wait for the profile fit the windows of what has been read: they hear of the
// records a part at a time, also when every record is of the usual form and read in runs.
TEST_F(Run, AWatcherHearsOfAPlainProfileWhileItIsRead) {
    struct Watcher final : driver::ProfileWatcher {
        std::vector<std::size_t> heard;
        void profileRead(const double*, const double*, std::size_t points) override { heard.push_back(points); }
        void readingAlongEnds() override {}
    } watcher;
    std::string deck = "1 0 0\n1 0.5\n1\n";
    for (int i = 0; i < 200000; ++i) deck += std::to_string(i) + ". 2.\n";
    writeFile("deck.dat", deck);
    files::ScriptedConsole console;
    driver::Session session(EchoModel::program, {"deck.dat", "report.txt"}, console, EchoModel::statementLines);
    session.readDeck(&watcher);
    ASSERT_EQ(session.points(), 200000u);
    ASSERT_GE(watcher.heard.size(), 4u);
    EXPECT_LE(watcher.heard.front(), 200000u / 4);
    EXPECT_TRUE(std::is_sorted(watcher.heard.begin(), watcher.heard.end()));
}

// A file size limit stops the report part way through a long span: the lines rendered on many
// threads reach the file in the same pieces as from one, so the same bytes are there.
TEST_F(Run, AReportCutShortBySizeHoldsTheSameBytesFromManyThreads) {
    std::string deck = "1 0 0\n1 1.5\n1\n";
    for (int i = 0; i < 60000; ++i) deck += std::to_string(i) + ". 2.\n";
    writeFile("deck.dat", deck);
    std::string reports[2], errors[2];
    int statuses[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        const files::testing::FileSizeLimit limit(1000000);
        ASSERT_TRUE(limit.set());
        files::ScriptedConsole console;
        statuses[i] = driver::run<EchoModel>({"deck.dat", "report.txt"}, console, i == 0 ? 1 : 6);
        reports[i] = readFile("report.txt");
        errors[i] = console.error();
    }
    EXPECT_EQ(statuses[0], 1);
    EXPECT_EQ(statuses[1], statuses[0]);
    EXPECT_NE(errors[0].find("F6422"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_GT(reports[0].size(), 500000u);
    EXPECT_EQ(reports[1], reports[0]);
}

// The report refused at a span's count line, before any of its lines: the threads rendering
// them or fitting beside the writing stop, and the run ends as it does on one thread.
TEST_F(Run, AReportRefusedAtACountLineEndsTheRunFromManyThreads) {
    std::string deck = "1 0 0\n3 1.5\n1 2 3\n";
    for (int i = 0; i < 60000; ++i) deck += std::to_string(i) + ". 2.\n";
    const std::string whole = report(deck);
    std::vector<std::size_t> countLines;
    for (std::size_t at = whole.find(" # of"); at != std::string::npos; at = whole.find(" # of", at + 1)) {
        countLines.push_back(at);
    }
    ASSERT_EQ(countLines.size(), 3u);
    for (const std::size_t limitBytes : countLines) {
        std::string reports[2], errors[2];
        int statuses[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            const files::testing::FileSizeLimit limit(limitBytes);
            ASSERT_TRUE(limit.set());
            files::ScriptedConsole console;
            statuses[i] = driver::run<EchoModel>({"deck.dat", "report.txt"}, console, i == 0 ? 1 : 6);
            reports[i] = readFile("report.txt");
            errors[i] = console.error();
        }
        EXPECT_EQ(statuses[0], 1) << limitBytes;
        EXPECT_EQ(statuses[1], statuses[0]) << limitBytes;
        EXPECT_NE(errors[0].find("echo(89) : run-time error F6422"), std::string::npos) << errors[0];
        EXPECT_EQ(errors[1], errors[0]) << limitBytes;
        EXPECT_EQ(reports[0], whole.substr(0, limitBytes));
        EXPECT_EQ(reports[1], reports[0]) << limitBytes;
    }
}

TEST(SurveyAngles, SteepInclinationsAreTakenAsTheyAre) {
    driver::ModelBlock block;
    block.rad = driver::degreeToRadian;
    driver::setSurveyAngles(block, 89.6, 30.0);
    EXPECT_EQ(block.ince, block.incr);
    driver::setSurveyAngles(block, 89.5, 30.0);
    EXPECT_NE(block.ince, block.incr);
    EXPECT_DOUBLE_EQ(block.ince, std::atan(std::tan(block.incr) / std::cos(block.strr)));
    driver::setSurveyAngles(block, -30.0, 0.0);
    EXPECT_DOUBLE_EQ(block.ince, block.incr);
    EXPECT_EQ(block.rad, 0.01745329231621442);
}

} // namespace
