/*
 * Checks the line record, the text that ties a deck to its survey line. One sample record feeds
 * nearly all the tests, which change copies of it or add lines to its written form. They cover the
 * round trip through text, the entries written only when needed, the conversion of solutions from
 * the deck's frame to the survey's, the mapping of positions to map coordinates, interpolation
 * along the line, and the line number reported for a faulty record.
 */
#include "solutions/line_record.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

namespace solutions {
namespace {

// Builds a record whose line and axis directions differ, so mixing them up shows. The numbers
// agree with one another: 500 readings at a spacing of 10 span 499 steps, which is the last
// distance, 4990.
LineRecord diagonalLine() {
    LineRecord record;
    record.line = "1010";
    record.segment = 2;
    record.crs = "EPSG:32633";
    record.input = InputKind::dz;
    record.edgeDeck = "1010-2.edgefit.dek";
    record.dykeDeck = "1010-2.dyke.dek";
    record.originX = 500000.125;
    record.originY = 6000000.1;
    // Flown towards the north-east; bodies striking north, so the axis points east.
    record.lineDirectionX = std::sqrt(0.5);
    record.lineDirectionY = std::sqrt(0.5);
    record.axisDirectionX = 1.0;
    record.axisDirectionY = 0.0;
    record.azimuth = 90.0;
    record.str = 87.5;
    // The next double above 10. It takes 17 significant digits to write; with fewer it would read
    // back as plain 10.
    record.spacing = 10.000000000000002;
    record.resampled = true;
    record.firstDistance = 0.0;
    record.lastDistance = 4990.0;
    record.readings = 500;
    record.dropped = 3;
    // A third has no finite decimal form, so it too tests that enough digits are written.
    record.maxOffset = 1.0 / 3.0;
    record.spans = {{Program::edge, 4, 200.0, 200.0}, {Program::dyke, 3, 200.0, 270.0}};
    record.unfitWindows = {{Program::dyke, 8000.0}};
    record.clearance = {{0.0, 80.0}, {100.0, 90.0}};
    record.sensorElevation = {{0.0, 480.0}, {100.0, 470.5}};
    return record;
}

// Writing the record read back must give the same text, which covers all that is written at once.
// The single checks then show that the values themselves arrived, not just that the two texts
// agree.
TEST(LineRecord, ReadsBackWhatItWrites) {
    const LineRecord record = diagonalLine();
    const std::string text = writeLineRecord(record);
    const LineRecord back = readLineRecord(text);
    EXPECT_EQ(writeLineRecord(back), text);
    EXPECT_EQ(back.line, "1010");
    EXPECT_EQ(back.segment, 2);
    EXPECT_EQ(back.input, InputKind::dz);
    EXPECT_EQ(back.deckFor(Program::dyke), "1010-2.dyke.dek");
    EXPECT_EQ(back.spacing, record.spacing); // every double exactly
    EXPECT_EQ(back.maxOffset, record.maxOffset);
    EXPECT_EQ(back.originY, record.originY);
    EXPECT_EQ(back.windowOf(Program::dyke, 3), 200.0);
    // There is an edgefit span 4 but no span 3. The lookup must give nothing, not the window of a
    // neighbouring span or of dyke's span 3.
    EXPECT_FALSE(back.windowOf(Program::edge, 3).has_value());
    ASSERT_EQ(back.unfitWindows.size(), 1u);
    EXPECT_EQ(back.unfitWindows[0].window, 8000.0);
}

TEST(LineRecord, KeepsTheDecksFrameOnlyWhenItDiffersFromTheSurveys) {
    LineRecord record = diagonalLine();
    const std::string plain = writeLineRecord(record);
    // Searches the whole text, so none of the sample's own strings may contain these words.
    EXPECT_EQ(plain.find("reversed"), std::string::npos);
    EXPECT_EQ(plain.find("upward"), std::string::npos);
    EXPECT_EQ(plain.find("inputs"), std::string::npos);
    record.reversed = 5000.25;
    record.upward = 60.0;
    record.input = InputKind::dz;
    // The list must include the record's own input, dz, or reading it back would be refused.
    record.inputs = {InputKind::field, InputKind::dz};
    const LineRecord back = readLineRecord(writeLineRecord(record));
    EXPECT_EQ(back.input, InputKind::dz);
    EXPECT_EQ(back.inputs, (std::vector<InputKind>{InputKind::field, InputKind::dz}));
    // Entries left out of the text read back as their neutral values: no inputs, no reversal, and
    // an upward distance of 0.
    EXPECT_TRUE(readLineRecord(plain).inputs.empty());
    ASSERT_TRUE(back.reversed.has_value());
    EXPECT_EQ(*back.reversed, 5000.25);
    EXPECT_EQ(back.upward, 60.0);
    EXPECT_FALSE(readLineRecord(plain).reversed.has_value());
    EXPECT_EQ(readLineRecord(plain).upward, 0.0);
}

TEST(LineRecord, CarriesSolutionsIntoTheSurveysFrame) {
    LineRecord record = diagonalLine();
    record.upward = 60.0;
    // Continued upward only: depths come back to the sensor, nothing else moves.
    EXPECT_EQ(record.surveyDepth(160.0), 100.0);
    EXPECT_EQ(record.surveyPosition(1200.0), 1200.0);
    EXPECT_EQ(record.surveyDip(Program::edge, 60.0, 60.0), 60.0);
    EXPECT_EQ(record.surveySusc(Program::edge, 0.5, 60.0, 60.0), 0.5);
    // A turned position and its survey position add up to this number, so 1200 becomes 5000 - 1200
    // = 3800.
    record.reversed = 5000.0;
    EXPECT_EQ(record.surveyPosition(1200.0), 3800.0);
    struct Case {
        InputKind input;
        Program program;
        double dip, surveyDip, susc, surveySusc;
    };
    // The turned deck's I' is 60. edgefit's dip r reads r - 240 and its susc s reads
    // -s sin(r) / sin(r - 240) (+ on dx), sines in the programs' degrees; dyke's dip reads
    // 180 - r, or 360 - r with -s on dx.
    const Case cases[] = {
        {InputKind::dz, Program::dyke, 60.0, 120.0, 0.002, 0.002},
        {InputKind::field, Program::dyke, 100.0, 80.0, 0.01, 0.01},
        {InputKind::dx, Program::dyke, 150.0, 210.0, 0.003, -0.003},
        {InputKind::dz, Program::edge, 45.0, -195.0, 0.002, -0.002 * std::sqrt(0.5) / std::sin(165.0 * std::numbers::pi / 180.0)},
        {InputKind::dx, Program::edge, 45.0, -195.0, 0.002, 0.002 * std::sqrt(0.5) / std::sin(165.0 * std::numbers::pi / 180.0)},
        {InputKind::field, Program::edge, 90.0, -150.0, -0.07, -0.14},
    };
    // Worked for the last case: edgefit's dip 90 becomes 90 - 240 = -150, and its susc 0.07 *
    // sin(90) / sin(-150) = 0.07 / -0.5 = -0.14.
    for (const Case& c : cases) {
        record.input = c.input;
        EXPECT_EQ(record.surveyDip(c.program, c.dip, 60.0), c.surveyDip) << inputKindName(c.input);
        // Relative, because the expected sines use the exact pi and may differ slightly from the
        // programs' own degrees. fabs keeps the tolerance positive where the expected value is
        // negative.
        EXPECT_NEAR(record.surveySusc(c.program, c.susc, c.dip, 60.0), c.surveySusc, 1e-6 * std::fabs(c.surveySusc))
            << inputKindName(c.input);
    }
    // Turning the profile by 180 degrees flips the sign of the inclination: -60 becomes the 60
    // used in the cases above.
    EXPECT_NEAR(deckInclination(-60.0, 180.0), 60.0, 1e-6);
}

TEST(LineRecord, MapsPositionsBackOntoTheLine) {
    const LineRecord record = diagonalLine();
    // 100 m east along the axis is 100 sqrt(2) m along the line, so 100 m east and 100 m north.
    const MapPoint point = record.mapPoint(100.0);
    EXPECT_NEAR(point.x, 500100.125, 1e-9);
    EXPECT_NEAR(point.y, 6000100.1, 1e-9);

    // With the axis laid on the line itself no stretching is left: position -100 lies 100 m behind
    // the origin, about 70.71 m back in both x and y.
    LineRecord along = record;
    along.axisDirectionX = along.lineDirectionX;
    along.axisDirectionY = along.lineDirectionY;
    const MapPoint onLine = along.mapPoint(-100.0);
    EXPECT_NEAR(onLine.x, 500000.125 - 100.0 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(onLine.y, 6000000.1 - 100.0 * std::sqrt(0.5), 1e-9);
}

TEST(LineRecord, InterpolatesAlongTheLine) {
    const LineRecord record = diagonalLine();
    EXPECT_EQ(valueAt(record.clearance, 0.0), 80.0);
    // A quarter of the way from 80 to 90: 80 + 0.25 * 10 = 82.5.
    EXPECT_EQ(valueAt(record.clearance, 25.0), 82.5);
    EXPECT_EQ(valueAt(record.clearance, 100.0), 90.0);
    // Beyond the last distance there is no value. The end value is not held on, and an empty list
    // gives none either.
    EXPECT_FALSE(valueAt(record.clearance, 100.5).has_value());
    EXPECT_FALSE(valueAt({}, 0.0).has_value());
}

TEST(LineRecord, NamesTheLineAtFault) {
    const std::string good = writeLineRecord(diagonalLine());
    struct Case {
        std::string text;
        // 0 means that the expected line is worked out below from the text.
        std::int32_t line;
        const char* message;
    };
    // Most cases add one bad line to a good record. The line with spacing ten is reported as given
    // twice, so the repeat is noticed before the value is looked at.
    const Case cases[] = {
        {"", 1, "empty line record"},
        {"line 1\n", 1, "not a line record"},
        {good + "segment 3\n", 0, "\"segment\" given twice"},
        {good + "spacing ten\n", 0, "\"spacing\" given twice"},
        {good + "span edgefit 0 200 200\n", 0, "the span must be from 1"},
        {good + "span edgefit 2 200\n", 0, "\"span\" needs 4 values"},
        {good + "span magic 2 200 200\n", 0, "unknown program \"magic\""},
        {good + "clearance 50 1\n", 0, "distances must ascend"},
        {good + "colour red\n", 0, "unknown entry \"colour\""},
        {good + "upward -5\n", 0, "\"upward\" cannot be negative"},
        {good + "reversed\n", 0, "\"reversed\" needs 1 value"},
        {good + "inputs field\n", 0, "\"inputs\" names two or more inputs"},
        {good + "inputs field dz field\n", 0, "\"inputs\" names field twice"},
        {good + "inputs field dx\n", 0, "\"inputs\" does not name the record's input \"dz\""},
        {good + "inputs field dy\n", 0, "unknown input \"dy\""},
        {"magsurvey line record 1\nline 1\nsegment 1\n", 0, "no \"origin\" entry"},
        {"magsurvey line record 1\ncrs\n", 2, "\"crs\" needs a value"},
    };
    // Counting line ends gives the number of the last line, which is where the added fault stands.
    const auto lines = [](const std::string& text) {
        return static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
    };
    for (const Case& c : cases) {
        try {
            readLineRecord(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const LineRecordError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // A text longer than the good record has its fault in the last line. The short record
            // without an origin expects 0, since a missing entry has no line to point to.
            const std::int32_t expected = c.line != 0 ? c.line : (c.text.size() > good.size() ? lines(c.text) : 0);
            EXPECT_EQ(error.line(), expected) << c.text;
        }
    }
}

} // namespace
} // namespace solutions
