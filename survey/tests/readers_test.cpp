/*
 * Runs the CSV and XYZ readers on data files and short inline texts, then checks the lines,
 * readings and drop counts they return. Values are compared both as numbers and as the text of the
 * field column, which must come through unchanged. Failure cases expect an InputError that carries
 * a message and the row at fault. The tests share no state, so they can run in any order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "survey/line_data.hpp"
#include "survey/tests/test_data.hpp"

namespace survey {
namespace {

TEST(LineDataReaders, ReadCsvWithQuotesDummiesAndCrLf) {
    ReaderOptions options;
    options.dummyValue = -99999.0;
    const LineData data = readCsv(testing::readFile(testing::dataPath("lines.csv")), options);
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(data.lines.size(), 3u);
    EXPECT_FALSE(data.geographic);
    const SurveyLine& first = data.lines[0];
    EXPECT_EQ(first.id, "10");
    EXPECT_EQ(first.dropped, 2); // "*" and NaN
    ASSERT_EQ(first.readings.size(), 1u);
    EXPECT_EQ(first.readings[0].fieldText, "52001.25");
    EXPECT_EQ(first.readings[0].clearance, 80.0);
    // Rows count from 1 and the header is row 1, so the first data row is 2.
    EXPECT_EQ(first.readings[0].sourceLine, 2);
    EXPECT_EQ(data.lines[1].id, "1\"0");
    EXPECT_EQ(data.lines[1].readings[0].fieldText, "52001.5e0"); // kept exactly as written
    EXPECT_FALSE(data.lines[1].readings[0].clearance.has_value());
    EXPECT_EQ(data.lines[2].dropped, 1); // the dummy value
    EXPECT_EQ(data.lines[2].readings[0].fieldText, "52000.125");
}

TEST(LineDataReaders, ReadXyzWithLineAndTieHeaders) {
    const LineData data = readXyz(testing::readFile(testing::dataPath("lines.xyz")), {});
    ASSERT_EQ(data.lines.size(), 2u);
    EXPECT_EQ(data.lines[0].id, "1010");
    EXPECT_EQ(data.lines[0].dropped, 1);
    ASSERT_EQ(data.lines[0].readings.size(), 2u);
    EXPECT_EQ(data.lines[0].readings[1].fieldText, "52011.25");
    EXPECT_EQ(data.lines[0].readings[0].declination, 3.0);
    // A dummy in an optional column leaves that value unset and keeps the reading, whereas the
    // dropped count covers rows that give no reading.
    EXPECT_FALSE(data.lines[0].readings[1].declination.has_value());
    EXPECT_EQ(data.lines[1].id, "T20");
    EXPECT_EQ(data.lines[1].readings[1].y, 6000010.0);
    // Comment and line header rows count too, so this is the row in the file and not the index of
    // the reading.
    EXPECT_EQ(data.lines[1].readings[1].sourceLine, 11);
}

TEST(LineDataReaders, FindGeographicColumnsByName) {
    // Names match in any case, and longitude goes to x and latitude to y: 15.5 and 52.25 here.
    const LineData data = readCsv("line,LONGITUDE,lat,field\nA,15.5,52.25,1\n", {});
    EXPECT_TRUE(data.geographic);
    EXPECT_EQ(data.lines[0].readings[0].x, 15.5);
    EXPECT_EQ(data.lines[0].readings[0].y, 52.25);
    // No delimiter is set, so the reader has to find the tab from the header itself.
    const LineData tabs = readCsv("Line\tLon\tLat\tMag\r\n7\t15.5\t52.25\t1\r\n", {});
    EXPECT_TRUE(tabs.geographic);
    EXPECT_EQ(tabs.lines[0].readings[0].fieldText, "1");
}

TEST(LineDataReaders, NameTheLineAtFault) {
    struct Case {
        bool xyz;
        std::string text;
        // Expected row, counted from 1 with the header included: in "header, good row, bad row" it
        // is 3.
        std::int64_t line;
        // A fragment is enough, since the check below searches for it within the full message.
        const char* message;
    };
    // Most texts hold one fault. A missing column is reported at the header, row 1, while a bad
    // value is reported at its own row. "inf" must be refused although common number parsers
    // accept it, and latitude 95 lies beyond 90.
    const Case cases[] = {
        {false, "line,x,y,field\n1,2,3,4\n1,2,3\n", 3, "3 columns where the header names 4"},
        {false, "line,x,y,field\n1,2,3,4\n1,2,3,4.0.0\n", 3, "the field value \"4.0.0\" is not a number"},
        {false, "line,x,y,field\n1,2,3,4\n1,2,3,inf\n", 3, "is not a number"},
        {false, "line,x,y,field\n,2,3,4\n", 2, "the line id is empty"},
        {false, "line,x,y,value\n1,2,3,4\n", 1, "no column for the field value (looked for field, tmi, mag)"},
        {false, "line,x,y,field\n1,\"2,3,4\n", 2, "a quoted field is not closed"},
        {false, "line,x,y,field\n1,\"2\"x,3,4\n", 2, "text after the closing quote"},
        {false, "line x y field\n", 1, "no delimiter"},
        {false, "line,lon,lat,field\n1,15,95,4\n", 2, "longitude or latitude out of range"},
        {true, "/ x y field\nLine 1\n1 2\n", 3, "2 columns where the header names 3"},
        {true, "/ x y field\n1 2 3\n", 2, "data before the first \"Line\" header"},
        {true, "Line 1\n1 2 3\n", 2, "data before a \"/\" header line"},
        {true, "/ x y field\nLine\n", 2, "a line header needs one line id"},
        {true, "/ x y field\nLine 1\n1 2 x3\n", 3, "the field value \"x3\" is not a number"},
    };
    for (const Case& c : cases) {
        try {
            if (c.xyz) readXyz(c.text, {});
            else readCsv(c.text, {});
            // Reached only when nothing was thrown; the failure is recorded and the loop goes on
            // to the next case.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_EQ(error.line(), c.line) << c.text;
        }
    }
}

TEST(LineDataReaders, TakeChosenColumnsAndDelimiter) {
    ReaderOptions options;
    options.delimiter = '|';
    options.columns.line = "flight";
    options.columns.x = "e";
    options.columns.y = "n";
    options.columns.field = "total";
    // The header also has a column called x, holding 9; the result 1.0 shows that the chosen name
    // "e" wins.
    const LineData data = readCsv("flight|e|n|total|x\n7|1|2|3|9\n", options);
    EXPECT_EQ(data.lines[0].id, "7");
    EXPECT_EQ(data.lines[0].readings[0].x, 1.0);
    options.columns.x = "east";
    try {
        readCsv("flight|e|n|total\n7|1|2|3\n", options);
        ADD_FAILURE();
    } catch (const InputError& error) {
        // Compares the whole message, so the row number must stay out of what() and be read
        // through line().
        EXPECT_STREQ(error.what(), "no column named \"east\" for the x coordinate");
    }
}

} // namespace
} // namespace survey
