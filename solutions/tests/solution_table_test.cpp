#include "solutions/solution_table.hpp"

#include <string>
#include <vector>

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
    // A deck of the vertical derivative continued upward by 15: depths below the continued sensor.
    table.add(parseReport(readFile(dataPath("survey.dyke.rep")), Program::dyke), {"L10, north", 2, &deck, 15.0, InputKind::dz});
    ASSERT_EQ(table.rows.size(), 3u);
    // The deck's points are 100 apart: a dyke window of span 3 reaches 9 * 3 * 100, in steps of 300,
    // and the program saw the depth 35 at 50.
    EXPECT_EQ(table.rows[2].window, 2700.0);
    EXPECT_DOUBLE_EQ(*table.rows[2].depthSteps, 50.0 / 300.0);
    EXPECT_EQ(table.rows[2].span, 3);
    EXPECT_EQ(table.rows[2].reportLine, 7);
    table.rows[0].x = 500000.25;
    table.rows[0].y = 6.5e6;
    table.rows[0].groundDepth = 1e-7;
    table.rows[0].cluster = 4;
    EXPECT_EQ(csvText(table, surveyColumns(true, false, true)),
              "line,segment,program,input,span,window,x0,x,y,lon,lat,depth,ground_depth,dip,halfwidth,susc,cluster\r\n"
              "\"L10, north\",2,dyke,dz,1,900,700.000,500000.25,6500000,,,40.000,0,80.000,25.000,.123E-01,4\r\n"
              "\"L10, north\",2,dyke,dz,1,900,705.000,,,,,42.000,,82.000,,4.50,\r\n"
              "\"L10, north\",2,dyke,dz,3,2700,9000.000,,,,,35.000,,100.000,5.000,-.250,\r\n");
}

// Values computed here are written in fixed notation to the digits they carry: metres to the
// millimetre, degrees to 1e-9; what is zero up to rounding as "0". The shortest round trip wrote
// "5e+05" and "1e-05" here.
TEST(SolutionTable, ComputedColumnsAreFixedToTheirDigits) {
    struct Case {
        Column column;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {Column::x, 500000.0, "500000"},
        {Column::y, 100000.0, "100000"},
        {Column::y, 6500000.0012345, "6500000.001"},
        {Column::x, 0.0005, "0.001"},
        {Column::x, -0.0004, "0"},
        {Column::window, 899.9999999999999, "900"},
        {Column::groundDepth, 3.5083546492674384e-15, "0"},
        {Column::elevation, -12.3456, "-12.346"},
        {Column::elevation, 1e20, "100000000000000000000"},
        {Column::lon, 15.123456789123, "15.123456789"},
        {Column::lat, 1e-5, "0.00001"},
        {Column::lat, -4e-11, "0"},
        {Column::lon, -179.9999999999, "-180"},
    };
    SolutionTable table;
    table.rows.resize(1);
    Solution& s = table.rows[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(columnName(c.column)) + " " + c.text);
        s = Solution{};
        MaybeNumber Solution::*const member = c.column == Column::x             ? &Solution::x
                                              : c.column == Column::y           ? &Solution::y
                                              : c.column == Column::window      ? &Solution::window
                                              : c.column == Column::groundDepth ? &Solution::groundDepth
                                              : c.column == Column::elevation   ? &Solution::elevation
                                              : c.column == Column::lon         ? &Solution::lon
                                                                                : &Solution::lat;
        s.*member = c.value;
        EXPECT_EQ(cellText(table, s, c.column), c.text);
        // The GIS files hold the double that the text reads back as.
        const std::optional<int> decimals = columnDecimals(c.column);
        ASSERT_TRUE(decimals);
        EXPECT_EQ(rounded(c.value, *decimals), std::stod(c.text));
    }
}

// Field texts that the report's own format would not give from their numbers (a leading zero,
// padding zeros, a span with a leading zero) are still copied as written, through kept() and
// append() too.
TEST(SolutionTable, KeepsTextsTheNumberDoesNotSpell) {
    // Each field still fills its 12 characters, so the odd spellings pass the parser.
    const std::string report = "0   totf       inc      str     tol \r\n"
                               " 52000.000    62.000    25.000    15.000\r\n"
                               " # of solutions     2 for span 01\r\n"
                               "       0.500    0012.500      -0.000    .250    \r\n"
                               "     100.000      20.000      45.000    .120E+01\r\n";
    SolutionTable table;
    table.add(parseReport(report, Program::edge));
    const std::string expected = "program,span,x0,depth,dip,halfwidth,susc\r\n"
                                 "edge,01,0.500,0012.500,-0.000,,.250\r\n"
                                 "edge,01,100.000,20.000,45.000,,.120E+01\r\n";
    EXPECT_EQ(csvText(table, reportColumns()), expected);
    // The numbers are read as usual; only the text keeps the extra zeros.
    EXPECT_EQ(table.rows[0].x0, 0.5);
    EXPECT_EQ(table.rows[0].depth, 12.5);
    SolutionTable joined;
    joined.add(parseReport(report, Program::edge));
    joined.append(table.kept());
    // Nothing was dropped, so the rows appear twice; the substr leaves out the second heading.
    EXPECT_EQ(csvText(joined, reportColumns()), expected + expected.substr(expected.find('\n') + 1));
    // Rows 0 and 1 came from add(), so row 2 is the first appended one and its text must have come
    // along.
    EXPECT_EQ(joined.text(joined.rows[2], ReportField::depth), "0012.500");
}

// Staged in pieces rendered on several threads, the file holds the rows in table order, the
// dropped ones left out with keptOnly.
TEST(SolutionTable, StagedCsvIsTheTableTextInOrder) {
    const Report report = parseReport(readFile(dataPath("survey.dyke.rep")), Program::dyke);
    SolutionTable table;
    // Three rows per report make 60000 rows, and the changing segment lets a misplaced piece show
    // up.
    for (int i = 0; i < 20000; ++i) table.add(report, {std::string(1, 'L').append(std::to_string(i % 7)), i});
    // Marks the first row of each report, so dropped rows are spread through the whole file.
    for (std::size_t i = 0; i < table.rows.size(); i += 3) table.rows[i].dropped = FilterRule::maxDepth;
    const std::vector<Column> columns = surveyColumns(false, false, false);
    const testing::TemporaryDirectory folder;
    // The second pass writes to the same path, so commit() must also replace an existing file.
    for (const bool keptOnly : {false, true}) {
        files::StagedFile file(folder.file("table.csv"));
        stageCsv(file, table, columns, keptOnly);
        file.commit();
        // The text built in one go is the reference for the one put together from pieces.
        EXPECT_EQ(readFile(folder.file("table.csv")), csvText(keptOnly ? table.kept() : table, columns)) << keptOnly;
    }
}

TEST(SolutionTable, QuotesOnlyFieldsThatNeedIt) {
    struct Case {
        const char* field;
        const char* csv;
    };
    // A comma, a quote or a line break calls for quotes, and a quote inside is doubled: say "x"
    // has two inner quotes and gets four. An empty field stays empty.
    const Case cases[] = {
        {"", ""},           {".346E-02", ".346E-02"},      {"a,b", "\"a,b\""},
        {"say \"x\"", "\"say \"\"x\"\"\""}, {"two\r\nlines", "\"two\r\nlines\""}, {"lf\n", "\"lf\n\""},
    };
    for (const Case& c : cases) {
        // A fresh string each time, because the function appends to what is there.
        std::string out;
        appendCsvField(out, c.field);
        EXPECT_EQ(out, c.csv) << c.field;
    }
}

} // namespace
} // namespace solutions
