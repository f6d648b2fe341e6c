#include "solutions/solution_table.hpp"

#include <string>

#include <gtest/gtest.h>

#include "solutions/tests/test_files.hpp"

namespace solutions {
namespace {

using testing::dataPath;
using testing::readFile;

TEST(SolutionTable, CopiesBothReportsByteForByte) {
    SolutionTable table;
    table.add(parseReport(readFile(dataPath("survey.edgefit.rep")), Program::edge));
    table.add(parseReport(readFile(dataPath("survey.dyke.rep")), Program::dyke));
    // Span 3 of the edge report and span 2 of the dyke report keep nothing: no rows.
    EXPECT_EQ(csvText(table, reportColumns()),
              "program,span,x0,depth,dip,halfwidth,susc\r\n"
              "edge,1,1234.568,56.400,-12.250,,.346E-02\r\n"
              "edge,1,850.000,20.125,35.000,,.250\r\n"
              "edge,1,,10.000,-.500,,1000.\r\n"
              "edge,2,300.000,100.000,90.000,,.120-119\r\n"
              "edge,2,310.000,105.500,,,-.500E-01\r\n"
              "dyke,1,700.000,40.000,80.000,25.000,.123E-01\r\n"
              "dyke,1,705.000,42.000,82.000,,4.50\r\n"
              "dyke,3,9000.000,35.000,100.000,5.000,-.250\r\n");
}

TEST(SolutionTable, SurveyColumnsMixReportTextWithComputedNumbers) {
    const SurveyDeck deck = readSurveyDeck(readFile(dataPath("survey.dek")));
    SolutionTable table;
    table.add(parseReport(readFile(dataPath("survey.dyke.rep")), Program::dyke), {"L10, north", 2, &deck});
    ASSERT_EQ(table.rows.size(), 3u);
    // The deck's points are 100 apart: a dyke window of span 3 reaches 9 * 3 * 100.
    EXPECT_EQ(table.rows[2].window, 2700.0);
    EXPECT_EQ(table.rows[2].span, 3);
    EXPECT_EQ(table.rows[2].reportLine, 7);
    table.rows[0].x = 500000.25;
    table.rows[0].y = 6.5e6;
    table.rows[0].groundDepth = 1e-7;
    table.rows[0].cluster = 4;
    EXPECT_EQ(csvText(table, surveyColumns(true, false, true)),
              "line,segment,program,span,window,x0,x,y,lon,lat,depth,ground_depth,dip,halfwidth,susc,cluster\r\n"
              "\"L10, north\",2,dyke,1,900,700.000,500000.25,6500000,,,40.000,1e-07,80.000,25.000,.123E-01,4\r\n"
              "\"L10, north\",2,dyke,1,900,705.000,,,,,42.000,,82.000,,4.50,\r\n"
              "\"L10, north\",2,dyke,3,2700,9000.000,,,,,35.000,,100.000,5.000,-.250,\r\n");
}

TEST(SolutionTable, QuotesOnlyFieldsThatNeedIt) {
    struct Case {
        const char* field;
        const char* csv;
    };
    const Case cases[] = {
        {"", ""},           {".346E-02", ".346E-02"},      {"a,b", "\"a,b\""},
        {"say \"x\"", "\"say \"\"x\"\"\""}, {"two\r\nlines", "\"two\r\nlines\""}, {"lf\n", "\"lf\n\""},
    };
    for (const Case& c : cases) {
        std::string out;
        appendCsvField(out, c.field);
        EXPECT_EQ(out, c.csv) << c.field;
    }
}

} // namespace
} // namespace solutions
