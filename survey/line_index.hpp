#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "survey/data_file.hpp"
#include "survey/line_data.hpp"
#include "survey/line_scan.hpp"

namespace survey {

// The stretches of a file that hold one line's rows, in the order of the file: each from the
// start of one of its rows to the end of the last before a row of another line, with the line of
// the file it starts on. Packed into a few bytes each, since a line whose rows alternate with
// another's has as many as it has rows.
class RowRuns {
public:
    struct Run {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::int64_t sourceLine = 0;
    };

    // A row of the line: it extends the last stretch when `follows` (no row of another line came
    // between), else it starts one.
    void add(std::uint64_t begin, std::uint64_t end, std::int64_t sourceLine, bool follows);
    std::vector<Run> runs() const;

private:
    std::string packed_; // of all but the last: begin - previous end, end - begin, line - previous line
    std::optional<Run> last_;
    std::uint64_t packedEnd_ = 0;
    std::int64_t packedLine_ = 0;
};

// A survey line as the index knows it: what its rows gave, and where they lie.
struct IndexedLine {
    std::string id;
    std::int64_t firstSourceLine = 0;
    std::int64_t readings = 0; // kept
    std::int64_t dropped = 0;  // for dummy values
    RowRuns runs;
};

// West to east, south to north, of the readings kept; west > east when there are none.
struct Extent {
    double west = 1e9;
    double east = -1e9;
    double south = 1e9;
    double north = -1e9;
};

// Line data read once through, so that its lines can then be read one at a time: every row is
// read as the whole-text readers read it (and an error anywhere is raised here), but only where
// each line's rows lie is kept, with what the reading found.
struct LineIndex {
    std::vector<IndexedLine> lines; // in the order of their first rows
    LineData summary;                // columns, dummies and warnings; no lines
    Extent extent;
    std::unique_ptr<LineScanner> scanner; // past the header: a copy reads any line's rows
};

// Reads `file` in pieces of `pieceSize` bytes (more where one row is longer). Raises InputError,
// FileError, and Stopped between pieces when a stop is asked for.
LineIndex indexLines(const DataFile& file, DataFormat format, const ReaderOptions& options,
                     std::size_t pieceSize = std::size_t{1} << 20);

// Reads the rows of one indexed line again: its readings, as the whole-text readers give them.
// Raises FileError when the file no longer holds them.
SurveyLine readIndexedLine(const DataFile& file, const LineIndex& index, std::size_t line, const ReaderOptions& options);

} // namespace survey
