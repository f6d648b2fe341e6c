/*
 * Checks how CSV and XYZ text becomes survey lines: which columns are taken, which readings are
 * dropped as dummies, what is warned of and how errors are worded. readCsv and readXyz parse a
 * whole text held in memory. indexLines and readIndexedLine reach the same result from a file,
 * first indexing it in pieces and then reading a line at a time, so the index has to be made
 * before a line can be read. To compare the two ways, describedOrError flattens a result, or the
 * error it ended in, into one string. The tests on files write to the temporary directory under a
 * name holding the process id.
 */
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "survey/columns.hpp"
#include "survey/data_file.hpp"
#include "survey/file_access.hpp"
#include "survey/line_data.hpp"
#include "survey/line_index.hpp"
#include "survey/tests/test_data.hpp"

namespace survey {
namespace {

TEST(LineDataReaders, ReadCsvWithQuotesDummiesAndCrLf) {
    ReaderOptions options;
    options.dummyValue = -99999.0;
    const LineData data = readCsv(testing::readFile(testing::dataPath("lines.csv")), options);
    ASSERT_EQ(data.lines.size(), 3u);
    EXPECT_FALSE(data.geographic);
    const SurveyLine& first = data.lines[0];
    EXPECT_EQ(first.id, "10");
    EXPECT_EQ(first.dropped, 2); // "*" and NaN
    // Dropped readings are counted but not stored, so readings holds what is left.
    ASSERT_EQ(first.readings.size(), 1u);
    EXPECT_EQ(first.readings[0].fieldText, "52001.25");
    EXPECT_EQ(first.readings[0].clearance, 80.0);
    // Source lines count from 1 and include the header, so the first row below a one-line header
    // is 2.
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
    EXPECT_FALSE(data.lines[0].readings[1].declination.has_value());
    EXPECT_EQ(data.lines[1].id, "T20");
    EXPECT_EQ(data.lines[1].readings[1].y, 6000010.0);
    EXPECT_EQ(data.lines[1].readings[1].sourceLine, 11);
}

TEST(LineDataReaders, FindGeographicColumnsByName) {
    const LineData data = readCsv("line,LONGITUDE,lat,field\nA,15.5,52.25,1\n", {});
    EXPECT_TRUE(data.geographic);
    // For geographic data x holds the longitude and y the latitude, in degrees.
    EXPECT_EQ(data.lines[0].readings[0].x, 15.5);
    EXPECT_EQ(data.lines[0].readings[0].y, 52.25);
    // No delimiter is set, so the tab has to be found from the header. The CR before the line end
    // must not stay on the last value, or fieldText would be "1\r".
    const LineData tabs = readCsv("Line\tLon\tLat\tMag\r\n7\t15.5\t52.25\t1\r\n", {});
    EXPECT_TRUE(tabs.geographic);
    EXPECT_EQ(tabs.lines[0].readings[0].fieldText, "1");
}

TEST(LineDataReaders, NameTheLineAtFault) {
    struct Case {
        bool xyz;
        std::string text;
        // The line the error must report, counted from 1 in the text. Faults in the column names
        // belong to the header, so they are reported there even when no data rows follow.
        std::int64_t line;
        // A part of the expected message, looked for with find, so a case can quote just the words
        // that matter to it.
        const char* message;
    };
    const Case cases[] = {
        {false, "line,x,y,field\n1,2,3,4\n1,2,3\n", 3, "3 columns where the header names 4"},
        {false, "line,x,y,field\n1,2,3,4\n1,2,3,4.0.0\n", 3, "the field value \"4.0.0\" is not a number"},
        {false, "line,x,y,field\n1,2,3,4\n1,2,3,inf\n", 3, "is not a number"},
        {false, "line,x,y,field\n,2,3,4\n", 2, "the line id is empty"},
        {false, "line,x,y,value\n1,2,3,4\n", 1,
         "no column for the field value among \"line\", \"x\", \"y\", \"value\" (looked for field, tmi, tmi*, mag*, *_tmi); "
         "name it with --field-column"},
        {false, "LINE;EASTING;NORTHING\n1;2;3\n", 1, "among \"LINE\", \"EASTING\", \"NORTHING\""},
        {false, "Line,Lon,Lat\n", 1, "no column for the field value"},
        {false, "line,field\n", 1, "no column for the x coordinate"},
        // A column named twice, and two columns that could each be taken, are not guessed at.
        {false, "line,lon,lat,field,field\n1,2,3,4,5\n", 1, "the column \"field\" is named twice (columns 4 and 5)"},
        {false, "Line,X,Y,TMI,tmi\n", 1, "the column \"TMI\" is named twice (columns 4 and 5)"},
        {false, "line,x,y,MAG_RAW,MAG_LEV\n", 1,
         "the columns \"MAG_RAW\" and \"MAG_LEV\" could both be the field value: name one with --field-column"},
        {false, "line,x,X_MGA54,y,field\n", 1, "the columns \"x\" and \"X_MGA54\" could both be the x coordinate"},
        {false, "line,x,y,field,gps_alt,baro_alt,alt\n", 1,
         "the columns \"gps_alt\", \"baro_alt\" and \"alt\" could each be the sensor elevation: name one with "
         "--elevation-column"},
        {false, "line_no,line,x,y,field\n", 1, "could both be the line id: name one with --line-column"},
        // Line ends and other control characters of the text are shown escaped: a message is one line.
        {false, "line,x,y,\"fie\nld\"\n1,2,3,4\n", 1, "among \"line\", \"x\", \"y\", \"fie\\nld\" (looked for"},
        {false, "line,x,y,field\n1,2,3,\"4\r\n\x01\"\n", 2, "the field value \"4\\r\\n\\x01\" is not a number"},
        {true, "/ X Y TMI TMI\nLine 1\n1 2 3 4\n", 1, "the column \"TMI\" is named twice (columns 3 and 4)"},
        {true, "/ survey 2020\n/ X Y VALUE\nLine 1\n1 2 3\n", 2, "no column for the field value among \"X\", \"Y\", \"VALUE\""},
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
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // Some cases put line breaks inside quoted names and values; these must come out
            // escaped, whatever the rest of the message says.
            EXPECT_EQ(std::string(error.what()).find_first_of("\r\n"), std::string::npos) << error.what();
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
    const LineData data = readCsv("flight|e|n|total|x\n7|1|2|3|9\n", options);
    EXPECT_EQ(data.lines[0].id, "7");
    // The column actually named "x" holds 9; a value of 1 shows that the chosen column "e" wins
    // over the usual name.
    EXPECT_EQ(data.lines[0].readings[0].x, 1.0);
    options.columns.x = "east";
    try {
        readCsv("flight|e|n|total\n7|1|2|3\n", options);
        ADD_FAILURE();
    } catch (const InputError& error) {
        // With a chosen column missing, the message opens with the option to correct and lists the
        // names the header does have.
        EXPECT_STREQ(error.what(), "--x-column: no column named \"east\" for the x coordinate among \"flight\", \"e\", \"n\", \"total\"");
    }
    // The options carry over between the steps of this test, so x goes back to a column that
    // exists; otherwise the missing "east" would still be at fault.
    options.columns.x = "e";
    try {
        // Chosen names are matched without regard to case, so "total" fits both "total" and
        // "Total" and is refused rather than settled by the exact spelling.
        readCsv("flight|e|n|total|Total\n7|1|2|3|4\n", options);
        ADD_FAILURE();
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(), "the column \"total\" is named twice (columns 4 and 5)");
    }
    // A chosen column is not taken again by another quantity's usual name.
    ReaderOptions fieldInX;
    fieldInX.columns.x = "tmi";
    fieldInX.columns.field = "mag";
    const LineData chosen = readCsv("line,tmi,y,mag\n1,10,20,30\n", fieldInX);
    EXPECT_EQ(chosen.lines[0].readings[0].x, 10.0);
    EXPECT_EQ(chosen.lines[0].readings[0].field, 30.0);
}

std::string columnsTaken(const LineData& data) {
    std::string out;
    // Names keep the spelling of the header. The order follows the roles rather than the header:
    // in the first case below ALT stands before MAG_TMI, yet the field is listed ahead of the
    // sensor elevation.
    for (const ColumnUse& use : data.columns) out += use.role + "=" + use.name + ";";
    return out;
}

TEST(LineDataReaders, TakeTheUsualColumnNamesOfLineData) {
    struct Case {
        std::string header;
        std::string row;
        std::string taken;
        // Longitude and latitude columns passed over because x and y were found too; the reader
        // reports them so that the choice can be seen.
        std::vector<std::string> unusedLonLat;
    };
    const Case cases[] = {
        {"LINE,FID,EASTING,NORTHING,LON,LAT,ALT,MAG_TMI", "10,1,500000,6000000,141.1,-30.2,120,52000",
         "line=LINE;x=EASTING;y=NORTHING;field=MAG_TMI;sensor elevation=ALT;", {"LON", "LAT"}},
        {"Line_No;X_MGA54;Y_MGA54;TMI_nT", "10;500000;6000000;52000", "line=Line_No;x=X_MGA54;y=Y_MGA54;field=TMI_nT;", {}},
        {"FLIGHT_LINE	E	N	MAGCOR	RADALT	GPS_ALT", "10	1	2	3	4	5",
         "line=FLIGHT_LINE;x=E;y=N;field=MAGCOR;height above ground=RADALT;sensor elevation=GPS_ALT;", {}},
        {"LineNo,x,y,MAGIGRF,CLEARANCE,ELEV,MAG_DEC", "10,1,2,3,4,5,6",
         "line=LineNo;x=x;y=y;field=MAGIGRF;height above ground=CLEARANCE;sensor elevation=ELEV;declination=MAG_DEC;", {}},
        {"Line ID,Easting (m),Northing (m),TMI (nT),Height (m)", "10,1,2,3,4",
         "line=Line ID;x=Easting (m);y=Northing (m);field=TMI (nT);height above ground=Height (m);", {}},
        {"line_id,longitude,latitude,mag_lev", "10,141.1,-30.2,52000", "line=line_id;longitude=longitude;latitude=latitude;field=mag_lev;", {}},
        // A column "n" beside longitude and latitude, with no x, is no northing.
        {"line,lon,lat,field,n", "10,141.1,-30.2,52000,7", "line=line;longitude=lon;latitude=lat;field=field;", {}},
    };
    for (const Case& c : cases) {
        const LineData data = readCsv(c.header + "\n" + c.row + "\n", {});
        EXPECT_EQ(columnsTaken(data), c.taken) << c.header;
        EXPECT_EQ(data.unusedLonLat, c.unusedLonLat) << c.header;
        // The expected flag is read off the expected columns: data is geographic exactly when a
        // longitude was taken.
        EXPECT_EQ(data.geographic, c.taken.find("longitude=") != std::string::npos) << c.header;
        EXPECT_EQ(data.lines.at(0).id, "10") << c.header;
    }
    // A column that speaks of heights and is not taken is named in a note.
    const LineData heights = readCsv("line,x,y,field,BARO_ALT,DEM_HEIGHT,Laser Altimeter\n1,2,3,4,5,6,7\n", {});
    // BARO_ALT is taken as the elevation, but DEM_HEIGHT and Laser Altimeter match no usual name
    // and are left for the note.
    EXPECT_EQ(columnsTaken(heights), "line=line;x=x;y=y;field=field;sensor elevation=BARO_ALT;");
    EXPECT_EQ(unusedHeightsNote(heights), "the columns \"DEM_HEIGHT\" and \"Laser Altimeter\" are not used: name the sensor's "
                                          "height above ground with --height-column, its elevation with --elevation-column");
    // A height column that is taken leaves nothing to tell, and the note is then empty.
    EXPECT_EQ(unusedHeightsNote(readCsv("line,x,y,field,height\n1,2,3,4,5\n", {})), "");

    // With --lonlat the longitude and latitude beside x and y are taken.
    ReaderOptions lonLat;
    lonLat.columns.geographic = true;
    const LineData geographic = readCsv(cases[0].header + "\n" + cases[0].row + "\n", lonLat);
    // The same text gave x = 500000 from EASTING in the first case above; the option alone turns
    // the choice to LON.
    EXPECT_EQ(geographic.lines[0].readings[0].x, 141.1);
    EXPECT_TRUE(geographic.unusedLonLat.empty());

    // An XYZ header of contractor names, with Line and Tie headers and dummies.
    const LineData xyz = readXyz("/ X_MGA54  Y_MGA54  TMI_nT  RADALT\nLine 1010\n500000 6000000 52000.5 80\n"
                                 "500010 6000000 -99999 81\nTie 20\n500000 6000000 52001 -9999\n",
                                 {});
    // No line role is listed, because in XYZ data the id comes from the "Line" and "Tie" headers
    // and not from a column.
    EXPECT_EQ(columnsTaken(xyz), "x=X_MGA54;y=Y_MGA54;field=TMI_nT;height above ground=RADALT;");
    EXPECT_EQ(xyz.lines[0].dropped, 1);
    EXPECT_EQ(xyz.lines[0].readings[0].clearance, 80.0);
    EXPECT_EQ(xyz.lines[1].id, "T20");
    EXPECT_FALSE(xyz.lines[1].readings[0].clearance.has_value());
}

TEST(LineDataReaders, RecogniseTheDummiesOfLineDataInEveryColumn) {
    // Each dummy in x, in the field and in the height: the first two drop their readings, the
    // third leaves the height unknown; all are counted by column.
    for (const char* dummy : {"-99999", "-9999", "-999999", "-9999.9", "-99999.000", "-9999.99", "1e32", "-1.0E32",
                              "1e30", "*", "", "NaN", " -99999 "}) {
        const std::string d = dummy;
        // One good row, then the dummy in x, in the field and in the height. Two of the four rows
        // are dropped, so readings[1] below is the last row, the one with the unknown height.
        const std::string text = "line,x,y,field,height\n1,10,20,52000,80\n1," + d + ",20,52000,80\n1,10,20," + d +
                                 ",80\n1,10,20,52000," + d + "\n";
        const LineData data = readCsv(text, {});
        ASSERT_EQ(data.lines.size(), 1u) << d;
        EXPECT_EQ(data.lines[0].dropped, 2) << d;
        ASSERT_EQ(data.lines[0].readings.size(), 2u) << d;
        EXPECT_FALSE(data.lines[0].readings[1].clearance.has_value()) << d;
        // This has to stop the test on failure, as the checks below index three entries.
        ASSERT_EQ(data.dummies.size(), 3u) << d;
        EXPECT_EQ(data.dummies[0].column, "x");
        EXPECT_EQ(data.dummies[1].column, "field");
        EXPECT_EQ(data.dummies[2].column, "height");
        EXPECT_EQ(data.dummies[2].count, 1);
        // 1e32 is far beyond the outlier limit, so the dummy test has to come before the outlier
        // count.
        EXPECT_EQ(data.fieldOutliers, 0) << d; // a dummy is no field value
    }
    // Values that only look alike are data.
    for (const char* value : {"-999", "-9998", "-99999.5", "-19999", "99999", "-0.9999", "9e29"}) {
        // The value stands in both x and the field, so a false match in either column would drop
        // the row. 9e29 lies just under the smallest large dummy, 1e30.
        const LineData data = readCsv(std::string("line,x,y,field\n1,") + value + ",20," + value + "\n", {});
        ASSERT_EQ(data.lines[0].readings.size(), 1u) << value;
        EXPECT_EQ(data.lines[0].readings[0].fieldText, value);
        EXPECT_TRUE(data.dummies.empty()) << value;
    }
    // --dummy adds a value of the data's own.
    ReaderOptions zero;
    zero.dummyValue = 0.0;
    // The added dummy applies to coordinates too: the row with x = 0 is dropped and the one with x
    // = 1 stays.
    EXPECT_EQ(readCsv("line,x,y,field\n1,0,20,5\n1,1,20,5\n", zero).lines[0].dropped, 1);
}

TEST(LineDataReaders, WarnOfFieldValuesBeyondAnyMagneticField) {
    // Of these five rows two are outliers, 123456.5 and -100000.5. Exactly 100000 is still within
    // the limit, and -99999 is a dummy.
    std::string text = "line,x,y,field\n7,0,0,52000\n7,1,0,123456.5\n7,2,0,-100000.5\n7,3,0,100000\n7,4,0,-99999\n";
    for (int i = 0; i < 12; ++i) text += "8,0,0,2e5\n";
    const LineData data = readCsv(text, {});
    EXPECT_EQ(data.fieldOutliers, 14);
    ASSERT_EQ(data.warnings.size(), 10u); // the rest are counted
    EXPECT_EQ(data.warnings[0].sourceLine, 3);
    EXPECT_EQ(data.warnings[0].message, "line 7: the field value 123456.5 lies beyond any magnetic field (more than 100000 nT in size); read as data (--dummy drops a value that marks missing readings)");
    EXPECT_EQ(data.warnings[1].sourceLine, 4);
    EXPECT_EQ(data.warnings[2].sourceLine, 7);
    // Five rows less the dummy; the two outliers are among the four.
    EXPECT_EQ(data.lines[0].readings.size(), 4u); // warned of, still read
}

// Everything a reader gives, one line of text each.
std::string described(const LineData& data) {
    std::string out = columnsTaken(data) + (data.geographic ? " geographic\n" : "\n");
    // A missing value prints as "-", which keeps it distinct from a real 0.000000. std::to_string
    // gives six decimals, so smaller differences in the numbers do not show, while fieldText is
    // compared exactly.
    const auto number = [](const std::optional<double>& value) { return value ? std::to_string(*value) : std::string("-"); };
    for (const SurveyLine& line : data.lines) {
        out += "line " + line.id + " from " + std::to_string(line.firstSourceLine) + ", " + std::to_string(line.dropped) + " dropped\n";
        for (const Reading& r : line.readings) {
            out += std::to_string(r.sourceLine) + ": " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + r.fieldText + " " +
                   number(r.clearance) + " " + number(r.elevation) + " " + number(r.declination) + "\n";
        }
    }
    for (const ReadingWarning& warning : data.warnings) out += std::to_string(warning.sourceLine) + ": " + warning.message + "\n";
    for (const DummyCount& dummies : data.dummies) out += dummies.column + " " + std::to_string(dummies.count) + " dummies\n";
    for (const std::string& name : data.unusedLonLat) out += "unused " + name + "\n";
    return out + std::to_string(data.fieldOutliers) + " outliers\n";
}

// Takes the read as a function so that it runs inside the try. An error becomes text with its line
// number, and a failing read can be compared just like one that succeeds.
std::string describedOrError(const std::function<LineData()>& read) {
    try {
        return described(read());
    } catch (const InputError& error) {
        return "error at " + std::to_string(error.line()) + ": " + error.what();
    }
}

// A file of line data is read through once in pieces to index its lines, then each line again
// from where its rows lie: the lines, warnings and errors are those of the whole text, wherever
// the pieces end (inside a quoted field, between CR and LF) and however the rows are spread.
TEST(LineDataReaders, ReadingAFileInPiecesGivesWhatTheWholeTextGives) {
    struct Case {
        bool xyz;
        std::string text;
    };
    // The texts mix a byte order mark, CR LF, blank lines, quoted line breaks, rows of one survey
    // line scattered among others, no final line end, and errors. A hex escape in a literal
    // swallows the hex digits after it, so a header starting with a letter from a to f could not
    // follow \xBF directly; it would need a separate literal.
    const Case cases[] = {
        {false, testing::readFile(testing::dataPath("lines.csv"))},
        {true, testing::readFile(testing::dataPath("lines.xyz"))},
        {false, "\xEF\xBB\xBFline,x,y,\"TMI\n(nT)\",note\r\n1,0,0,5,\"a, b\r\nand c\"\r\n\r\n2,0,1,6,\n1,1,0,7,\"\"\"\"\n"
                "2,1,1,-99999,x\n1,2,0,200000,y"},
        {true, "\xEF\xBB\xBF/ X Y TMI HEIGHT\r\nLine 7\r\n0 0 1 *\r\n1 0 2 5\r\nTie 3\r\n/ among the data\r\n0 5 3 4\r\n"
               "Line 7\r\n2 0 4 6\r\n\r\nTie 3\r\n0 6 5 7"},
        {false, "line,x,y,field\n1,0,0,5\n2,0,1,\"6\n"},
        {false, "line,x,y,field\n1,0,0,5\n2,0,1,6,7\n"},
        {true, "/ x y field\n/ only comments\n"},
        {false, "line;x;y;field\n"},
    };
    const std::string path = (std::filesystem::temp_directory_path() / ("magsurvey-pieces-" + std::to_string(::getpid()))).string();
    ReaderOptions options;
    options.dummyValue = -99999.0;
    for (const Case& c : cases) {
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before it is opened for reading. Binary mode keeps CR LF as written.
        std::ofstream(path, std::ios::binary) << c.text;
        const std::string whole = describedOrError([&] { return c.xyz ? readXyz(c.text, options) : readCsv(c.text, options); });
        // Pieces of 1 byte put a boundary between any two bytes, including inside the byte order
        // mark, a CR LF pair or a doubled quote; 1 << 20 takes the whole text at once.
        for (const std::size_t pieceSize : {1, 2, 5, 16, 1 << 20}) {
            const std::string pieces = describedOrError([&] {
                const DataFile file(path);
                LineIndex index = indexLines(file, c.xyz ? DataFormat::xyz : DataFormat::csv, options, pieceSize);
                // The summary holds what belongs to the file as a whole, such as columns, warnings
                // and dummy counts. The lines are appended to it in index order, which must match
                // the order readCsv and readXyz give.
                LineData data = index.summary;
                for (std::size_t line = 0; line < index.lines.size(); ++line) {
                    data.lines.push_back(readIndexedLine(file, index, line, options));
                }
                return data;
            });
            EXPECT_EQ(pieces, whole) << "pieces of " << pieceSize << " bytes of\n" << c.text;
        }
    }
    std::filesystem::remove(path);
}

// What is read of a line again must be what was indexed: a file changed in between (by another
// program writing it) is an error, not lines of two versions.
TEST(LineDataReaders, AFileChangedSinceItWasIndexedIsNotReadAgain) {
    const std::string path = (std::filesystem::temp_directory_path() / ("magsurvey-changed-" + std::to_string(::getpid()))).string();
    const std::string indexed = "line,x,y,field\n1,0,0,5\n2,0,1,6\n1,1,0,7\n";
    // The first change swaps a line id and keeps the file size, the second cuts off the last row,
    // and the third puts "x" where a number stood. Even that one must be reported as a changed
    // file and not as a bad field value.
    for (const std::string& changed : {std::string("line,x,y,field\n1,0,0,5\n2,0,1,6\n3,1,0,7\n"), std::string("line,x,y,field\n1,0,0,5\n"),
                                       std::string("line,x,y,field\n1,0,0,5\n2,0,1,6\n1,1,0,x\n")}) {
        std::ofstream(path, std::ios::binary) << indexed;
        const DataFile file(path);
        const LineIndex index = indexLines(file, DataFormat::csv, {});
        // Rows 1 and 3 share the id 1, so three rows make two lines.
        ASSERT_EQ(index.lines.size(), 2u);
        // Truncating rewrites the file in place while it is still open above, as another program
        // would.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;
        try {
            for (std::size_t line = 0; line < index.lines.size(); ++line) readIndexedLine(file, index, line, {});
            // The error may come from reading a line or from this last check, which is there for a
            // change that the lines read did not show.
            file.checkUnchanged();
            ADD_FAILURE() << "read again after it changed to\n" << changed;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "changed while it was read");
        }
    }
    std::filesystem::remove(path);
}

} // namespace
} // namespace survey
