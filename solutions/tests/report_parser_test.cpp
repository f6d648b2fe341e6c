/*
 * Checks how the fixed-column text of an edgefit or dyke report becomes spans of solutions, and
 * how the two number readers judge a single field. Two tests read whole fixture files, one feeds
 * bare field texts to the number readers, and the others assemble small reports from the line
 * constants below. The layout they rely on is a heading, a parameter line, then for each span a
 * count line followed by that many solution lines, or by one empty line when the count is 0. A
 * report that breaks it must raise ReportFormatError with the number of the line and the reason.
 */
#include "solutions/report_parser.hpp"

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "solutions/tests/test_files.hpp"

namespace solutions {
namespace {

using testing::dataPath;
using testing::readFile;

// The line constants carry their own CR LF, which the parser demands, so a report is made by
// joining them and line numbers can be counted off the sum.
const std::string heading = "0   totf       inc      str     tol \r\n";
const std::string parameters = " 56000.000    65.000    30.000    15.000\r\n";
const std::string countOne = " # of solutions     1 for span  1\r\n";
const std::string countTwo = " # of solutions     2 for span  1\r\n";
const std::string countZero = " # of solutions     0 for span  1\r\n";
// Four right-aligned fields of 12 characters, 48 in all before CR LF. Keep the width when changing
// a number, since the parser checks it.
const std::string edgeLine = "    1234.568      56.400     -12.250    .346E-02\r\n";
// The half-width 25.000 stands fourth, before the susceptibility, and brings the line to 60
// characters.
const std::string dykeLine = "     700.000      40.000      80.000      25.000    .123E-01\r\n";

TEST(ReportParser, ReadsTheEdgeFixtureAsWritten) {
    const Report report = parseReport(readFile(dataPath("survey.edgefit.rep")), Program::edge);
    ASSERT_EQ(report.spans.size(), 3u);
    EXPECT_EQ(report.parameterLine, " 56000.000    65.000    30.000    15.000");
    EXPECT_EQ(report.lineCount, 11);

    const ReportSpan& first = report.spans[0];
    EXPECT_EQ(first.line, 3);
    // The raw three-character field is kept beside its trimmed text, so a report can be matched
    // column by column.
    EXPECT_EQ(first.spanField, "  1");
    EXPECT_EQ(first.spanText, "1");
    ASSERT_EQ(first.solutions.size(), 3u);
    EXPECT_EQ(first.solutions[0].x0.text, "1234.568");
    EXPECT_DOUBLE_EQ(*first.solutions[0].x0.number, 1234.568);
    EXPECT_EQ(first.solutions[0].susc.text, ".346E-02");
    EXPECT_DOUBLE_EQ(*first.solutions[0].susc.number, 0.00346);
    EXPECT_EQ(first.solutions[1].susc.text, ".250");
    // A field of asterisks has neither text nor value.
    EXPECT_EQ(first.solutions[2].x0.text, "");
    EXPECT_FALSE(first.solutions[2].x0.number.has_value());
    EXPECT_EQ(first.solutions[2].dip.text, "-.500");
    EXPECT_EQ(first.solutions[2].susc.text, "1000.");
    // Edge lines have no half-width field, so it stays empty instead of taking a neighbour's
    // value.
    EXPECT_TRUE(first.solutions[2].halfwidth.text.empty());

    EXPECT_TRUE(report.spans[1].solutions.empty());
    // A three-digit exponent pushes the E out of the field: .120-119 stands for 0.120e-119.
    EXPECT_EQ(report.spans[2].solutions[0].susc.text, ".120-119");
    EXPECT_EQ(report.spans[2].solutions[0].line, 10);
}

TEST(ReportParser, ReadsTheDykeFixtureWithItsFifthValue) {
    const Report report = parseReport(readFile(dataPath("survey.dyke.rep")), Program::dyke);
    ASSERT_EQ(report.spans.size(), 3u);
    const ReportSolution& s = report.spans[0].solutions[0];
    EXPECT_EQ(s.halfwidth.text, "25.000");
    EXPECT_EQ(s.susc.text, ".123E-01");
    EXPECT_FALSE(report.spans[0].solutions[1].halfwidth.number.has_value());
}

// A general field carries three significant digits, either in fixed form or as a fraction with an
// exponent. The refused texts each miss that by a little: 1.5 has two digits, 1.234 has four,
// .123E-2 has a one-digit exponent, and .123-12 lacks the E that a two-digit exponent needs.
TEST(ReportParser, GeneralFieldValues) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {".346E-02", 0.00346}, {"-.500E-01", -0.05}, {".120-119", 1.2e-120}, {".999+120", 9.99e119},
        {"1000.", 1000.0},     {"4.50", 4.5},        {".000", 0.0},          {"-123.", -123.0},
        {"1.5", std::nullopt}, {"1.234", std::nullopt}, {".12E-02", std::nullopt}, {".123E-2", std::nullopt},
        {".123-12", std::nullopt}, {"E-02", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> value = parseGeneralText(c.text);
        // Stops the test on a mismatch, so that c.value is known to be set wherever value is.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
        }
    }
    // Fixed fields need exactly three decimals and take no exponent; the zero before the point may
    // be absent.
    EXPECT_DOUBLE_EQ(*parseFixedText("-.500"), -0.5);
    EXPECT_FALSE(parseFixedText("12.34").has_value());
    EXPECT_FALSE(parseFixedText("1.5e3").has_value());
}

