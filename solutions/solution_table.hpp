#pragma once

#include <string>
#include <string_view>

#include "solutions/report_parser.hpp"

namespace solutions {

// One field of a CSV record, quoted when it holds a comma, a double quote, CR or LF.
void appendCsvField(std::string& out, std::string_view field);

// The solution table: a header row, then one row per solution line of each report, in report
// order. Every record ends with CR LF. Cells hold the report's own text; asterisks become empty.
class SolutionTable {
public:
    SolutionTable();
    void add(const Report& report);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

} // namespace solutions
