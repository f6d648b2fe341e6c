#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "survey/columns.hpp"
#include "survey/line_data.hpp"

namespace survey {

// One data row as a scanner finds it in the text of a file.
struct DataRow {
    const std::vector<std::string_view>& cells;
    std::string_view lineId;  // from the last line header (XYZ); empty where the rows name their line
    std::int64_t sourceLine;  // the line of the file it starts on, from 1
    std::uint64_t begin;      // its bytes in the file, line end included
    std::uint64_t end;
};

using RowHandler = std::function<void(const DataRow&)>;

// Finds the header and the data rows of line data in its text, given a piece at a time, so that
// no more than a piece need be held: the readers of whole texts (readCsv, readXyz) and the
// reading of a file line by line (survey/line_index) share it.
class LineScanner {
public:
    virtual ~LineScanner() = default;

    // Scans `text`, the file's bytes from `offset`, and calls `row` for every data row in it.
    // Unless `final` (the file ends with it), `text` ends with a line end, and the bytes scanned
    // are returned: up to the start of a row that goes on past `text` (a quoted CSV field with
    // line ends), which is to be given again with the bytes that follow. Raises InputError.
    virtual std::size_t scan(std::string_view text, std::uint64_t offset, bool final, const RowHandler& row) = 0;
    // Raises InputError for a file that ended without what line data needs (XYZ: a data row).
    virtual void finish() const = 0;
    // The columns, once the header has been scanned; null before.
    virtual const ColumnMap* columns() const = 0;
    // A copy, to scan rows of the same file again once the header has been scanned.
    virtual std::unique_ptr<LineScanner> copy() const = 0;
    // Goes on at the start of the data row at line `sourceLine` of the file, under the line
    // header of `lineId` (XYZ).
    virtual void resumeAt(std::int64_t sourceLine, std::string_view lineId) = 0;
};

std::unique_ptr<LineScanner> csvScanner(const ReaderOptions& options);
std::unique_ptr<LineScanner> xyzScanner(const ReaderOptions& options);
std::unique_ptr<LineScanner> lineScanner(DataFormat format, const ReaderOptions& options);

// All of `text` through `scanner` into lines of readings (readCsv, readXyz).
LineData readWholeText(LineScanner& scanner, std::string_view text, const ReaderOptions& options);

} // namespace survey
