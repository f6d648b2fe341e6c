#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace survey {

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

struct LineData {
    std::vector<SurveyLine> lines; // in the order of their first reading
    bool geographic = false;       // x, y are longitude, latitude in degrees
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
// Dummy values ("*", NaN, an empty cell, options.dummyValue) drop the reading and are counted;
// a row that cannot be read is an error with its line number.
LineData readCsv(std::string_view text, const ReaderOptions& options);
LineData readXyz(std::string_view text, const ReaderOptions& options);

} // namespace survey
