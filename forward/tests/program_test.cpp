/*
 * Runs the magforward program inside the test process, through forward::runMagforward and a list
 * of arguments, and checks the files it writes, its exit status and its standard error. A test
 * writes its model and station files, calls run() and reads the outputs back. Computed values are
 * compared with a forward::ForwardModel built directly from structs, or with the output of another
 * run. The fixture keeps the output of the latest run alone, so errors() has to be looked at
 * before the next run().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/tests/temporary_directory.hpp"
#include "forward/anomaly.hpp"
#include "forward/program.hpp"
#include "solutions/line_record.hpp"

namespace {

using files::testing::InTemporaryDirectory;

// The base class supplies writeFile and readFile. The tests use relative file names throughout,
// both for these calls and in the arguments of the program.
class Magforward : public InTemporaryDirectory {
protected:
    // Returns the exit status: 0 on success, 1 in the failures tested here. The output is emptied
    // first so that messages of an earlier run cannot be taken for those of this one.
    int run(const std::vector<std::string>& arguments) {
        output_ = {};
        return forward::runMagforward(arguments, output_);
    }
    const std::string& errors() const { return output_.standardError; }

    // Splits at newlines. A newline at the end of the text adds no empty last element, so the size
    // is the number of lines; empty lines in between are kept, and so is a carriage return.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    forward::RunOutput output_;
};

// The two values the program insists on for the Earth's field. Tests add --dec where it matters;
// cases that need a wrong or missing value spell out the options themselves.
const std::vector<std::string> field = {"--totf", "50000", "--inc", "60"};

// Joins argument lists. A braced list cannot stand as an operand of +, which is why the calls
// write out std::vector<std::string>{...}. The left operand is taken by value, so the shared lists
// such as field stay unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Magforward, WritesADeckWhoseValuesReadBackExactly) {
    writeFile("sheet.model", "sheet x0=500 top=100 width=10 dip=60 extent=inf susc=0.05\n");
    ASSERT_EQ(run(std::vector<std::string>{"sheet.model"} + field +
                  std::vector<std::string>{"--dec", "10", "--from", "0", "--to", "1000", "--step", "12.5", "--deck",
                                           "sheet.dek", "--spans", "1,4", "--tol", "20"}),
              0)
        << errors();
    // Three head lines, then one record for each station. From 0 to 1000 in steps of 12.5 there
    // are 80 intervals and, with both ends, 81 stations.
    const std::vector<std::string> deck = lines(readFile("sheet.dek"));
    ASSERT_EQ(deck.size(), 3u + 81u);
    // The profile heads north, 10 degrees west of magnetic north.
    EXPECT_EQ(deck[0], "50000 60 -10");
    EXPECT_EQ(deck[1], "2 20");
    EXPECT_EQ(deck[2], "1 4");
    // The same sheet as in the model file, in the order x0, top, width, dip, extent. The
    // declination goes in as 10, just as --dec gives it; the -10 of the deck's first line is an
    // angle derived from it.
    const forward::ForwardModel model({forward::Body{forward::SheetShape{500, 100, 10, 60, forward::unlimited},
                                                     forward::Magnetisation{0.05}}},
                                      {50000, 60, 10}, {});
    // Record i belongs to station i - 3: deck[3] is at 0, deck[4] at 12.5 and deck[83] at 1000.
    for (std::size_t i = 3; i < deck.size(); ++i) {
        std::istringstream record(deck[i]);
        double position = 0, value = 0;
        record >> position >> value;
        // Exact comparison is sound for the positions, because multiples of 12.5 up to 1000 are
        // exact in doubles. For the values it demands that the deck carries enough digits for each
        // double to read back unchanged; rounding to fewer digits would fail here.
        EXPECT_EQ(position, 12.5 * static_cast<double>(i - 3));
        EXPECT_EQ(value, model.at({position}, forward::Component::field)) << deck[i];
    }
}

TEST_F(Magforward, WritesTheLineRecordOfItsDeck) {
    writeFile("sheet.model", "sheet x0=500 top=100 width=10 dip=60 extent=inf susc=0.05\n");
    // With the record in a subdirectory and the deck outside it, the deck's path as seen from the
    // record differs from the name given to --deck. That shows which directory the stored path
    // starts from.
    std::filesystem::create_directory("records");
    ASSERT_EQ(run(std::vector<std::string>{"sheet.model"} + field +
                  std::vector<std::string>{"--dec", "-5", "--azimuth", "30", "--origin", "1000,2000", "--from", "0",
                                           "--to", "1000", "--step", "10", "--height", "40", "--component", "dz",
                                           "--dropout", "0.1", "--line", "L7", "--deck", "sheet.dek", "--spans",
                                           "1,3", "--tol", "20", "--line-record", "records/sheet.line"}),
              0)
        << errors();
    const solutions::LineRecord record = solutions::readLineRecord(readFile("records/sheet.line"));
    EXPECT_EQ(record.line, "L7");
    EXPECT_EQ(record.input, solutions::InputKind::dz);
    // Relative to the directory of the record, not to the one the program runs in. Both the edge
    // and the dyke entry name the single deck of this run.
    EXPECT_EQ(record.edgeDeck, "../sheet.dek");
    EXPECT_EQ(record.dykeDeck, "../sheet.dek");
    // The azimuth less the declination: 30 - (-5) = 35. The same rule gives the -10 in the deck of
    // the test above, 0 - 10.
    EXPECT_EQ(record.str, 35.0);
    EXPECT_EQ(record.azimuth, 30.0);
    EXPECT_EQ(record.originX, 1000.0);
    // The x part of the line's direction is the sine of the azimuth, sin 30 = 0.5. The conversion
    // from degrees rounds, hence the tolerance.
    EXPECT_NEAR(record.lineDirectionX, 0.5, 1e-15);
    EXPECT_EQ(record.spacing, 10.0);
    // From 0 to 1000 in steps of 10 makes 101 stations. Each one is either a reading or counted as
    // dropped, whichever way the dropout falls, and only the readings reach the deck after its
    // three head lines.
    EXPECT_EQ(record.readings + record.dropped, 101);
    EXPECT_EQ(static_cast<std::size_t>(record.readings), lines(readFile("sheet.dek")).size() - 3);
    EXPECT_GT(record.dropped, 0);
    // Two spans for each of the two programs, edge and dyke.
    ASSERT_EQ(record.spans.size(), 4u);
    // An edge window covers five intervals for each unit of span: 5 * 3 * 10 = 150. The dyke
    // window at span 1 is 90 long, nine spacings of 10.
    EXPECT_EQ(record.windowOf(solutions::Program::edge, 3), 150.0);
    EXPECT_EQ(record.windowOf(solutions::Program::dyke, 1), 90.0);
    // One clearance for each reading, so dropped stations have none. The check comes before
    // front(), which is undefined on an empty vector.
    ASSERT_EQ(record.clearance.size(), static_cast<std::size_t>(record.readings));
    EXPECT_EQ(record.clearance.front().value, 40.0);
}

// The line heads east from 1000,2000, so x on the map is 1000 plus the position and y stays 2000.
// One run without disturbances serves as the reference for the runs with a regional field, noise
// and dropouts.
TEST_F(Magforward, LineDataOnTheMapWithRegionalNoiseGapAndDummies) {
    writeFile("dyke.model", "dyke x0=300 top=40 width=40 dip=80 extent=inf susc=0.02\n");
    const std::vector<std::string> base = std::vector<std::string>{"dyke.model"} + field +
                                          std::vector<std::string>{"--azimuth", "90", "--origin", "1000,2000",
                                                                   "--from", "0", "--to", "600", "--step", "10",
                                                                   "--height", "30", "--gap", "100,150"};
    ASSERT_EQ(run(base + std::vector<std::string>{"--csv", "plain.csv", "--line", "L1"}), 0) << errors();
    const std::vector<std::string> plain = lines(readFile("plain.csv"));
    ASSERT_EQ(plain.size(), 1u + 61u - 6u); // the gap removes 100, 110, ..., 150
    EXPECT_EQ(plain[0], "line,x,y,field,height");
    EXPECT_EQ(plain[1].substr(0, 13), "L1,1000,2000,");
    // Rows 1 to 10 hold the positions 0 to 90. Since the gap takes out 100 to 150 with both ends,
    // row 11 is position 160, at x = 1160.
    EXPECT_EQ(plain[11].substr(0, 13), "L1,1160,2000,");
    EXPECT_EQ(plain[11].substr(plain[11].size() - 3), ",30");

    const std::vector<std::string> extras = {"--regional", "100,0.5", "--noise", "1", "--seed", "7", "--dropout", "0.1"};
    ASSERT_EQ(run(base + extras + std::vector<std::string>{"--csv", "a.csv", "--dummy", "-99999"}), 0) << errors();
    ASSERT_EQ(run(base + extras + std::vector<std::string>{"--csv", "b.csv", "--dummy", "-99999"}), 0) << errors();
    // The same arguments and the same seed have to give the same bytes, noise and dropouts
    // included.
    EXPECT_EQ(readFile("a.csv"), readFile("b.csv"));
    const std::vector<std::string> noisy = lines(readFile("a.csv"));
    // With --dummy a dropped reading keeps its row and shows the dummy in place of the value. The
    // loop below relies on this: row i of both files is then the same station.
    ASSERT_EQ(noisy.size(), plain.size());
    std::size_t dummies = 0;
    double sum = 0.0, sumSquares = 0.0;
    std::size_t counted = 0;
    for (std::size_t i = 1; i < noisy.size(); ++i) {
        // The field is the fourth column. at() throws on a row with fewer cells instead of reading
        // beyond the vector.
        const auto fieldOf = [](const std::string& row) {
            std::vector<std::string> cells;
            std::istringstream in(row);
            for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
            return cells.at(3);
        };
        if (fieldOf(noisy[i]) == "-99999") {
            ++dummies;
            continue;
        }
        // Searches for the first comma instead of using a fixed offset, because these runs give no
        // --line and their first column differs from the L1 of the reference. std::stod stops at
        // the comma after x; taking off the origin leaves the position.
        const double x = std::stod(noisy[i].substr(noisy[i].find(',') + 1)) - 1000.0;
        // What remains after the reference and the regional field are taken away is the noise. At
        // position 160 the regional field is 100 + 0.5 * 160 = 180.
        const double difference = std::stod(fieldOf(noisy[i])) - std::stod(fieldOf(plain[i])) - (100.0 + 0.5 * x);
        sum += difference;
        sumSquares += difference * difference;
        ++counted;
    }
    // Of 55 rows about 5 or 6 should drop out at a rate of 0.1. For some 50 draws with a standard
    // deviation of 1 the mean scatters by about 0.14 and the estimated deviation by about 0.1, so
    // the limits below leave roughly three times that.
    EXPECT_GT(dummies, 0u);
    EXPECT_LT(dummies, 15u);
    EXPECT_LT(std::fabs(sum / counted), 0.5);
    EXPECT_NEAR(std::sqrt(sumSquares / counted), 1.0, 0.3);

    ASSERT_EQ(run(base + std::vector<std::string>{"--regional", "100,0.5", "--noise", "1", "--seed", "8", "--csv", "c.csv"}), 0);
    EXPECT_NE(readFile("a.csv"), readFile("c.csv"));
}

// The header is in mixed case, with a column the program does not need, and an empty line and a CR
// LF line stand among the rows. On a line heading north the position is y.
TEST_F(Magforward, StationsFromAFileWithTheirHeights) {
    writeFile("contact.model", "contact x0=0 top=50 dip=90 side=right susc=0.01\n");
    // Six readings: the shortest deck a window of span 1 fits.
    writeFile("stations.csv", "X,Y,Height,other\n0,-100,20,a\n\n5,0,35,b\r\n0,100,20,c\n0,-50,20,d\n0,50,20,e\n0,80,20,f\n");
    ASSERT_EQ(run(std::vector<std::string>{"contact.model"} + field +
                  std::vector<std::string>{"--azimuth", "0", "--stations", "stations.csv", "--component", "dz", "--deck",
                                           "c.dek", "--spans", "1", "--tol", "5", "--outline", "c.csv",
                                           "--outline-depth", "300"}),
              0)
        << errors();
    // Three head lines and six stations. The records keep the order of the file: -100 is followed
    // by 0, although -50 comes further down.
    const std::vector<std::string> deck = lines(readFile("c.dek"));
    ASSERT_EQ(deck.size(), 9u);
    const forward::ForwardModel model({forward::Body{forward::ContactShape{0, 50, 90, 1}, forward::Magnetisation{0.01}}},
                                      {50000, 60, 0}, {});
    EXPECT_EQ(deck[3].substr(0, 5), "-100 ");
    std::istringstream middle(deck[4]);
    double position = 0, value = 0;
    middle >> position >> value;
    EXPECT_EQ(position, 0.0);
    // 5 east of a north-heading line is an offset, which does not move a station across the strike.
    EXPECT_EQ(value, model.at({0.0, 5.0, 35.0}, forward::Component::dz));
    // A contact has no far end, so its outline has to be closed somewhere: here at x = 100, which
    // is also the largest station position, and at the depth of 300 from --outline-depth. Only the
    // corner at 0,50 belongs to the body itself; the three made by closing it have cut = 1.
    EXPECT_EQ(readFile("c.csv"),
              "body,kind,line,vertex,x,z,cut\n"
              "1,contact,1,1,0,50,0\n1,contact,1,2,100,50,1\n1,contact,1,3,100,300,1\n1,contact,1,4,0,300,1\n");
}

// Spreadsheets save "CSV UTF-8" with a byte-order mark before the header, and some editors put
// one before any UTF-8 text.
TEST_F(Magforward, ReadsFilesThatStartWithAByteOrderMark) {
    writeFile("plain.model", "contact x0=0 top=50 dip=90 side=right susc=0.01\n");
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and the c of "contact" is one. In marked.csv the next letter is p, which is no hex
    // digit, so that literal needs no split.
    writeFile("marked.model", "\xEF\xBB\xBF" "contact x0=0 top=50 dip=90 side=right susc=0.01\n");
    writeFile("plain.csv", "position,height\n-20,5\n0,5\n20,5\n");
    writeFile("marked.csv", "\xEF\xBB\xBFposition,height\n-20,5\n0,5\n20,5\n");
    for (const char* name : {"plain", "marked"}) {
        ASSERT_EQ(run(std::vector<std::string>{std::string(name) + ".model"} + field +
                      std::vector<std::string>{"--stations", std::string(name) + ".csv", "--csv", std::string(name) + ".out"}),
                  0)
            << errors();
    }
    // The mark must leave no trace: a header or first body read with the mark still attached would
    // not be recognised, and the outputs have to agree byte for byte.
    EXPECT_EQ(readFile("marked.out"), readFile("plain.out"));
}

TEST_F(Magforward, TakesThePositionsOfAnExistingDeck) {
    writeFile("contact.model", "contact x0=0 top=50 dip=90 side=right susc=0.01\n");
    // Numbers may end in a bare decimal point, and a record may separate its values by a comma.
    // Three records are enough here, since the output is a CSV file and no window has to fit.
    writeFile("measured.dek", "52000. 62. 25.\n2 15.\n1 2\n-30. 196.7\n0.0,196.8\n45.5 197.0\n");
    ASSERT_EQ(run(std::vector<std::string>{"contact.model"} + field +
                  std::vector<std::string>{"--positions-of", "measured.dek", "--csv", "c.csv"}),
              0)
        << errors();
    const std::vector<std::string> rows = lines(readFile("c.csv"));
    ASSERT_EQ(rows.size(), 4u);
    // Without --azimuth and --origin the line runs north from 0,0, so x is 0 and the position
    // appears as y.
    EXPECT_EQ(rows[1].substr(0, 7), "1,0,-30");
    EXPECT_EQ(rows[3].substr(0, 9), "1,0,45.5,");
    writeFile("broken.dek", "52000. 62. 25.\n2 x\n");
    EXPECT_EQ(run(std::vector<std::string>{"contact.model"} + field +
                  std::vector<std::string>{"--positions-of", "broken.dek", "--csv", "c.csv"}),
              1);
    // rfind with start 0 can match at the beginning alone, so this tests the prefix: the file and
    // line of the fault, leaving the rest of the message open.
    EXPECT_EQ(errors().rfind("magforward: broken.dek:2: ", 0), 0u) << errors();
}

// Each case has to end with status 1 and exactly the given message, and must leave the directory
// as it was. Messages about missing, malformed or conflicting options add the hint to --help;
// those about the contents of files, the stations or clashing output paths do not.
TEST_F(Magforward, FailsWithOneLineAndWritesNothing) {
    writeFile("good.model", "dyke x0=0 top=10 width=5 dip=90 extent=inf susc=0.1\n");
    writeFile("bad.model", "# first\ndyke x0=0 top=10 width=5 dip=90 susc=0.1\n");
    writeFile("stations.csv", "position\n1\nten\n");
    writeFile("polygon.model", "dyke x0=-40 top=10 width=5 dip=90 extent=inf susc=0.1\npolygon susc=0.1 -1,-5 1,-5 1,5 -1,5\n");
    writeFile("old.dek", "old");
    writeFile("far.model", "contact x0=0 top=1e300 dip=90 side=right susc=0.1\n");
    writeFile("huge.model", "dyke x0=0 top=1e300 width=1e300 dip=90 extent=inf susc=0.1\n");
    // 21 stations, from -50 to 50 in steps of 5; the counts in the messages below follow from
    // this.
    const std::vector<std::string> stations = {"--from", "-50", "--to", "50", "--step", "5"};
    const std::vector<std::string> deck = {"--deck", "old.dek", "--spans", "1", "--tol", "3"};
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The shortest edge window needs 5 * span + 1 points: 6 for span 1, 26 for span 5, and for
    // --spans 9,5 the smaller span decides. The gap from -50 to 30 leaves 35, 40, 45 and 50, which
    // is 4 points. At height -20 a station is below the dyke's top, which lies at depth 10. The
    // clash of new.csv with ./new.csv must be found although neither exists yet.
    const std::vector<Case> cases = {
        {std::vector<std::string>{"bad.model"} + field + stations + deck, "magforward: bad.model:2: the dyke needs extent=\n"},
        {std::vector<std::string>{"missing.model"} + field + stations + deck, "magforward: missing.model: cannot read the model file\n"},
        {std::vector<std::string>{"good.model", "--totf", "50000"} + stations + deck,
         "magforward: the Earth's field needs --totf and --inc\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model"} + field + deck,
         "magforward: the stations need --from, --to and --step, --stations or --positions-of\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model"} + field + stations,
         "magforward: no output given (--deck, --csv or --outline)\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model"} + field + stations + std::vector<std::string>{"--deck", "old.dek"},
         "magforward: --deck needs --spans and --tol\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--line-record", "x.line", "--csv", "x.csv"} + field + stations,
         "magforward: --spans, --tol and --line-record belong to --deck\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--quiet=yes"} + field + stations + deck,
         "magforward: --quiet takes no value\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--component", "dy"} + field + stations + deck,
         "magforward: --component needs field, dx or dz, not \"dy\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--totf", "-50000", "--inc", "60"} + stations + deck,
         "magforward: --totf needs a positive number, not \"-50000\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--totf", "50000", "--inc", "1e300"} + stations + deck,
         "magforward: --inc needs a number from -90 to 90 degrees, not \"1e300\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--totf", "50000", "--inc", "-90.5"} + stations + deck,
         "magforward: --inc needs a number from -90 to 90 degrees, not \"-90.5\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--dec", "1e300"} + field + stations + deck,
         "magforward: --dec needs a number from -360 to 360 degrees, not \"1e300\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--azimuth=-361"} + field + stations + deck,
         "magforward: --azimuth needs a number from -360 to 360 degrees, not \"-361\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--strike", "720"} + field + stations + deck,
         "magforward: --strike needs a number from -360 to 360 degrees, not \"720\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--step", "0"} + field + deck,
         "magforward: --step needs a positive number, not \"0\"\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--stations", "stations.csv"} + field + deck,
         "magforward: stations.csv:3: position is not a number: \"ten\"\n"},
        {std::vector<std::string>{"good.model", "--height", "-20"} + field + stations + deck,
         "magforward: good.model:1: the station at position -50, height -20 is not above the top of the dyke\n"},
        {std::vector<std::string>{"polygon.model"} + field + stations + deck,
         "magforward: polygon.model:2: the station at position 0, height 0 lies inside or on the polygon\n"},
        {std::vector<std::string>{"good.model", "--strike", "0"} + field + stations + deck,
         "magforward: good.model: the profile runs along the strike\n"},
        {std::vector<std::string>{"good.model", "--gap", "-60,60"} + field + stations + deck,
         "magforward: no station is left outside the gaps\n"},
        {std::vector<std::string>{"good.model", "--dropout", "0.999999"} + field + stations + deck,
         "magforward: no reading is left: every station drops out (--dropout)\n"},
        {std::vector<std::string>{"good.model", "--dropout", "0.999999", "--csv", "new.csv"} + field + stations,
         "magforward: no reading is left: every station drops out (--dropout)\n"},
        {std::vector<std::string>{"good.model", "--gap", "-50,30"} + field + stations + deck,
         "magforward: the deck would hold 4 profile points, fewer than the 6 of the shortest window (edgefit, span 1)\n"},
        {std::vector<std::string>{"good.model", "--deck", "old.dek", "--spans", "9,5", "--tol", "3"} + field + stations,
         "magforward: the deck would hold 21 profile points, fewer than the 26 of the shortest window (edgefit, span 5)\n"},
        {std::vector<std::string>{"good.model"} + field + stations + deck + std::vector<std::string>{"--csv", "good.model"},
         "magforward: good.model: the output would replace an input file\n"},
        {std::vector<std::string>{"good.model"} + field + stations + deck + std::vector<std::string>{"--csv", "./old.dek"},
         "magforward: ./old.dek: another output names the same file\n"},
        {std::vector<std::string>{"good.model", "--csv", "new.csv", "--outline", "./new.csv"} + field + stations,
         "magforward: ./new.csv: another output names the same file\n"},
        {std::vector<std::string>{"good.model", "--csv", "-", "--outline", "-"} + field + stations,
         "magforward: --csv and --outline both go to standard output (\"-\")\nTry 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"good.model", "--deck", "-", "--spans", "1", "--tol", "3", "--line-record", "new.line"} + field + stations,
         "magforward: --line-record names the deck's file, and --deck - writes the deck to standard output\n"
         "Try 'magforward --help' for more information.\n"},
        {std::vector<std::string>{"huge.model"} + field + stations + deck,
         "magforward: huge.model: the field at the station at position -50, height 0 cannot be computed: the model's numbers are too large or too small for doubles there\n"},
        {std::vector<std::string>{"far.model"} + field + stations + deck,
         "magforward: far.model: the value at the station at position -50, height 0 is too large to write\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.arguments), 1) << c.message;
        EXPECT_EQ(errors(), c.message);
        // Most cases name old.dek as their deck, so its old contents must survive each failure.
        // good.model is the file that one case tries to overwrite with --csv.
        EXPECT_EQ(readFile("old.dek"), "old");
        EXPECT_EQ(readFile("good.model"), "dyke x0=0 top=10 width=5 dip=90 extent=inf susc=0.1\n");
    }
    // The seven files written at the start of this test. An output such as new.csv or x.line, or a
    // temporary file left behind by any of the cases, would raise the count.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 7u);
}

} // namespace
