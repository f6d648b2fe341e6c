#include "files/report_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/run_error.hpp"
#include "files/units.hpp"
#include "files/console.hpp"
#include "temporary_directory.hpp"

namespace {

using files::ErrorCode;
using files::ReportWriter;
using files::RunError;
using files::Units;

const std::string kHeading = "0   totf       inc      str     tol ";

// The worked report: two solutions for span 1, none for span 3.
const double kSpanOne[] = {1234.5678, 56.4, -12.25, 0.0034567, 850, 20.125, 35, 0.25};

void writeWorkedReport(ReportWriter& writer) {
    writer.writeHeading();
    writer.writeParameters(56000, 65, 30, 15);
    writer.writeCount(2, 1);
    writer.writeSolutions(kSpanOne, 2, 4);
    writer.writeCount(0, 3);
    writer.writeSolutions(nullptr, 0, 4);
}

class ReportWriterTest : public files::testing::InTemporaryDirectory {
protected:
    files::ScriptedConsole console_;
};

TEST_F(ReportWriterTest, DiskReportHoldsCrLfLinesAndOnlyTheNewReport) {
    const std::string report = "report.txt";
    writeFile(report, std::string(10000, 'x') + "\r\n");

    Units units("edgefit", {report}, console_);
    ReportWriter writer(units);
    writeWorkedReport(writer);
    writer.finish();
    units.closeAll();

    EXPECT_EQ(readFile(report), kHeading + "\r\n"
                                " 56000.000    65.000    30.000    15.000\r\n"
                                " # of solutions     2 for span  1\r\n"
                                "    1234.568      56.400     -12.250    .346E-02\r\n"
                                "     850.000      20.125      35.000    .250    \r\n"
                                " # of solutions     0 for span  3\r\n"
                                "\r\n");
    EXPECT_EQ(console_.output(), "");
}

TEST_F(ReportWriterTest, DiskLinesKeepAFullFirstFieldAndShowOverflowAsAsterisks) {
    const std::string report = "dyke.txt";
    Units units("dyke", {report}, console_);
    ReportWriter writer(units);
    const double row[] = {-1e9, 1.0005, 0.0625, 9.9996, 999.7};
    writer.writeParameters(123456.789, -0.0004, -0.00004, 0);
    writer.writeCount(100000, 1000);
    writer.writeSolutions(row, 1, 5);
    units.closeAll();

    EXPECT_EQ(readFile(report), "123456.789     -.000      .000      .000\r\n"
                                " # of solutions ***** for span***\r\n"
                                "************       1.001        .063      10.000   1000.    \r\n");
}

TEST_F(ReportWriterTest, LargeSpanReachesTheFileWhole) {
    const std::string report = "large.txt";
    Units units("dyke", {report}, console_);
    ReportWriter writer(units);
    constexpr std::size_t rows = 20000; // several 64 KiB pieces
    std::vector<double> values(rows * 5);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) / 8;
    writer.writeSolutions(values.data(), rows, 5);
    units.closeAll();

    const std::string text = readFile(report);
    ASSERT_EQ(text.size(), rows * 62);
    EXPECT_EQ(text.substr(0, 62), "        .000        .125        .250        .375    .500    \r\n");
    EXPECT_EQ(text.substr(text.size() - 62), "   12499.375   12499.500   12499.625   12499.750    .125E+05\r\n");
}

TEST_F(ReportWriterTest, FullDeviceFailsAtTheFirstStatement) {
    Units units("edgefit", {"/dev/full"}, console_);
    ReportWriter writer(units);
    try {
        writer.writeHeading();
        FAIL() << "the heading line was accepted";
    } catch (const RunError& error) {
        EXPECT_EQ(error.code(), ErrorCode::F6422);
        EXPECT_EQ(error.statement(), files::Statement::write);
        EXPECT_EQ(error.fileName(), "/dev/full");
    }
    writer.finish(); // a disk unit: nothing more to send, and nothing raised
}

// A file size limit makes the file system refuse the rest of a long span part way; the lines
// of the earlier statements and the complete lines of the failing one are in the file, and no
// part of a line is.
TEST_F(ReportWriterTest, LinesBeforeAFailedWriteStayInTheFile) {
    // Over no old report and over a long one that is still being cut when the limit is hit.
    for (const std::size_t olderSize : {std::size_t{0}, std::size_t{300000}}) {
        if (olderSize > 0) writeFile("limited.txt", std::string(olderSize, 'x'));
        const std::string report = "limited.txt";
        std::vector<double> values(1000 * 4, 1.5);
        bool failed = false;
        ErrorCode code = ErrorCode::F6421;
        {
            const files::testing::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.set());
            Units units("edgefit", {report}, console_);
            ReportWriter writer(units);
            try {
                writer.writeHeading();
                writer.writeParameters(56000, 65, 30, 15);
                writer.writeSolutions(values.data(), 1000, 4);
            } catch (const RunError& error) {
                failed = true;
                code = error.code();
            }
            units.closeAll();
        }

        EXPECT_TRUE(failed);
        EXPECT_EQ(code, ErrorCode::F6422);
        const std::string text = readFile(report);
        // 80 bytes of heading and parameter lines, then 80 whole solution lines of 50 bytes.
        EXPECT_EQ(text.size(), 4080u);
        EXPECT_EQ(text.substr(0, 80), kHeading + "\r\n 56000.000    65.000    30.000    15.000\r\n");
        EXPECT_EQ(text.substr(4030), "       1.500       1.500       1.500    1.50    \r\n");
    }
}

