#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace survey {

enum class DataFormat { csv, xyz };

// One reading of a survey line, as read.
struct Reading {
    double x = 0.0; // easting (or longitude, degrees) in the input's CRS
    double y = 0.0; // northing (or latitude, degrees)
    double field = 0.0;
    std::string fieldText;            // the field value exactly as written in the data
    std::optional<double> clearance;  // sensor height above ground, metres
    std::optional<double> elevation;  // sensor elevation above the datum, metres
    std::optional<double> declination; // degrees east of true north
    std::int64_t sourceLine = 0;      // line of the data file, from 1
};

// The readings of one survey line in the order of the data.
struct SurveyLine {
    std::string id;                 // "1010", "T20"
    std::vector<Reading> readings;
    std::int64_t dropped = 0;       // readings left out for dummy values
    std::int64_t firstSourceLine = 0;
};

// A column of the data and what it was taken for ("field value", "MAG_TMI").
struct ColumnUse {
    std::string role;
    std::string name;
};

// Dummy values found in one column.
struct DummyCount {
    std::string column;
    std::int64_t count = 0;
};

// Something odd in a row that is read all the same, at its line of the file.
struct ReadingWarning {
    std::int64_t sourceLine = 0;
    std::string message;
};

struct LineData {
    std::vector<SurveyLine> lines; // in the order of their first reading
    bool geographic = false;       // x, y are longitude, latitude in degrees
    std::vector<ColumnUse> columns;  // the columns taken, line id first
    std::vector<std::string> unusedLonLat; // longitude and latitude columns beside the x and y taken
    std::vector<std::string> unusedHeights; // columns not taken whose names speak of heights
    std::vector<DummyCount> dummies; // per column that holds any, in the order of the columns taken
    std::vector<ReadingWarning> warnings; // the first few field values beyond any magnetic field
    std::int64_t fieldOutliers = 0;       // all of them
};

// Data that cannot be read: the line of the file at fault (0 when not tied to one) and what is wrong.
class InputError : public std::runtime_error {
public:
    InputError(std::int64_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
    std::int64_t line() const { return line_; }

private:
    std::int64_t line_;
};

// Which columns hold what; an empty name means "find it by its usual names".
struct ColumnChoice {
    std::string line;
    std::string x;
    std::string y;
    std::string field;
    std::string clearance;   // optional column
    std::string elevation;   // optional column
    std::string declination; // optional column
    bool geographic = false; // x and y columns hold longitude and latitude
};

struct ReaderOptions {
    ColumnChoice columns;
    std::optional<char> delimiter;    // CSV only; detected from the header row when absent
    std::optional<double> dummyValue; // a value that marks a missing reading, such as -99999
};

// A line-data reader turns the text of a whole file into lines of readings:
//   LineData read(std::string_view text, const ReaderOptions&);   raises InputError
// A dummy in a reading's coordinates or field drops the reading, one in another column leaves
// that value unknown; both are counted. Dummies are "*", NaN, an empty cell, -9999-style values
// (four or more nines), values of 1e30 or more in size and options.dummyValue. A row that cannot
// be read is an error with its line number.
LineData readCsv(std::string_view text, const ReaderOptions& options);
LineData readXyz(std::string_view text, const ReaderOptions& options);

} // namespace survey
