#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "solutions/line_record.hpp"
#include "solutions/survey_deck.hpp"
#include "survey/program.hpp"
#include "survey/tests/test_data.hpp"

namespace survey {
namespace {

namespace fs = std::filesystem;
constexpr double pi = 3.14159265358979323846;

// A temporary folder that lives as long as the object. mkdtemp gives each one a name of its own,
// so tests running side by side do not meet.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "magsurvey-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Folder() {
        // The error code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the command reads it. Binary mode keeps the line ends as given.
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name), std::ios::binary) << text; }

private:
    std::string path_;
};

int run(std::vector<std::string> arguments, RecordedMessages& messages) { return runMagsurvey(arguments, messages); }

// The names in a folder, sorted because directory iteration has no fixed order. A missing folder
// gives an empty list, so "nothing was written" holds whether or not the output folder was made.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A straight line of `count` readings from (x0, y0) towards `azimuth`, 10 m apart, a smooth
// anomaly on it, as CSV rows "id,x,y,field".
std::string lineRows(const std::string& id, double x0, double y0, double azimuth, int count, int gapAfter = -1) {
    std::string rows;
    double along = 0.0;
    for (int i = 0; i < count; ++i) {
        // Azimuths run clockwise from north, hence sine for x and cosine for y: azimuth 90 goes
        // along +x.
        const double x = x0 + along * std::sin(azimuth * pi / 180);
        const double y = y0 + along * std::cos(azimuth * pi / 180);
        char row[160];
        // The anomaly peaks at 52100, 200 m along the line, and falls to half its height 50 m to
        // either side: 100 / (1 + 2500 / 2500) = 50. Seventeen significant digits bring each
        // double back unchanged from the text.
        std::snprintf(row, sizeof row, "%s,%.17g,%.17g,%.17g\n", id.c_str(), x, y, 52000 + 100 / (1 + (along - 200) * (along - 200) / 2500));
        rows += row;
        // After reading number `gapAfter`, counted from 0, the next one lies 300 m on. The default
        // of -1 matches no reading and leaves the line whole.
        along += i == gapAfter ? 300.0 : 10.0;
    }
    return rows;
}

// Options shared by most tests. In the list made by decks() four arguments come before them, which
// puts "--windows" at index 10 and its value at 11; two tests below rely on these places.
const std::vector<std::string> survey = {"--totf", "52000", "--inc", "65", "--dec", "10", "--windows", "50,100", "-q"};