// On the console, the carriage-control character becomes the table's bytes before the line.
TEST_F(ReportWriterTest, ConsoleDeviceSendsCarriageControlInPlaceOfTheFirstCharacter) {
    Units units("edgefit", {"con"}, console_);
    ReportWriter writer(units);
    writer.writeHeading();
    writer.writeParameters(123456.789, 65, 30, 15);
    writer.writeCount(2, 1);
    writer.writeSolutions(kSpanOne, 2, 4);
    writer.writeCount(0, 3);
    writer.writeSolutions(nullptr, 0, 4);
    writer.writeCount(0, 4);

    EXPECT_EQ(console_.output(), "\r\n   totf       inc      str     tol "
                                 "\r\n\f\b \r23456.789    65.000    30.000    15.000"
                                 "\r\n# of solutions     2 for span  1"
                                 "\r\n   1234.568      56.400     -12.250    .346E-02"
                                 "\r\n    850.000      20.125      35.000    .250    "
                                 "\r\n# of solutions     0 for span  3"
                                 "\r\n" // the empty line: a blank line whose blank is not sent
                                 "\r\n# of solutions     0 for span  4");
    ASSERT_TRUE(console_.lineOpen());
    const std::string sent = console_.output();
    writer.finish();
    EXPECT_EQ(console_.output(), sent + "\r\n");
}

TEST_F(ReportWriterTest, ConsoleFirstLineAndFinalLineEnd) {
    const struct {
        bool writeStopLine;
        const char* output;
    } cases[] = {
        // A blank first line gets nothing before it; the open line is ended at the finish.
        {false, "# of solutions     0 for span  1\r\n"},
        // The stop line has ended the console's line: the finish adds nothing.
        {true, "# of solutions     0 for span  1Stop - Program terminated.\r\n"},
    };
    for (const auto& c : cases) {
        files::ScriptedConsole console;
        Units units("edgefit", {"CON"}, console);
        ReportWriter writer(units);
        writer.writeCount(0, 1);
        if (c.writeStopLine) console.write("Stop - Program terminated.\r\n");
        writer.finish();
        EXPECT_EQ(console.output(), c.output);
    }
}

TEST_F(ReportWriterTest, OtherDevicesEndWithALineEndOnceALineWentOut) {
    Units units("dyke", {"ERR"}, console_);
    ReportWriter writer(units);
    writer.writeSolutions(nullptr, 0, 5); // first line, blank: nothing before it, nothing of it
    writer.writeHeading();
    console_.write("Stop - Program terminated.\r\n"); // does not concern standard error
    writer.finish();
    EXPECT_EQ(console_.error(), "\r\n\r\n   totf       inc      str     tol \r\n");
}

// Standard output full, closed or abandoned by its reader, and standard error closed: the
// statement that could not reach the stream fails as a disk write would.
TEST_F(ReportWriterTest, ConsoleAndErrorDevicesThatRefuseWritesFailTheStatement) {
    const struct {
        const char* device;
        int error;
        ErrorCode code;
    } cases[] = {
        {"CON", ENOSPC, ErrorCode::F6422},
        {"CON", EBADF, ErrorCode::F6421},
        {"CON", EPIPE, ErrorCode::F6421},
        {"ERR", EBADF, ErrorCode::F6421},
    };
    for (const auto& c : cases) {
        files::ScriptedConsole console;
        Units units("edgefit", {c.device}, console);
        ReportWriter writer(units);
        writer.writeHeading();
        if (std::string_view(c.device) == "CON") console.failOutput(c.error);
        else console.failError(c.error);
        try {
            writer.writeCount(0, 1);
            ADD_FAILURE() << c.device << ": the refused line was accepted";
        } catch (const RunError& error) {
            EXPECT_EQ(error.code(), c.code) << c.device << " " << c.error;
            EXPECT_EQ(error.statement(), files::Statement::write);
            EXPECT_EQ(error.fileName(), c.device);
        }
        writer.finish(); // nowhere to send the last line end: nothing raised
    }
}

TEST_F(ReportWriterTest, UnconnectedReportFinishesQuietly) {
    Units units("edgefit", {}, console_);
    ReportWriter writer(units);
    writer.finish();
    EXPECT_EQ(console_.output(), "");
    EXPECT_FALSE(units.reportConnected());
}

TEST_F(ReportWriterTest, RefusedConnectionFailsTheFirstWriteWithOpen) {
    Units units("edgefit", {"missing/report.txt"}, console_);
    ReportWriter writer(units);
    try {
        writer.writeHeading();
        FAIL() << "a report in a missing directory was connected";
    } catch (const RunError& error) {
        EXPECT_EQ(error.statement(), files::Statement::open);
        EXPECT_EQ(error.code(), ErrorCode::F6416);
    }
    writer.finish();
}

} // namespace
