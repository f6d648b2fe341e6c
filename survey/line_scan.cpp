/*
 * Picks the scanner for a data format, and runs a whole text through a scanner in one final scan,
 * gathering its rows into lines.
 */
#include "survey/line_scan.hpp"

#include <optional>

namespace survey {

std::unique_ptr<LineScanner> lineScanner(DataFormat format, const ReaderOptions& options) {
    return format == DataFormat::csv ? csvScanner(options) : xyzScanner(options);
}

LineData readWholeText(LineScanner& scanner, std::string_view text, const ReaderOptions& options) {
    std::optional<LineCollector> collector;
    scanner.scan(text, 0, true, [&](const DataRow& row) {
        // Made at the first row, since the columns are null before the header is scanned.
        if (!collector) collector.emplace(*scanner.columns(), options.dummyValue);
        collector->add(row.cells, row.lineId, row.sourceLine);
    });
    scanner.finish();
    // A header without rows: no lines, and what the header gives.
    if (!collector) collector.emplace(*scanner.columns(), options.dummyValue);
    return collector->finish();
}

} // namespace survey
