#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace solutions {

// Which program wrote a report; it fixes the solution line layout.
enum class Program : std::uint8_t { edge, dyke };

std::string_view programName(Program program); // "edge" or "dyke"

// One number field of a report, as written there.
struct ReportValue {
    std::string text;             // the field without its padding; empty for a field of asterisks
    std::optional<double> number; // the value the text stands for; none for asterisks
};

struct ReportSolution {
    std::int32_t line = 0; // line number in the report, from 1
    ReportValue x0;
    ReportValue depth;
    ReportValue dip;
    ReportValue halfwidth; // dyke reports only
    ReportValue susc;
};

// One span block: its count line and the solution lines that follow it.
struct ReportSpan {
    std::int32_t line = 0;  // line number of the count line
    std::string spanField;  // the span field exactly as written, padding included ("  3", "***")
    std::string spanText;   // without padding; empty for asterisks
    std::vector<ReportSolution> solutions;
};

struct Report {
    Program program = Program::edge;
    std::string parameterLine; // the 40 characters of line 2
    std::vector<ReportSpan> spans;
    std::int32_t lineCount = 0;
};

// A report that breaks the fixed layout, with the line at fault.
class ReportFormatError : public std::runtime_error {
public:
    ReportFormatError(std::int32_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
    std::int32_t line() const { return line_; }

private:
    std::int32_t line_;
};

// Reads the report text that `program` writes, checking every line against its fixed layout.
// Raises ReportFormatError for anything else.
Report parseReport(std::string_view bytes, Program program);

// The value of a field in F notation ("-12.250", ".500"), or none when it is not one.
std::optional<double> parseFixedText(std::string_view text);
// The value of a field in G notation (".250", "1000.", ".346E-02", ".120-119"), or none.
std::optional<double> parseGeneralText(std::string_view text);

} // namespace solutions
