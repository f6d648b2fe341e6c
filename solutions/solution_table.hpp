#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "solutions/report_parser.hpp"
#include "solutions/survey_deck.hpp"

namespace solutions {

// The rules of the solution filter, in the order they are applied; a dropped solution names the
// first rule it fails.
enum class FilterRule : std::uint8_t {
    minDepth, maxDepth, belowGround, minGroundDepth, maxGroundDepth, minDip, maxDip, minHalfwidth, maxHalfwidth,
    minSusc, maxSusc, positiveSusc, withinWindow, agreement, clusteredOnly
};

// One solution of a report, with where it lies. Values copied from the report keep the report's
// text beside the number (ReportValue); values computed afterwards are plain numbers, missing
// when not known.
struct Solution {
    std::string line;            // the survey line's name; empty for a lone deck
    std::int32_t segment = 0;    // segment of the line, from 1; 0 for a lone deck
    Program program = Program::edge;
    std::int32_t span = 0;       // the span of the solution's count line
    std::string spanText;        // the span as the report writes it; empty for asterisks
    std::int32_t reportLine = 0; // line of the report, from 1
    std::optional<double> window;          // window length, in position units (metres in a survey)
    std::optional<double> windowFirst;     // positions of the first and last point of the window
    std::optional<double> windowLast;      //   that gave the solution, when known
    ReportValue x0;                        // position along the line
    std::optional<double> x, y;            // map coordinates in the survey's CRS
    std::optional<double> lon, lat;        // degrees
    ReportValue depth;                     // below the sensor, positive down
    std::optional<double> groundDepth;     // depth below the ground: depth - flight height
    std::optional<double> elevation;       // of the source: terrain - depth below the ground
    ReportValue dip;                       // degrees
    ReportValue halfwidth;                 // dyke only
    ReportValue susc;
    std::optional<std::int64_t> cluster;   // the cluster it belongs to, from 1
    std::optional<FilterRule> dropped;     // the filter rule that dropped it; none: kept
};

// Where a report's solutions come from.
struct SolutionSource {
    std::string line;
    std::int32_t segment = 0;
    // The deck the report was checked against: it gives spans written as asterisks and the window
    // length (the window's point count less one, times the span, times the mean point spacing).
    const SurveyDeck* deck = nullptr;
};

// The solutions of many reports, in the order they were added.
struct SolutionTable {
    std::vector<Solution> rows;

    // Appends the solution lines of `report`, in report order.
    void add(const Report& report, const SolutionSource& source = {});
    // The rows no filter rule dropped, in table order.
    SolutionTable kept() const;
};

// Points in one window of the program that wrote a report: 6 for edges, 10 for dykes.
std::int32_t pointsPerWindow(Program program);

// The columns a solution table can be written with; CSV headers and GIS field names are the
// lower-case names of columnName().
enum class Column {
    line, segment, program, span, window, x0, x, y, lon, lat, depth, groundDepth, elevation, dip, halfwidth, susc,
    cluster
};

std::string_view columnName(Column column);

// program, span, x0, depth, dip, halfwidth, susc: the table of a lone deck's reports.
std::span<const Column> reportColumns();

// The survey table: line, segment, program, span, window, x0, x, y, lon, lat, depth, then
// ground_depth and elevation when asked for, dip, halfwidth, susc, and cluster when asked for.
std::vector<Column> surveyColumns(bool groundDepth, bool elevation, bool cluster);

// One field of a CSV record, quoted when it holds a comma, a double quote, CR or LF.
void appendCsvField(std::string& out, std::string_view field);

// A number as the shortest text that reads back to the same double ("12.5", "1e-07").
std::string shortestNumber(double value);

// The text of one cell: the report's own text for copied values, the shortest number for
// computed ones, empty for a missing value.
std::string cellText(const Solution& solution, Column column);

// A header row of the column names, then one row per solution. Every record ends with CR LF.
std::string csvText(const SolutionTable& table, std::span<const Column> columns);

} // namespace solutions