// The extra options follow the shared ones and do not replace them. Giving one of the shared
// options again is an error, as a test below shows for --windows.
std::vector<std::string> decks(const Folder& folder, const std::string& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"decks", folder.file(data), "--out", folder.file("out")};
    arguments.insert(arguments.end(), survey.begin(), survey.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

solutions::LineRecord record(const Folder& folder, const std::string& name) {
    return solutions::readLineRecord(testing::readFile(folder.file("out/" + name)));
}

// Without a strike the axis runs along the line; with one it runs across the strike, and the
// distances shrink by the cosine of the angle between axis and line. Either way the direction
// nearer to magnetic north is taken.
TEST(Decks, StrFollowsEachLinesAzimuthAndTheStrike) {
    // Positions increase towards the end within 90 degrees of magnetic north (azimuth 10), so
    // that cos(str) is never negative, whichever way the line was flown.
    struct Case {
        double azimuth;
        std::vector<std::string> extra;
        double str;     // azimuth of the distance axis minus the declination of 10
        double stretch; // distance along the axis per metre along the line
        bool reversed;  // the axis runs against the order of the readings
    };
    // For azimuth 135 the line is 125 degrees from magnetic north, so the axis turns round to 315
    // and str is 315 - 10 = 305. With strike 80 the axis could point to 170 or 350; 350 is 20
    // degrees from north at 10, so str is 340. That axis is 100 degrees from the flight direction
    // of 250, which makes it reversed with a stretch of cos 80.
    const Case cases[] = {
        {0, {}, 350, 1, false},
        {60, {}, 50, 1, false},
        {135, {}, 305, 1, true},
        {180, {}, 350, 1, true},
        {250, {}, 60, 1, true},
        {60, {"--strike", "0"}, 80, std::sin(60 * pi / 180), false},    // across a north strike: east
        {250, {"--strike", "30"}, 290, std::cos(50 * pi / 180), false}, // 300 is 50 degrees from 250
        {250, {"--strike", "80"}, 340, std::cos(80 * pi / 180), true},  // 350, not 170
    };
    for (const Case& c : cases) {
        Folder folder;
        folder.write("line.csv", "line,x,y,field\n" + lineRows("7", 1000, 5000, c.azimuth, 60));
        RecordedMessages messages;
        ASSERT_EQ(run(decks(folder, "line.csv", c.extra), messages), 0) << messages.standardError;
        const solutions::LineRecord line = record(folder, "7-1.line");
        EXPECT_NEAR(line.str, c.str, 1e-9) << c.azimuth;
        // 60 readings make 59 steps of 10 m, 590 m in all.
        EXPECT_NEAR(line.lastDistance, 590 * c.stretch, 1e-6) << c.azimuth;
        // The ends of the distance axis map back onto the first and the last reading.
        const solutions::MapPoint end = line.mapPoint(c.reversed ? 0.0 : line.lastDistance);
        EXPECT_NEAR(end.x, 1000 + 590 * std::sin(c.azimuth * pi / 180), 1e-6) << c.azimuth;
        EXPECT_NEAR(end.y, 5000 + 590 * std::cos(c.azimuth * pi / 180), 1e-6) << c.azimuth;
        const solutions::MapPoint start = line.mapPoint(c.reversed ? line.lastDistance : 0.0);
        EXPECT_NEAR(start.x, 1000, 1e-6) << c.azimuth;
        EXPECT_NEAR(start.y, 5000, 1e-6) << c.azimuth;
        const solutions::SurveyDeck deck = solutions::readSurveyDeck(testing::readFile(folder.file("out/" + line.edgeDeck)));
        // Compared exactly: the record and the deck have to hold the same str, not two differently
        // rounded ones.
        EXPECT_EQ(deck.str, line.str);
        EXPECT_EQ(deck.totf, 52000.0);
        EXPECT_EQ(deck.inc, 65.0);
    }
}

// A line along the declination has str 0; its azimuth less the declination left 5e-15 and the
// like, which the deck spelled with an exponent. The deck and its line record agree on it.
TEST(Decks, ALineAlongTheDeclinationHasStrZero) {
    for (const double azimuth : {10.0, 190.0}) {
        Folder folder;
        folder.write("line.csv", "line,x,y,field\n" + lineRows("7", 500000, 5000000, azimuth, 60));
        RecordedMessages messages;
        ASSERT_EQ(run(decks(folder, "line.csv"), messages), 0) << messages.standardError;
        const solutions::LineRecord line = record(folder, "7-1.line");
        EXPECT_EQ(line.str, 0.0) << azimuth;
        const std::string deck = testing::readFile(folder.file("out/" + line.edgeDeck));
        EXPECT_EQ(deck.substr(0, deck.find('\n')), "52000 65 0") << azimuth;
        EXPECT_EQ(deck.find_first_of("eE"), std::string::npos) << deck;
    }
}

// Azimuth 20 is 10 degrees from magnetic north. Flown back, it has to be turned round, so both
// orders give str 10 and distances from the southern end.
TEST(Decks, ALineFlownEitherWayGivesTheSameDeck) {
    const std::string rows = lineRows("7", 1000, 5000, 20, 60);
    std::vector<std::string> reversed;
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t end = rows.find('\n', at) + 1;
        // Inserting each row at the front reverses the order of the readings while leaving their
        // text untouched.
        reversed.insert(reversed.begin(), rows.substr(at, end - at));
        at = end;
    }
    std::string back;
    for (const std::string& row : reversed) back += row;
    for (const std::string& flown : {rows, back}) {
        Folder folder;
        folder.write("line.csv", "line,x,y,field\n" + flown);
        RecordedMessages messages;
        ASSERT_EQ(run(decks(folder, "line.csv"), messages), 0) << messages.standardError;
        const std::string deckName = record(folder, "7-1.line").edgeDeck;
        const solutions::SurveyDeck deck = solutions::readSurveyDeck(testing::readFile(folder.file("out/" + deckName)));
        EXPECT_NEAR(deck.str, 10, 1e-9);
        ASSERT_EQ(deck.positions.size(), 60u);
        // Position 200, the anomaly's peak, lies 200 m from the southern end either way.
        for (std::size_t i = 0; i < deck.positions.size(); ++i) EXPECT_NEAR(deck.positions[i], 10.0 * static_cast<double>(i), 1e-6);
        // Reading 20 stands at 200 m, where the formula gives exactly 52100, so no tolerance is
        // needed.
        EXPECT_EQ(deck.fieldValues[20], 52100.0);
    }
}

