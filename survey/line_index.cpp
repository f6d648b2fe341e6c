/*
 * Indexes survey line data in one pass over a file and later reads single lines back through that
 * index. indexLines hands the file to a scanner piece by piece; the row callback counts readings,
 * widens the extent and adds the row's byte range to its line's RowRuns. readIndexedLine unpacks
 * those ranges and scans them with a copy of the index's scanner. What it finds is held against
 * the index, and a mismatch raises FileError.
 */
#include "survey/line_index.hpp"

#include <algorithm>
#include <map>

#include "survey/columns.hpp"
#include "survey/file_access.hpp"
#include "survey/stop_signals.hpp"

namespace survey {

namespace {

// Seven bits a byte, lowest first, with the high bit set on each byte but the last: 300 becomes
// 0xAC 0x02.
void putNumber(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Moves `at` just past the number, so calls in a row read numbers in the order they were put. `at`
// must stand at the start of a number from putNumber, since only a byte without the high bit ends
// the loop.
std::uint64_t takeNumber(std::string_view text, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(text[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

FileError changed(const DataFile& file) { return FileError(file.path(), "changed while it was read"); }

} // namespace

void RowRuns::add(std::uint64_t begin, std::uint64_t end, std::int64_t sourceLine, bool follows) {
    if (follows && last_) {
        last_->end = end;
        return;
    }
    if (last_) {
        putNumber(packed_, last_->begin - packedEnd_);
        putNumber(packed_, last_->end - last_->begin);
        putNumber(packed_, static_cast<std::uint64_t>(last_->sourceLine - packedLine_));
        packedEnd_ = last_->end;
        packedLine_ = last_->sourceLine;
    }
    last_ = Run{begin, end, sourceLine};
}

std::vector<RowRuns::Run> RowRuns::runs() const {
    std::vector<Run> runs;
    std::uint64_t end = 0;
    std::int64_t line = 0;
    for (std::size_t at = 0; at < packed_.size();) {
        Run run;
        run.begin = end + takeNumber(packed_, at);
        run.end = run.begin + takeNumber(packed_, at);
        run.sourceLine = line + static_cast<std::int64_t>(takeNumber(packed_, at));
        end = run.end;
        line = run.sourceLine;
        runs.push_back(run);
    }
    if (last_) runs.push_back(*last_);
    return runs;
}

LineIndex indexLines(const DataFile& file, DataFormat format, const ReaderOptions& options, std::size_t pieceSize) {
    LineIndex index;
    index.scanner = lineScanner(format, options);
    LineScanner& scanner = *index.scanner;
    std::optional<RowReader> rows;
    std::map<std::string, std::size_t, std::less<>> known;
    std::size_t last = 0; // the line of the last row, when there is one
    const auto addRow = [&](const DataRow& row) {
        // The columns are null until the header has been scanned, so the first row makes the
        // reader.
        if (!rows) rows.emplace(*scanner.columns(), options.dummyValue);
        const RowReader::Row read = rows->read(row.cells, row.lineId, row.sourceLine);
        // Rows mostly follow rows of their own line.
        std::size_t at = last;
        if (index.lines.empty() || index.lines[last].id != read.lineId) {
            auto found = known.find(read.lineId);
            if (found == known.end()) {
                found = known.emplace(std::string(read.lineId), index.lines.size()).first;
                IndexedLine line;
                line.id = std::string(read.lineId);
                line.firstSourceLine = row.sourceLine;
                index.lines.push_back(std::move(line));
            }
            at = found->second;
        }
        IndexedLine& line = index.lines[at];
        // Dropped rows lie in the runs too. The file's first row also has `at == last`, so the
        // counts, not yet raised for this row, show whether the line has earlier rows.
        line.runs.add(row.begin, row.end, row.sourceLine, at == last && line.readings + line.dropped > 0);
        last = at;
        if (!read.reading) {
            ++line.dropped;
            return;
        }
        ++line.readings;
        Extent& extent = index.extent;
        extent.west = std::min(extent.west, read.reading->x);
        extent.east = std::max(extent.east, read.reading->x);
        extent.south = std::min(extent.south, read.reading->y);
        extent.north = std::max(extent.north, read.reading->y);
    };

    std::string buffer;
    std::string piece;
    std::uint64_t offset = 0; // of buffer's first byte in the file
    for (bool final = false; !final;) {
        file.read(offset + buffer.size(), pieceSize, piece);
        // A short piece is taken as the end, so a file of exactly two pieces needs a third, empty
        // read. pieceSize must be above 0, or this never holds.
        final = piece.size() < pieceSize;
        buffer.append(piece);
        std::string_view text = buffer;
        if (!final) {
            const std::size_t lastEnd = text.rfind('\n');
            // No line end yet: the buffer grows by another piece.
            if (lastEnd == std::string_view::npos) continue;
            text = text.substr(0, lastEnd + 1);
        }
        const std::size_t used = scanner.scan(text, offset, final, addRow);
        // Unscanned bytes stay in front, and offset moves with them, so offset + buffer.size()
        // remains the place of the next read.
        buffer.erase(0, used);
        offset += used;
        stopIfAsked();
    }
    scanner.finish();
    index.summary = rows ? rows->summary() : RowReader(*scanner.columns(), options.dummyValue).summary();
    return index;
}

SurveyLine readIndexedLine(const DataFile& file, const LineIndex& index, std::size_t line, const ReaderOptions& options) {
    const IndexedLine& indexed = index.lines[line];
    SurveyLine read;
    read.id = indexed.id;
    read.firstSourceLine = indexed.firstSourceLine;
    read.dropped = indexed.dropped;
    read.readings.reserve(static_cast<std::size_t>(indexed.readings));
    const std::unique_ptr<LineScanner> scanner = index.scanner->copy();
    RowReader rows(*scanner->columns(), options.dummyValue);
    std::string text;
    try {
        for (const RowRuns::Run& run : indexed.runs.runs()) {
            file.read(run.begin, run.end - run.begin, text);
            if (text.size() != run.end - run.begin) throw changed(file);
            // A run starts amid the file, where the scanner cannot know the line number or the
            // line header above it.
            scanner->resumeAt(run.sourceLine, indexed.id);
            scanner->scan(text, run.begin, true, [&](const DataRow& row) {
                RowReader::Row again = rows.read(row.cells, row.lineId, row.sourceLine);
                if (again.lineId != indexed.id) throw changed(file);
                if (again.reading) read.readings.push_back(std::move(*again.reading));
            });
        }
    } catch (const InputError&) {
        // Indexing got through these rows without an InputError, so one now means the bytes
        // differ.
        throw changed(file);
    }
    if (read.readings.size() != static_cast<std::size_t>(indexed.readings)) throw changed(file);
    return read;
}

} // namespace survey
