#include "solutions/solution_table.hpp"

namespace solutions {

namespace {
constexpr std::string_view recordEnd = "\r\n";
}

void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

SolutionTable::SolutionTable() { text_.append("program,span,x0,depth,dip,halfwidth,susc").append(recordEnd); }

void SolutionTable::add(const Report& report) {
    const std::string_view program = programName(report.program);
    for (const ReportSpan& span : report.spans) {
        for (const ReportSolution& solution : span.solutions) {
            appendCsvField(text_, program);
            for (const std::string_view cell : {std::string_view(span.spanText), std::string_view(solution.x0.text),
                                                std::string_view(solution.depth.text), std::string_view(solution.dip.text),
                                                std::string_view(solution.halfwidth.text),
                                                std::string_view(solution.susc.text)}) {
                text_ += ',';
                appendCsvField(text_, cell);
            }
            text_.append(recordEnd);
        }
    }
}

} // namespace solutions