TEST(Decks, AtANegativeInclinationTheDecksRunTowardsMagneticSouth) {
    // A line at azimuth 20 (magnetic north lies at 10): the survey's positions run north-east,
    // the decks' south-west, and the record gives the way back.
    Folder folder;
    folder.write("line.csv", "line,x,y,field\n" + lineRows("7", 1000, 5000, 20, 60));
    RecordedMessages messages;
    std::vector<std::string> arguments = decks(folder, "line.csv");
    arguments[std::find(arguments.begin(), arguments.end(), "65") - arguments.begin()] = "-65";
    ASSERT_EQ(run(arguments, messages), 0) << messages.standardError;
    const solutions::LineRecord line = record(folder, "7-1.line");
    EXPECT_NEAR(line.str, 190, 1e-9);
    ASSERT_TRUE(line.reversed.has_value());
    EXPECT_NEAR(*line.reversed, 590, 1e-6);
    EXPECT_NEAR(line.azimuth, 200, 1e-9);
    const solutions::SurveyDeck deck = solutions::readSurveyDeck(testing::readFile(folder.file("out/" + line.edgeDeck)));
    EXPECT_EQ(deck.str, line.str);
    // The anomaly's peak, 200 m from the southern end, is at deck position 390, survey position 200.
    EXPECT_EQ(deck.fieldValues[39], 52100.0);
    EXPECT_NEAR(line.surveyPosition(deck.positions[39]), 200, 1e-6);
    const solutions::MapPoint peak = line.mapPoint(deck.positions[39]);
    EXPECT_NEAR(peak.x, 1000 + 200 * std::sin(20 * pi / 180), 1e-6);
    EXPECT_NEAR(peak.y, 5000 + 200 * std::cos(20 * pi / 180), 1e-6);
    EXPECT_EQ(messages.standardError, "");
}

TEST(Decks, WarnsOfWhatTheProgramsCannotFindWhicheverWayTheDecksRun) {
    struct Case {
        std::vector<std::string> extra;
        const char* warning;
    };
    const Case cases[] = {
        {{"--input", "dx"}, "magsurvey: --input dx: dyke reports a dyke's dip plus 90 degrees"},
        {{"--inc", "0"}, "magsurvey: --inc 0: in a horizontal field edgefit and dyke find no source at all"},
    };
    for (const Case& c : cases) {
        Folder folder;
        folder.write("line.csv", "line,x,y,field\n" + lineRows("7", 1000, 5000, 20, 60));
        std::vector<std::string> arguments = {"decks", folder.file("line.csv"), "--out", folder.file("out"), "--totf",
                                              "52000", "--dec", "10", "--windows", "50,100", "-q"};
        if (c.extra[0] != "--inc") arguments.insert(arguments.end(), {"--inc", "65"});
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        RecordedMessages messages;
        ASSERT_EQ(run(arguments, messages), 0) << messages.standardError;
        EXPECT_EQ(messages.standardError.rfind(c.warning, 0), 0u) << messages.standardError;
    }
}

TEST(Decks, DeclinationsOfAColumnAreAveragedAroundTheCircle) {
    // A north-bound line where the declination column reads 359 and 1: the mean is 0, not 180.
    const std::string rows = lineRows("7", 1000, 5000, 0, 60);
    std::string data = "line,x,y,field,declination\n";
    int row = 0;
    for (std::size_t at = 0; at < rows.size(); ++row) {
        const std::size_t end = rows.find('\n', at);
        // The 60 rows alternate, giving 30 of each value. A plain average would be 180 and would
        // turn the axis to the south.
        data += rows.substr(at, end - at) + (row % 2 == 0 ? ",359\n" : ",1\n");
        at = end + 1;
    }
    Folder folder;
    folder.write("line.csv", data);
    RecordedMessages messages;
    // The arguments are written out here because decks() would add --dec, while this test takes
    // the declination from the column.
    ASSERT_EQ(run({"decks", folder.file("line.csv"), "--out", folder.file("out"), "--totf", "52000", "--inc", "65",
                   "--windows", "50", "-q"},
                  messages),
              0)
        << messages.standardError;
    const solutions::LineRecord line = record(folder, "7-1.line");
    // The cosine accepts both a str of 0 and one a rounding error below 360.
    EXPECT_NEAR(std::cos(line.str * pi / 180), 1.0, 1e-12); // str 0
    EXPECT_GT(line.axisDirectionY, 0.99); // positions increase towards magnetic north
}

