#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace files {

// The run-time error codes of the input error report.
enum class ErrorCode {
    F6100, F6101, F6102, F6103, F6104,
    F6302, F6303,
    F6413, F6414, F6416, F6417, F6421, F6422,
    F6500, F6501, F6502, F6503, F6504,
};

std::string_view codeText(ErrorCode code);   // "F6103"
std::string_view messageText(ErrorCode code); // "invalid REAL"

// What kind of statement failed: a deck read, a report write, or the connection of a unit.
enum class Statement { read, write, open };

// Where the run is: the program's name and the statement line number of the current deck read
// or report write (0 before the first statement has run).
struct SourcePosition {
    std::string_view program;
    std::int32_t line = 0;
};

// The one failure that ends a run. Raised where the failure is found, caught once by the run,
// which writes report() to standard error and exits with status 1.
class RunError : public std::exception {
public:
    // An input error report: code, statement kind and the file name as connected (or as it was
    // to be connected, for Statement::open).
    RunError(ErrorCode code, Statement statement, std::string fileName);
    // A failure of the program's own, reported as one line "program: subject: message".
    static RunError plain(std::string subject, std::string message);

    const char* what() const noexcept override;
    bool isInputError() const { return inputError_; }
    ErrorCode code() const { return code_; }
    Statement statement() const { return statement_; }
    const std::string& fileName() const { return fileName_; }

    // The exact bytes written to standard error for this failure at `position`.
    std::string report(const SourcePosition& position) const;

private:
    RunError() = default;

    bool inputError_ = true;
    ErrorCode code_ = ErrorCode::F6501;
    Statement statement_ = Statement::read;
    std::string fileName_; // the file name, or the subject of a plain failure
    std::string message_;  // plain failures only
};

} // namespace files
