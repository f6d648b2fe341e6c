#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "survey/line_data.hpp"

namespace survey {

// Where each quantity sits in a row, found from the header's column names.
struct ColumnMap {
    std::optional<std::size_t> line; // absent when line headers carry the line id (XYZ)
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t field = 0;
    std::optional<std::size_t> clearance;
    std::optional<std::size_t> elevation;
    std::optional<std::size_t> declination;
    bool geographic = false;
    std::size_t count = 0;               // columns in a row
    std::vector<std::string> names;      // the header's names as written
    std::vector<std::size_t> unusedLonLat; // longitude/latitude columns left for the x and y taken
    std::vector<std::size_t> unusedHeights; // columns not taken whose names speak of heights
};

// Finds the columns among `names`. A chosen name is compared without regard to case; without one
// the usual names of line data are tried (see survey/columns.cpp), and two columns that could
// both be taken are an error, as is a column taken whose name the header gives twice.
// `lineRequired` is false when the data names its lines in headers of its own. Raises
// InputError at `headerLine`, naming the header's columns and the option that chooses one.
ColumnMap findColumns(const std::vector<std::string>& names, const ColumnChoice& choice, bool lineRequired,
                      std::int64_t headerLine);

// Turns the cells of data rows into readings: checks each row against the columns, drops and
// counts readings with dummy values, and notes field values beyond any magnetic field.
class RowReader {
public:
    RowReader(const ColumnMap& columns, std::optional<double> dummyValue) : columns_(columns), dummyValue_(dummyValue) {}

    struct Row {
        std::string_view lineId;       // the row's own, or the one it was given
        std::optional<Reading> reading; // none when a dummy drops it
    };
    // One data row; `lineId` is used when the map has no line column. Raises InputError.
    Row read(const std::vector<std::string_view>& cells, std::string_view lineId, std::int64_t sourceLine);
    // What the rows read so far give the summary (columns, dummies, warnings), without lines.
    LineData summary() const;

private:
    std::optional<double> value(const std::vector<std::string_view>& cells, std::size_t column, std::string_view what,
                                std::int64_t sourceLine);

    ColumnMap columns_;
    std::optional<double> dummyValue_;
    std::map<std::size_t, std::int64_t> dummies_; // by column
    std::vector<ReadingWarning> warnings_;
    std::int64_t fieldOutliers_ = 0;
};

// Collects rows into lines, dropping and counting readings with dummy values.
class LineCollector {
public:
    LineCollector(const ColumnMap& columns, std::optional<double> dummyValue) : rows_(columns, dummyValue) {}

    // One data row; `lineId` is used when the map has no line column. Raises InputError.
    void add(const std::vector<std::string_view>& cells, std::string_view lineId, std::int64_t sourceLine);
    LineData finish();

private:
    RowReader rows_;
    std::vector<SurveyLine> lines_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

// The value of a cell: none for a dummy (see readCsv); raises InputError for a cell that is not
// a number.
std::optional<double> cellValue(std::string_view cell, std::optional<double> dummyValue, std::string_view column,
                                std::int64_t sourceLine);

// Field values larger than this in size lie beyond any magnetic field on Earth (nT).
inline constexpr double largestFieldValue = 1e5;

// What the reading took from the data, for the summary: the columns, what the heights give, the
// dummies counted; one line each.
std::vector<std::string> readingSummary(const LineData& data);

// A note that the data's longitude and latitude columns were left for x and y of no known CRS;
// empty when there are none.
std::string unusedLonLatNote(const LineData& data);

// A note of the columns not taken whose names speak of heights; empty when there are none.
std::string unusedHeightsNote(const LineData& data);

} // namespace survey