TEST(Decks, SplitsAtGapsSkipsShortSegmentsAndReportsLongWindows) {
    Folder folder;
    // Line 1: 40 readings, a gap, 30 more; line 2: 8 readings, too short; line 3: a window too long.
    folder.write("survey.csv", "line,x,y,field\n" + lineRows("1", 0, 0, 90, 70, 39) + lineRows("2", 0, 500, 90, 8) +
                                   lineRows("3", 0, 900, 90, 15));
    RecordedMessages messages;
    std::vector<std::string> arguments = decks(folder, "survey.csv");
    arguments[11] = "50,100,150";
    ASSERT_EQ(run(arguments, messages), 0) << messages.standardError;
    EXPECT_EQ(entries(folder.file("out")),
              (std::vector<std::string>{"1-1.dyke.dek", "1-1.edgefit.dek", "1-1.line", "1-2.dyke.dek", "1-2.edgefit.dek",
                                        "1-2.line", "3-1.dyke.dek", "3-1.edgefit.dek", "3-1.line"}));
    EXPECT_EQ(messages.standardOutput, "3 lines, 3 segments written (1 skipped), 85 readings kept, 0 dropped\n"
                                       "columns taken: line \"line\", x \"x\", y \"y\", field \"field\"\n");
    EXPECT_NE(messages.standardError.find("line 2: 8 readings, fewer than the 10 a dyke window needs; skipped"), std::string::npos);
    EXPECT_NE(messages.standardError.find("line 3: window 100 m is too long for dyke (15 readings 10.000 m apart)"),
              std::string::npos)
        << messages.standardError;

    const solutions::LineRecord second = record(folder, "1-2.line");
    EXPECT_EQ(second.segment, 2);
    EXPECT_NEAR(second.firstDistance, 390 + 300, 1e-6); // segments keep the line's distance axis
    EXPECT_EQ(second.readings, 30);
    EXPECT_NEAR(second.spacing, 10.0, 1e-9);
    // 50 m: edgefit span 1 (50 m), dyke span 1 (90 m); 100 m: 2 (100 m) and 2 (180 m); 150 m: 3 and 2 again.
    ASSERT_EQ(second.spans.size(), 5u);
    EXPECT_EQ(second.windowOf(solutions::Program::edge, 3), 150.0);
    EXPECT_EQ(second.windowOf(solutions::Program::dyke, 2), 100.0);
    const solutions::SurveyDeck dyke = solutions::readSurveyDeck(testing::readFile(folder.file("out/1-2.dyke.dek")));
    EXPECT_EQ(dyke.spans, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(dyke.tol, 2 * second.spacing);
    const solutions::LineRecord third = record(folder, "3-1.line");
    ASSERT_EQ(third.unfitWindows.size(), 3u); // edgefit 150, dyke 100 and 150: more than 14 steps

    // Cut again without the split and with one window, which gives both programs one deck:
    // segment 2 goes with everything magsurvey made of it, and so do segment 1's two decks and
    // the staged copies of a killed decks; what magsurvey did not name is left.
    for (const char* name : {"1-2.edgefit.rep", "1-2.dyke.outcome", ".1-2.dyke.rep.part", ".1-2.dyke.rep.err",
                             ".1-2.edgefit.outcome.Ab12Cd", "1-1.edgefit.rep", "1-2.notes", "1-2.edgefit.rep.bak",
                             ".3-1.line.Zz9Yy8", ".3-1.dek.Zz9Yy8.old"}) {
        folder.write("out/" + std::string(name), "x");
    }
    arguments[11] = "50";
    arguments.push_back("--gap=100");
    RecordedMessages again;
    ASSERT_EQ(run(arguments, again), 0) << again.standardError;
    EXPECT_EQ(entries(folder.file("out")),
              (std::vector<std::string>{"1-1.dek", "1-1.edgefit.rep", "1-1.line", "1-2.edgefit.rep.bak", "1-2.notes", "3-1.dek",
                                        "3-1.line"}));
    EXPECT_NE(again.standardError.find("removed 1 segment of an earlier run that this one did not write (1-2)"),
              std::string::npos)
        << again.standardError;
}

TEST(Decks, KeepsFieldValuesAsWrittenAndResamplesOnRequest) {
    Folder folder;
    std::string rows = "line,x,y,field\n";
    // The positions are uneven, 0, 11, 20, 31 and so on up to 111, and the field values have more
    // digits than a double can hold.
    for (int i = 0; i < 12; ++i) rows += "5," + std::to_string(i * 10 + (i % 2)) + ",0,52000.1234567890123" + std::to_string(i) + "\n";
    folder.write("a.csv", rows);
    RecordedMessages messages;
    ASSERT_EQ(run(decks(folder, "a.csv", {"--windows=50"}), messages), 1); // --windows twice
    messages = {};
    std::vector<std::string> arguments = decks(folder, "a.csv");
    ASSERT_EQ(run(arguments, messages), 0) << messages.standardError;
    const std::string deck = testing::readFile(folder.file("out/5-1.edgefit.dek"));
    // Reading 1 has to show up digit for digit; passing the value through a double would lose the
    // last digits.
    EXPECT_NE(deck.find("\n11 52000.12345678901231\n"), std::string::npos) << deck;

    arguments.push_back("--resample=5");
    ASSERT_EQ(run(arguments, messages), 0) << messages.standardError;
    const solutions::SurveyDeck even = solutions::readSurveyDeck(testing::readFile(folder.file("out/5-1.edgefit.dek")));
    // Every 5 m from 0 up to the last multiple within 111 m, which is 110: 22 steps, 23 points.
    ASSERT_EQ(even.positions.size(), 23u);
    EXPECT_EQ(even.positions[3], 15.0);
    EXPECT_TRUE(record(folder, "5-1.line").resampled);
}

TEST(Decks, WarnsAboutABendingLine) {
    Folder folder;
    // 30 readings east, then 30 turned 20 degrees to the north.
    std::string rows = "line,x,y,field\n";
    for (int i = 0; i < 60; ++i) {
        // The second leg counts from reading 29 at x = 290, so its first reading is 10 m past the
        // corner and the spacing stays even through the bend.
        const double along = 10.0 * (i < 30 ? i : i - 29);
        const double x = i < 30 ? along : 290 + along * std::cos(20 * pi / 180);
        const double y = i < 30 ? 0 : along * std::sin(20 * pi / 180);
        rows += "B," + std::to_string(x) + "," + std::to_string(y) + ",52000\n";
    }
    folder.write("bent.csv", rows);
    RecordedMessages messages;
    ASSERT_EQ(run(decks(folder, "bent.csv"), messages), 0) << messages.standardError;
    EXPECT_NE(messages.standardError.find("magsurvey: line B: bends by 20.0 degrees (more than 5); distances are along its straight fit\n"),
              std::string::npos)
        << messages.standardError;
    // The largest distance of a reading from the straight fit, in metres. The warning does not
    // stop the deck from being written.
    EXPECT_GT(record(folder, "B-1.line").maxOffset, 20.0);
    RecordedMessages tolerant;
    // A limit of 25 degrees lies above the bend of 20, so the same data pass without a warning.
    ASSERT_EQ(run(decks(folder, "bent.csv", {"--bend", "25"}), tolerant), 0);
    EXPECT_EQ(tolerant.standardError.find("bends"), std::string::npos);
}

// Continued upward by 20 m, every source lies 20 m deeper: dyke's windows grow by 4.5 times that,
// half a step per gap, and edgefit's stay as asked. The record keeps the window asked for.
TEST(Decks, DykeWindowsGrowWithTheContinuationHeight) {
    Folder folder;
    folder.write("line.csv", "line,x,y,field\n" + lineRows("7", 1000, 5000, 0, 120));
    RecordedMessages messages;
    ASSERT_EQ(run(decks(folder, "line.csv", {"--upward", "20"}), messages), 0) << messages.standardError;
    const solutions::LineRecord line = record(folder, "7-1.line");
    std::vector<std::tuple<solutions::Program, std::int32_t, double>> spans;
    for (const solutions::WindowSpan& span : line.spans) spans.emplace_back(span.program, span.span, span.window);
    // 50 and 100 m: edgefit's 5 gaps of 10 and 20 m; dyke's 9 gaps over 140 and 190 m.
    using P = solutions::Program;
    EXPECT_EQ(spans, (std::vector<std::tuple<P, std::int32_t, double>>{
                         {P::edge, 1, 50.0}, {P::edge, 2, 100.0}, {P::dyke, 2, 50.0}, {P::dyke, 3, 100.0}}));
}

TEST(Decks, BadInputWritesNothing) {
    struct Case {
        std::string data;
        std::vector<std::string> extra;
        std::string message;
    };
    const std::string good = "line,x,y,field\n" + lineRows("1", 0, 0, 90, 20);
    const Case cases[] = {
        {good + "2,1,2\n", {}, "in.csv:22: 3 columns where the header names 4\n"},
        {good, {"--crs", "EPSG:4326"}, "is not a projected CRS"},
        {"line,lon,lat,field\n" + lineRows("1", 15, 52, 90, 20), {"--crs", "bogus"}, "unknown CRS \"bogus\""},
        {good, {"--windows", "0"}, "decks: --windows needs a positive number up to 1e+09, not \"0\""},
        {good, {"--input", "dy"}, "--input needs field, dx or dz"},
        {good, {"--input", "field,dz,field"}, "--input names field twice"},
        {good, {"--input", "field,"}, "--input needs field, dx or dz, or a comma list of them, not \"\""},
        {good, {"--resample=1e-6"}, "line 1: resampling every 0.000001 m would make more than 50000000 points"},
        {"x,y,field\n1,2,3\n", {}, "in.csv:1: no column for the line id"},
    };
    for (const Case& c : cases) {
        Folder folder;
        folder.write("in.csv", c.data);
        RecordedMessages messages;
        std::vector<std::string> arguments = decks(folder, "in.csv", c.extra);
        if (c.extra.size() == 2 && c.extra[0] == "--windows") arguments.erase(arguments.begin() + 10, arguments.begin() + 12);
        EXPECT_EQ(run(arguments, messages), 1);
        EXPECT_NE(messages.standardError.find(c.message), std::string::npos) << messages.standardError;
        EXPECT_TRUE(entries(folder.file("out")).empty()) << c.message;
    }
}

TEST(Decks, ProjectsLongitudeLatitudeToTheUtmZone) {
    Folder folder;
    std::string rows = "Line,Lon,Lat,TMI\n";
    // At 52 degrees north 0.001 degrees of longitude is about 69 m, so the line is some 1.3 km
    // long. The header uses other column names than the remaining tests and has to be understood
    // too.
    for (int i = 0; i < 20; ++i) rows += "9," + std::to_string(15.0 + 0.001 * i) + ",52.0,52000\n";
    folder.write("ll.csv", rows);
    RecordedMessages messages;
    ASSERT_EQ(run(decks(folder, "ll.csv"), messages), 0) << messages.standardError;
    const solutions::LineRecord line = record(folder, "9-1.line");
    // No CRS is given, so the zone follows from the longitude: 15 E is the central meridian of UTM
    // zone 33 north.
    EXPECT_EQ(line.crs, "EPSG:32633");
    // cs2cs EPSG:4326 EPSG:32633 puts 52 N 15 E at 500000.000000 5761038.212590; the line runs
    // along the parallel, which bends off a straight grid line by a few centimetres only.
    EXPECT_NEAR(line.originX, 500000.0, 0.05);
    EXPECT_NEAR(line.originY, 5761038.2126, 0.05);
    EXPECT_LT(line.maxOffset, 0.05);
    // The line's true azimuth of 90 less the declination of 10.
    EXPECT_NEAR(line.str, 90 - 10, 0.02); // the parallel runs east in true azimuth
    EXPECT_EQ(messages.standardError.find("stretches"), std::string::npos) << messages.standardError;

    // Web Mercator keeps angles, not distances: at 52 degrees its metres are 1/cos 52 = 1.624 of
    // the ground's.
    Folder mercator;
    mercator.write("ll.csv", rows);
    RecordedMessages stretched;
    // The stretching earns a warning only: the run still ends with status 0.
    ASSERT_EQ(run(decks(mercator, "ll.csv", {"--crs", "EPSG:3857"}), stretched), 0) << stretched.standardError;
    EXPECT_NE(stretched.standardError.find("magsurvey: the CRS EPSG:3857 stretches distances by a factor of 1.62"),
              std::string::npos)
        << stretched.standardError;
}

} // namespace
} // namespace survey

