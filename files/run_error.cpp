/*
 * Holds the errors of a run and builds their text. The flag inputError_ separates two kinds: a
 * coded error, whose wording is looked up in one table through entry, and a plain one, which
 * carries its own subject and message. Both what and report branch on that flag before they touch
 * the code or the statement.
 */
#include "files/run_error.hpp"

namespace files {

namespace {
struct CodeEntry {
    std::string_view code;
    std::string_view message;
};

CodeEntry entry(ErrorCode code) {
    switch (code) {
    case ErrorCode::F6100: return {"F6100", "INTEGER overflow on input"};
    case ErrorCode::F6101: return {"F6101", "invalid INTEGER"};
    case ErrorCode::F6102: return {"F6102", "REAL indefinite ( uninitialized or previous error )"};
    case ErrorCode::F6103: return {"F6103", "invalid REAL"};
    case ErrorCode::F6104: return {"F6104", "REAL math overflow"};
    case ErrorCode::F6302: return {"F6302", "multiple radix specifiers"};
    case ErrorCode::F6303: return {"F6303", "illegal radix specifier"};
    case ErrorCode::F6413: return {"F6413", "file already connected to a different unit"};
    case ErrorCode::F6414: return {"F6414", "access not allowed"};
    case ErrorCode::F6416: return {"F6416", "file not found"};
    case ErrorCode::F6417: return {"F6417", "too many open files"};
    case ErrorCode::F6421: return {"F6421", "file read-only or locked against writing"};
    case ErrorCode::F6422: return {"F6422", "no space left on device"};
    case ErrorCode::F6500: return {"F6500", "file not open for reading or file locked"};
    case ErrorCode::F6501: return {"F6501", "end of file encountered"};
    case ErrorCode::F6502: return {"F6502", "positive integer expected in repeat field"};
    case ErrorCode::F6503: return {"F6503", "multiple repeat field"};
    case ErrorCode::F6504: return {"F6504", "invalid number in list-directed input"};
    }
    // A code without a case above gets the F6500 texts, so the lookup always yields usable
    // strings.
    return {"F6500", "file not open for reading or file locked"};
}
} // namespace

std::string_view codeText(ErrorCode code) { return entry(code).code; }
std::string_view messageText(ErrorCode code) { return entry(code).message; }

RunError::RunError(ErrorCode code, Statement statement, std::string fileName)
    : code_(code), statement_(statement), fileName_(std::move(fileName)) {}

// The subject is kept in fileName_, which report prints ahead of the message.
RunError RunError::plain(std::string subject, std::string message) {
    RunError error;
    error.inputError_ = false;
    error.fileName_ = std::move(subject);
    error.message_ = std::move(message);
    return error;
}

// Calling data() here relies on each message being a whole string literal, ended by a null
// character; a view of part of a string would break it. A plain error's pointer lasts only while
// its message_ is unchanged and the object exists.
const char* RunError::what() const noexcept {
    return inputError_ ? messageText(code_).data() : message_.c_str();
}

std::string RunError::report(const SourcePosition& position) const {
    std::string text;
    if (!inputError_) {
        text.append(position.program).append(": ").append(fileName_).append(": ").append(message_).append("\n");
        return text;
    }
    text.append("\r\n");
    if (position.line > 0) {
        text.append(position.program).append("(").append(std::to_string(position.line)).append(") : ");
    }
    text.append("run-time error ").append(codeText(code_));
    switch (statement_) {
    case Statement::read: text.append(": READ("); break;
    case Statement::write: text.append(": WRITE("); break;
    case Statement::open: text.append(": OPEN("); break;
    }
    text.append(fileName_).append(")\r\n- ").append(messageText(code_)).append("\r\n");
    return text;
}

} // namespace files
