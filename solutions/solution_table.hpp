#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/staged_file.hpp"
#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"
#include "solutions/survey_deck.hpp"

namespace solutions {

// The rules of the solution filter, in the order they are applied; a dropped solution names the
// first rule it fails.
enum class FilterRule : std::uint8_t {
    minDepth, maxDepth, belowGround, minGroundDepth, maxGroundDepth, minDip, maxDip, minHalfwidth, maxHalfwidth,
    minSusc, maxSusc, positiveSusc, withinWindow, minDepthSteps, maxDepthSteps, maxMisfit, agreement, clusteredOnly
};

// A number that may be missing, in the room of a double: missing is one NaN bit pattern that no
// arithmetic makes (any other NaN is a value). Reads like std::optional<double>.
class MaybeNumber {
public:
    constexpr MaybeNumber() = default;
    constexpr MaybeNumber(std::nullopt_t) {}
    constexpr MaybeNumber(double value) : bits_(std::bit_cast<std::uint64_t>(value)) {}
    constexpr MaybeNumber(const std::optional<double>& value) : bits_(value ? std::bit_cast<std::uint64_t>(*value) : missing) {}

    constexpr bool has_value() const { return bits_ != missing; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr double operator*() const { return std::bit_cast<double>(bits_); }
    constexpr double value_or(double fallback) const { return has_value() ? **this : fallback; }
    constexpr void reset() { bits_ = missing; }
    constexpr operator std::optional<double>() const { return has_value() ? std::optional<double>(**this) : std::nullopt; }
    // As std::optional: equal when both are missing or both hold equal numbers.
    friend constexpr bool operator==(MaybeNumber a, MaybeNumber b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }

private:
    static constexpr std::uint64_t missing = 0x7ff4'0000'5eed'0001ULL;
    std::uint64_t bits_ = missing;
};

// A survey line's name, kept once for the whole process (a survey has a few thousand lines at
// most) so that a solution holds a pointer to it instead of a copy.
class LineName {
public:
    LineName();
    LineName(std::string_view name);
    LineName(const std::string& name) : LineName(std::string_view(name)) {}
    LineName(const char* name) : LineName(std::string_view(name)) {}

    const std::string& str() const { return *name_; }
    operator std::string_view() const { return *name_; }
    bool empty() const { return name_->empty(); }
    friend bool operator==(const LineName& a, const LineName& b) { return a.name_ == b.name_; }
    friend bool operator==(const LineName& a, std::string_view b) { return *a.name_ == b; }
    friend auto operator<=>(const LineName& a, const LineName& b) { return *a.name_ <=> *b.name_; }

private:
    const std::string* name_;
};

// The report's fields a solution copies, in report order.
enum class ReportField : std::uint8_t { x0, depth, dip, halfwidth, susc, span };

// One solution of a report, with where it lies. The numbers copied from the report are written
// back as the report spelled them: the report's own format gives that spelling again from the
// number, and the few fields it does not are kept as text by the table (`spelling`). Values
// computed afterwards are plain numbers; every number may be missing (asterisks, not known).
struct Solution {
    LineName line;               // the survey line's name; empty for a lone deck
    std::int32_t segment = 0;    // segment of the line, from 1; 0 for a lone deck
    std::int32_t span = 0;       // the span of the solution's count line
    std::int32_t reportLine = 0; // line of the report, from 1
    std::uint32_t spelling = 0;  // 0, or 1 + the index of its texts in the table's spellings
    std::optional<std::int32_t> cluster; // the cluster it belongs to, from 1
    std::optional<FilterRule> dropped;   // the filter rule that dropped it; none: kept
    Program program = Program::edge;
    InputKind input = InputKind::field;    // what the deck held
    bool spanShown = true;                 // false: the report wrote the span as asterisks
    MaybeNumber window;                    // window length, in position units (metres in a survey)
    MaybeNumber windowFirst;               // positions of the first and last point of the window
    MaybeNumber windowLast;                //   that gave the solution, when known
    MaybeNumber depthSteps;                // the depth the program saw (below the sensor, continued
                                           //   upward when the deck was) in steps of its window
    MaybeNumber misfit;                    // what its window model leaves unexplained of the
                                           //   readings about it, 0 to 1, when measured
    MaybeNumber x0;                        // position along the line
    MaybeNumber x, y;                      // map coordinates in the survey's CRS
    MaybeNumber lon, lat;                  // degrees
    MaybeNumber depth;                     // below the sensor, positive down
    MaybeNumber groundDepth;               // depth below the ground: depth - flight height
    MaybeNumber elevation;                 // of the source: terrain - depth below the ground
    MaybeNumber dip;                       // degrees
    MaybeNumber halfwidth;                 // dyke only
    MaybeNumber susc;
};

// The report's text of the fields of one solution whose number does not give it back.
using Spelling = std::array<std::string, 6>; // by ReportField

// Where a report's solutions come from.
struct SolutionSource {
    std::string line;
    std::int32_t segment = 0;
    // The deck the report was checked against: it gives spans written as asterisks and the window
    // length (the window's point count less one, times the span, times the mean point spacing).
    const SurveyDeck* deck = nullptr;
    // Metres the deck's field was continued upward by: the program saw each depth that much deeper.
    double upward = 0.0;
    InputKind input = InputKind::field; // what the deck holds
};

// The solutions of many reports, in the order they were added.
struct SolutionTable {
    std::vector<Solution> rows;
    std::vector<Spelling> spellings;