struct Malformed {
    const char* name;
    std::string text;
    Program program;
    // Counted from 1. When the text ends too early, it is the line that should have come next.
    std::int32_t line;
    // Part of the expected error text, or nullptr for a report that must be accepted; line is then
    // not looked at.
    const char* message;
};

TEST(ReportParser, RefusesEverythingOutsideTheLayout) {
    const Malformed cases[] = {
        {"empty file", "", Program::edge, 1, "empty file"},
        {"foreign file", "program,span,x0\r\n", Program::edge, 1, "not an edgefit or dyke report"},
        {"heading without CR", "0   totf       inc      str     tol \n" + parameters, Program::edge, 1,
         "does not end with CR LF"},
        {"no parameter line", heading, Program::edge, 2, "parameter line is missing"},
        {"short parameter line", heading + " 56000.000    65.000    30.000   15.000\r\n", Program::edge, 2,
         "not a parameter line"},
        {"bad count", heading + parameters + " # of solutions     x for span  1\r\n", Program::edge, 3,
         "not a count line"},
        {"count line too long", heading + parameters + " # of solutions     1 for span   1\r\n", Program::edge, 3,
         "not a count line"},
        {"report ends inside a span", heading + parameters + countTwo + edgeLine, Program::edge, 5,
         "report ends after 1 of 2 solution lines of span 1"},
        {"fewer lines than the count", heading + parameters + countTwo + edgeLine + countOne + edgeLine,
         Program::edge, 5, "announces 2 solution lines but fewer follow"},
        {"more lines than the count", heading + parameters + countOne + edgeLine + edgeLine, Program::edge, 5,
         "more solution lines than its count says"},
        {"count 0 without empty line", heading + parameters + countZero + countOne + edgeLine, Program::edge, 4,
         "must be empty"},
        {"count 0 at the end", heading + parameters + countZero, Program::edge, 4, "an empty line must follow"},
        {"dyke line in an edge report", heading + parameters + countOne + dykeLine, Program::edge, 4,
         "60-character solution line: this is a dyke report, not an edgefit one"},
        {"edge line in a dyke report", heading + parameters + countOne + edgeLine, Program::dyke, 4,
         "48-character solution line: this is an edgefit report, not a dyke one"},
        {"two decimals", heading + parameters + countOne + "     1234.56      56.400     -12.250    .346E-02\r\n",
         Program::edge, 4, "field 1 (x0) is not an F12.3 number"},
        {"blank inside a field", heading + parameters + countOne + "    1234.568      56.400     -12 250    .346E-02\r\n",
         Program::edge, 4, "field 3 (dip) is not an F12.3 number"},
        {"general field in fixed form", heading + parameters + countOne + "    1234.568      56.400     -12.250    .346    \r\n" ,
         Program::edge, 0, nullptr},
        {"bad general field", heading + parameters + countOne + "    1234.568      56.400     -12.250    0.346E-2\r\n",
         Program::edge, 4, "field 4 (susc) is not a G12.3 number"},
        {"last line without line end", heading + parameters + countOne + edgeLine.substr(0, 48), Program::edge, 4,
         "does not end with CR LF"},
        {"stray CR", heading + parameters + countZero + "\r\r\n", Program::edge, 4, "must be empty"},
        {"trailing text", heading + parameters + countZero + "\r\n" + "\x1a", Program::edge, 5, "not a count line"},
    };
    for (const Malformed& c : cases) {
        // Adds the case name to any failure until the end of this pass of the loop.
        SCOPED_TRACE(c.name);
        if (c.message == nullptr) {
            EXPECT_NO_THROW(parseReport(c.text, c.program));
            continue;
        }
        try {
            parseReport(c.text, c.program);
            ADD_FAILURE() << "accepted";
        } catch (const ReportFormatError& error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// A report may stop after its parameter line. A span field of asterisks is also accepted: the raw
// field is kept, but the text is empty as there is no number to show.
TEST(ReportParser, AcceptsAReportWithoutSpansAndAsteriskSpans) {
    EXPECT_TRUE(parseReport(heading + parameters, Program::dyke).spans.empty());
    const Report report = parseReport(heading + parameters + " # of solutions     1 for span***\r\n" + edgeLine,
                                      Program::edge);
    EXPECT_EQ(report.spans[0].spanField, "***");
    EXPECT_EQ(report.spans[0].spanText, "");
}

} // namespace
} // namespace solutions
