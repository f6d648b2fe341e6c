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
    std::size_t count = 0; // columns in a row
};

// Finds the columns among `names` (compared without regard to case). Without a chosen name the
// usual ones are tried: line; x, easting; y, northing; lon, long, longitude and lat, latitude
// for geographic data; field, tmi, mag. `lineRequired` is false when the data names its lines
// in headers of its own. Raises InputError at `headerLine`.
ColumnMap findColumns(const std::vector<std::string>& names, const ColumnChoice& choice, bool lineRequired,
                      std::int64_t headerLine);

// Collects rows into lines, dropping and counting readings with dummy values.
class LineCollector {
public:
    LineCollector(const ColumnMap& columns, std::optional<double> dummyValue)
        : columns_(columns), dummyValue_(dummyValue) {}

    // One data row; `lineId` is used when the map has no line column. Raises InputError.
    void add(const std::vector<std::string_view>& cells, std::string_view lineId, std::int64_t sourceLine);
    LineData finish();

private:
    ColumnMap columns_;
    std::optional<double> dummyValue_;
    LineData data_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

// The value of a cell: none for a dummy ("*", NaN, empty, the dummy value); raises InputError
// for a cell that is not a number.
std::optional<double> cellValue(std::string_view cell, std::optional<double> dummyValue, std::string_view column,
                                std::int64_t sourceLine);

} // namespace survey