namespace survey {
namespace {

// Line data as contractors deliver it: a height column of another name, longitude and latitude
// beside the map coordinates, -99999 dummies, and a CRS in one of the ways PROJ names one.
TEST(Decks, ReadsLineDataAsContractorsDeliverIt) {
    std::string rows = "LINE,FID,EASTING,NORTHING,LON,LAT,ALT,MAG_TMI\n";
    for (int i = 0; i < 20; ++i) {
        const std::string easting = i == 19 ? "-99999" : std::to_string(500000 + 10 * i);
        const std::string field = i == 5 ? "-99999" : i == 7 ? "123456" : std::to_string(52000 + i);
        rows += "1," + std::to_string(i) + "," + easting + ",6000000,141.1,-36.1," + std::to_string(300 + i) + "," + field + "\n";
    }
    Folder folder;
    folder.write("in.csv", rows);
    RecordedMessages messages;
    ASSERT_EQ(run(decks(folder, "in.csv"), messages), 0) << messages.standardError;
    // The dummy easting neither splits off a segment of its own nor joins the data.
    EXPECT_EQ(entries(folder.file("out")), (std::vector<std::string>{"1-1.dyke.dek", "1-1.edgefit.dek", "1-1.line"}));
    const solutions::LineRecord line = record(folder, "1-1.line");
    EXPECT_EQ(line.readings, 18);
    EXPECT_EQ(line.dropped, 2);
    ASSERT_EQ(line.sensorElevation.size(), 18u);
    EXPECT_EQ(line.sensorElevation.front().value, 300.0);
    EXPECT_TRUE(line.clearance.empty());
    EXPECT_EQ(messages.standardOutput,
              "1 lines, 1 segments written, 18 readings kept, 2 dropped\n"
              "columns taken: line \"LINE\", x \"EASTING\", y \"NORTHING\", field \"MAG_TMI\", sensor elevation \"ALT\"\n"
              "no column of the sensor's height above ground: \"ALT\" is taken for its elevation above the datum, which gives "
              "the sources' elevations; their depths below ground are not known (name the height with --height-column)\n"
              "dummy values: 1 in \"EASTING\", 1 in \"MAG_TMI\"\n");
    EXPECT_NE(messages.standardError.find("magsurvey: " + folder.file("in.csv") +
                                          ":9: line 1: the field value 123456 lies beyond any magnetic field (more than 100000 "
                                          "nT in size); read as data (--dummy drops a value that marks missing readings)\n"),
              std::string::npos)
        << messages.standardError;
    EXPECT_NE(messages.standardError.find("magsurvey: " + folder.file("in.csv") +
                                          ": the columns \"LON\" and \"LAT\" are not used: positions are taken from \"EASTING\" "
                                          "and \"NORTHING\", whose CRS is not known (name it with --crs, or take longitude and "
                                          "latitude with --lonlat)\n"),
              std::string::npos)
        << messages.standardError;

    // A CRS given in any of the ways PROJ names one; line records name its horizontal part.
    const std::string legacy = "+proj=utm +zone=54 +south +ellps=GRS80 +units=m +no_defs";
    for (const auto& [crs, recorded] : std::vector<std::pair<std::string, std::string>>{
             {legacy, legacy}, {"EPSG:28354+5711", "EPSG:28354"}, {"28354", "EPSG:28354"}}) {
        Folder mga;
        mga.write("in.csv", rows);
        RecordedMessages given;
        ASSERT_EQ(run(decks(mga, "in.csv", {"--crs", crs}), given), 0) << crs << ": " << given.standardError;
        EXPECT_EQ(record(mga, "1-1.line").crs, recorded);
        EXPECT_EQ(given.standardError.find("not used"), std::string::npos) << given.standardError;
    }
}

} // namespace
} // namespace survey