    // Appends the solution lines of `report`, in report order.
    void add(const Report& report, const SolutionSource& source = {});
    // Moves the rows of `other` after these.
    void append(SolutionTable&& other);
    // The rows no filter rule dropped, in table order.
    SolutionTable kept() const;
    // A field as the report wrote it, without padding; empty for asterisks.
    std::string text(const Solution& solution, ReportField field) const;
};

// Points in one window of the program that wrote a report: 6 for edges, 10 for dykes.
std::int32_t pointsPerWindow(Program program);

// The columns a solution table can be written with; CSV headers and GIS field names are the
// lower-case names of columnName().
enum class Column {
    line, segment, program, input, span, window, x0, x, y, lon, lat, depth, groundDepth, elevation, dip, halfwidth, susc,
    cluster
};

std::string_view columnName(Column column);

// program, span, x0, depth, dip, halfwidth, susc: the table of a lone deck's reports.
std::span<const Column> reportColumns();

// The survey table: line, segment, program, input, span, window, x0, x, y, lon, lat, depth, then
// ground_depth and elevation when asked for, dip, halfwidth, susc, and cluster when asked for.
std::vector<Column> surveyColumns(bool groundDepth, bool elevation, bool cluster);

// One field of a CSV record, quoted when it holds a comma, a double quote, CR or LF.
void appendCsvField(std::string& out, std::string_view field);

// Decimals of the values computed here, as the tables write them: metres to the millimetre (the
// reports give positions and depths to 3 decimals, so further digits are arithmetic noise) and
// degrees of longitude and latitude to 1e-9 (a tenth of a millimetre on the ground).
inline constexpr int metreDecimals = 3;
inline constexpr int degreeDecimals = 9;

// `value` (finite) rounded to `decimals` places (0 to 15), in fixed notation without trailing
// zeros or a lone point ("500000", "12.5", "0", never "-0" or an exponent).
void appendRounded(std::string& out, double value, int decimals);
std::string roundedText(double value, int decimals);
// The double nearest the decimal appendRounded writes: what the GIS files hold, so that they
// and the CSV give one value.
double rounded(double value, int decimals);

// The decimals a computed column is written with (window, x, y, lon, lat, ground_depth,
// elevation); none for the report's values and the counts.
std::optional<int> columnDecimals(Column column);

// The text of one cell: the report's own text for copied values, computed ones rounded to their
// columnDecimals(), empty for a missing value.
std::string cellText(const SolutionTable& table, const Solution& solution, Column column);

// The header row of the column names, ended by CR LF.
std::string csvHeader(std::span<const Column> columns);
// The CSV records of rows [first, last) of the table, each ended by CR LF; with `keptOnly`,
// the rows a filter rule dropped are left out.
void appendCsvRows(std::string& out, const SolutionTable& table, std::span<const Column> columns, std::size_t first,
                   std::size_t last, bool keptOnly = false);
// A header row of the column names, then one row per solution. Every record ends with CR LF.
std::string csvText(const SolutionTable& table, std::span<const Column> columns);
// The same text (with `keptOnly`, of the rows no filter rule dropped) staged into `file`: the
// rows are rendered in pieces on several threads and written in order, a few pieces at a time.
// Raises files::OutputError.
void stageCsv(files::StagedFile& file, const SolutionTable& table, std::span<const Column> columns, bool keptOnly = false);

} // namespace solutions