namespace survey {
namespace {

std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        rows.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return rows;
}

// The files decks wrote into `folder`, by name.
std::vector<std::pair<std::string, std::string>> written(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : entries(folder)) files.emplace_back(name, testing::readFile(folder + "/" + name));
    return files;
}

// A line's rows may lie anywhere in the file, in several stretches between other lines' rows:
// decks reads each line whole all the same, and writes what it writes from the sorted file.
TEST(Decks, LinesInStretchesThroughTheFileGiveTheDecksOfTheSortedFile) {
    std::vector<std::vector<std::string>> lines = {rowsOf(lineRows("A", 0, 0, 90, 60, 29)), rowsOf(lineRows("B", 0, 400, 80, 40)),
                                                   rowsOf(lineRows("C", 0, 900, 100, 45))};
    lines[0][3] = "A,30,0,*\n"; // a dummy, counted and dropped
    // Stretches of (line, rows) in the order of the file: single rows taking turns, a line whole
    // between two stretches of others, and the rest; the lines first appear in the order A, B, C.
    const std::vector<std::pair<std::size_t, std::size_t>> stretches = {
        {0, 10}, {1, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {2, 45}, {1, 37}, {0, 48}};
    struct Format {
        std::string name;
        std::string header;
        std::string stretchStart; // before each stretch, with the line's id after it
        bool ownIds;              // rows hold their line id
    };
    for (const Format& format : {Format{"in.csv", "line,x,y,field\n", "\n", true}, Format{"in.xyz", "/ x y field\n", "Line ", false}}) {
        const auto row = [&](const std::string& csv) {
            if (format.ownIds) return csv;
            std::string words = csv.substr(csv.find(',') + 1);
            std::replace(words.begin(), words.end(), ',', ' ');
            return words;
        };
        std::string sorted = format.header;
        for (std::size_t line = 0; line < lines.size(); ++line) {
            if (!format.ownIds) sorted += format.stretchStart + std::string(1, static_cast<char>('A' + line)) + "\n";
            for (const std::string& csv : lines[line]) sorted += row(csv);
        }
        std::string stretched = format.header;
        std::vector<std::size_t> taken(lines.size(), 0);
        for (const auto& [line, count] : stretches) {
            stretched += format.stretchStart + (format.ownIds ? "" : std::string(1, static_cast<char>('A' + line))) + "\n";
            for (std::size_t i = 0; i < count; ++i) {
                stretched += row(lines[line][taken[line]++]);
                if (!format.ownIds && i == 5) stretched += "/ a comment among the rows\n";
            }
        }
        for (std::size_t line = 0; line < lines.size(); ++line) ASSERT_EQ(taken[line], lines[line].size()) << line;

        Folder sortedFolder, stretchedFolder;
        sortedFolder.write(format.name, sorted);
        stretchedFolder.write(format.name, stretched);
        RecordedMessages fromSorted, fromStretched;
        ASSERT_EQ(run(decks(sortedFolder, format.name), fromSorted), 0) << fromSorted.standardError;
        ASSERT_EQ(run(decks(stretchedFolder, format.name), fromStretched), 0) << fromStretched.standardError;
        EXPECT_EQ(entries(sortedFolder.file("out")),
                  (std::vector<std::string>{"A-1.dek", "A-1.line", "A-2.dek", "A-2.line", "B-1.dek", "B-1.line", "C-1.dek",
                                            "C-1.line"}));
        EXPECT_EQ(written(sortedFolder.file("out")), written(stretchedFolder.file("out"))) << format.name;
        EXPECT_EQ(fromSorted.standardOutput, fromStretched.standardOutput);
        EXPECT_NE(fromStretched.standardOutput.find("3 lines, 4 segments written, 144 readings kept, 1 dropped\n"),
                  std::string::npos)
            << fromStretched.standardOutput;
        EXPECT_EQ(fromSorted.standardError, fromStretched.standardError);
    }
}

// The lines are made into decks one by one, but nothing is written until all of them are: a line
// that cannot become decks leaves the folder as it was, and makes none.
TEST(Decks, ALineThatCannotBecomeDecksLeavesTheFolderAsItWas) {
    const auto withDeclination = [](const std::string& rows, const std::string& declination) {
        std::string out;
        for (const std::string& row : rowsOf(rows)) out += row.substr(0, row.size() - 1) + "," + declination + "\n";
        return out;
    };
    const std::string header = "line,x,y,field,declination\n";
    const std::vector<std::string> arguments = {"--totf", "52000", "--inc", "65", "--windows", "50", "-q"};
    const auto decksInto = [&](const Folder& folder, const std::string& out, RecordedMessages& messages) {
        std::vector<std::string> command = {"decks", folder.file("in.csv"), "--out", folder.file(out)};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run(command, messages);
    };
    Folder folder;
    folder.write("in.csv", header + withDeclination(lineRows("1", 0, 0, 90, 30), "3") + withDeclination(lineRows("2", 0, 500, 90, 30), "4"));
    RecordedMessages first;
    ASSERT_EQ(decksInto(folder, "out", first), 0) << first.standardError;
    const auto before = written(folder.file("out"));
    ASSERT_EQ(before.size(), 4u);

    // Line 1 would get other decks, but line 2, the last, has no declination.
    folder.write("in.csv", header + withDeclination(lineRows("1", 0, 0, 80, 30), "3") + withDeclination(lineRows("2", 0, 500, 90, 30), "*"));
    RecordedMessages failed;
    EXPECT_EQ(decksInto(folder, "out", failed), 1);
    EXPECT_NE(failed.standardError.find("in.csv:32: line 2: no declination (give --dec, or a declination column with values)\n"),
              std::string::npos)
        << failed.standardError;
    EXPECT_EQ(written(folder.file("out")), before);
    RecordedMessages none;
    EXPECT_EQ(decksInto(folder, "new/out", none), 1);
    EXPECT_FALSE(fs::exists(folder.file("new"))) << none.standardError;
}

} // namespace
} // namespace survey
