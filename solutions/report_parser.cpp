/*
 * Reads a fixed-width solution report into spans of solutions and stops with ReportFormatError at
 * the first line that breaks the layout. parseReport takes lines from a LineCursor: the heading,
 * the parameter line, then span blocks, where each count line tells how many solution lines to
 * take next. The content of a line is checked before its CR LF line end, so a wrong kind of line
 * is reported as such. Lines and fields are views into the caller's bytes; what goes into the
 * Report is copied to strings.
 */
#include "solutions/report_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

namespace solutions {

namespace {

constexpr std::string_view heading = "0   totf       inc      str     tol ";
// The prefix fills columns 0 to 15, the count 16 to 20, the middle 21 to 29 and the span 30 to 32,
// which adds up to countLength; readCountLine cuts at these offsets.
constexpr std::string_view countPrefix = " # of solutions ";
constexpr std::string_view countMiddle = " for span";
constexpr std::size_t parameterLength = 40;
constexpr std::size_t countLength = 33;
constexpr std::size_t fieldWidth = 12;

// Four fields of 12 characters make 48 and five make 60, so the length alone tells the two layouts
// apart.
std::size_t solutionLength(Program program) { return program == Program::edge ? 48 : 60; }
std::size_t fieldsPerSolution(Program program) { return program == Program::edge ? 4 : 5; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// True for empty text as well, which lets ".500" pass without integer digits; callers that need a
// digit test for emptiness themselves.
bool allDigits(std::string_view text) { return std::all_of(text.begin(), text.end(), isDigit); }
bool allAre(std::string_view text, char c) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [c](char x) { return x == c; });
}

// The field's content once the blanks that right-justify it are gone; empty when the field holds
// blanks only or a blank sits inside the content.
std::string_view rightJustified(std::string_view field) {
    const std::size_t start = field.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    const std::string_view content = field.substr(start);
    return content.find(' ') == std::string_view::npos ? content : std::string_view{};
}

// from_chars ignores the locale, so the point stays the decimal sign, and the end check refuses
// text with anything left over. A number outside the range of double gives none.
std::optional<double> toDouble(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "-ddd.ddd": an optional minus, any integer digits, the point and exactly three decimals.
bool isFixedText(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return false;
    // The integer part may be empty, so "-.250" passes; "1.25" fails on its two decimals.
    return allDigits(text.substr(0, point)) && text.size() - point - 1 == 3 && allDigits(text.substr(point + 1));
}

// The fixed form of G12.3: three significant digits around the point, or four when rounding
// carried into a new leading digit ("1000.").
bool isGeneralFixedText(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return false;
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = text.substr(point + 1);
    if (!allDigits(whole) || !allDigits(fraction)) return false;
    // "12.3" has 2 + 1 digits and ".250" has 0 + 3, while "0.250" has four with decimals among
    // them and fails.
    const std::size_t digits = whole.size() + fraction.size();
    return digits == 3 || (digits == 4 && fraction.empty());
}

// The exponent form of G12.3: ".346E-02", or ".120-119" once the exponent needs three digits.
bool isGeneralExponentText(std::string_view text, std::string_view& mantissa, std::string_view& exponent) {
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '-') rest.remove_prefix(1);
    // The size test comes first because the reads below need a point, three digits and at least
    // one more character.
    if (rest.size() < 5 || rest[0] != '.' || !allDigits(rest.substr(1, 3))) return false;
    std::string_view tail = rest.substr(4);
    const bool lettered = tail.front() == 'E';
    if (lettered) tail.remove_prefix(1);
    if (tail.empty() || (tail.front() != '+' && tail.front() != '-')) return false;
    const std::string_view power = tail.substr(1);
    // The letter E takes the place of a third exponent digit: ".346E-02" leaves the power "02",
    // ".120-119" leaves "119".
    if (power.size() != (lettered ? 2u : 3u) || !allDigits(power)) return false;
    mantissa = text.substr(0, text.size() - tail.size() - (lettered ? 1 : 0));
    exponent = tail;
    return true;
}

enum class FieldKind { fixed, general };

// Reads one F or G field, or returns false when the field is not one of the report's numbers.
bool readField(std::string_view field, FieldKind kind, ReportValue& value) {
    // Asterisks are Fortran's mark for a number too wide for its field, so they make a valid field
    // without a number.
    if (allAre(field, '*')) {
        value = {};
        return true;
    }
    if (kind == FieldKind::fixed) {
        const std::string_view text = rightJustified(field);
        if (!isFixedText(text)) return false;
        value = {std::string(text), toDouble(text)};
        return true;
    }
    constexpr std::size_t trailingBlanks = 4;
    // G12.3 writes its fixed form with four blanks at the end, as in "    .250    ", so those
    // blanks choose between the two forms. A field of blanks only comes here too and fails, since
    // no content is left.
    if (field.size() > trailingBlanks && allAre(field.substr(field.size() - trailingBlanks), ' ')) {
        const std::string_view text = rightJustified(field.substr(0, field.size() - trailingBlanks));
        if (!isGeneralFixedText(text)) return false;
        value = {std::string(text), toDouble(text)};
        return true;
    }
    const std::string_view text = rightJustified(field);
    std::string_view mantissa;
    std::string_view exponent;
    if (!isGeneralExponentText(text, mantissa, exponent)) return false;
    // A power outside the range of double, as in ".120+400", still passes the layout check and
    // leaves only the number empty.
    value = {std::string(text), parseGeneralText(text)};
    return true;
}

// Makes report bytes printable for an error message: control characters and bytes from 0x7f up
// become '?'.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

struct Line {
    std::string_view text; // without its line end
    std::int32_t number = 0;
    bool endsWithCrLf = false;
};

// Hands out the report's lines; a line is everything up to LF.
class LineCursor {
public:
    explicit LineCursor(std::string_view bytes) : bytes_(bytes) {}

    bool atEnd() const { return position_ >= bytes_.size(); }
    std::int32_t linesRead() const { return number_; }

    // Call only while atEnd() is false; past the end it would still count a line. A final LF
    // starts no further line, and text after the last LF comes back as a line without CR LF, which
    // requireCrLf refuses.
    Line next() {
        Line line;
        line.number = ++number_;
        const std::size_t lf = bytes_.find('\n', position_);
        const std::size_t end = lf == std::string_view::npos ? bytes_.size() : lf;
        line.text = bytes_.substr(position_, end - position_);
        position_ = lf == std::string_view::npos ? bytes_.size() : lf + 1;
        if (lf != std::string_view::npos && !line.text.empty() && line.text.back() == '\r') {
            line.text.remove_suffix(1);
            line.endsWithCrLf = true;
        }
        return line;
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
    std::int32_t number_ = 0;
};

// Once a line's content has passed its layout check: its line end must be CR LF.
void requireCrLf(const Line& line) {
    if (line.endsWithCrLf) return;
    if (line.text.find('\r') != std::string_view::npos) {
        throw ReportFormatError(line.number, "carriage return inside the line");
    }
    throw ReportFormatError(line.number, "line does not end with CR LF");
}

bool isHeading(std::string_view text) { return text == heading; }

void readParameterLine(const Line& line, Report& report) {
    bool valid = line.text.size() == parameterLength;
    // Testing valid in the loop condition keeps substr within the text when the length is wrong.
    // The four values are read only to check them; the line itself is stored.
    for (std::size_t i = 0; valid && i < 4; ++i) {
        ReportValue value;
        valid = readField(line.text.substr(i * 10, 10), FieldKind::fixed, value);
    }
    if (!valid) {
        throw ReportFormatError(line.number, "not a parameter line (four F10.3 fields, 40 characters): " +
                                                 quoted(line.text));
    }
    requireCrLf(line);
    report.parameterLine = std::string(line.text);
}

bool looksLikeCountLine(std::string_view text) {
    return text.size() == countLength && text.substr(0, countPrefix.size()) == countPrefix;
}

// Reads a count line; returns the kept-solution count it announces.
std::int32_t readCountLine(const Line& line, Program program, ReportSpan& span) {
    const std::string_view text = line.text;
    // Tested before the general layout so that the message can point at the previous span's count
    // instead of at this line.
    if (text.size() == solutionLength(program)) {
        throw ReportFormatError(line.number, "solution line where a count line belongs: the span before it has "
                                             "more solution lines than its count says");
    }
    // The length test inside looksLikeCountLine comes first, so the cuts at 16, 21 and 30 stay
    // inside the text.
    const bool framed = looksLikeCountLine(text) && text.substr(21, countMiddle.size()) == countMiddle;
    const std::string_view countText = framed ? rightJustified(text.substr(16, 5)) : std::string_view{};
    const std::string_view spanField = framed ? text.substr(30, 3) : std::string_view{};
    std::string_view spanText = rightJustified(spanField);
    if (!spanText.empty() && spanText.front() == '-') spanText.remove_prefix(1);
    // The span may be negative or asterisks, and a lone minus is refused because no digits remain.
    // The count allows neither.
    const bool spanValid = allAre(spanField, '*') || (!spanText.empty() && allDigits(spanText));
    if (!framed || countText.empty() || !allDigits(countText) || !spanValid) {
        throw ReportFormatError(line.number, "not a count line (\" # of solutions \", I5 count, \" for span\", "
                                             "I3 span; 33 characters): " + quoted(text));
    }
    requireCrLf(line);
    std::int32_t count = 0;
    // The count has at most five digits, so it fits an int32 and the conversion result needs no
    // check.
    std::from_chars(countText.data(), countText.data() + countText.size(), count);
    span.line = line.number;
    span.spanField = std::string(spanField);
    span.spanText = allAre(spanField, '*') ? std::string() : std::string(rightJustified(spanField));
    return count;
}

// The empty fifth name gives both arrays one type, so that readSolutionLine can bind a reference
// to either.
constexpr std::array<std::string_view, 5> edgeFieldNames = {"x0", "depth", "dip", "susc", ""};
constexpr std::array<std::string_view, 5> dykeFieldNames = {"x0", "depth", "dip", "halfwidth", "susc"};

ReportSolution readSolutionLine(const Line& line, Program program, const ReportSpan& span, std::size_t expected) {
    const std::string_view text = line.text;
    const std::size_t length = solutionLength(program);
    // The length selects the message: the other program's length points to a wrong choice of
    // program, a count line or empty line to a span cut short, and the rest to a line of no known
    // kind.
    if (text.size() != length) {
        const Program other = program == Program::edge ? Program::dyke : Program::edge;
        std::string message;
        if (text.size() == solutionLength(other)) {
            message = std::to_string(text.size()) + "-character solution line: this is " +
                      (other == Program::edge ? "an edgefit report, not a dyke one" : "a dyke report, not an edgefit one");
        } else if (looksLikeCountLine(text) || text.empty()) {
            message = "span " + std::string(span.spanText) + " announces " + std::to_string(expected) +
                      " solution lines but fewer follow";
        } else {
            message = "not a solution line (" + std::to_string(length) + " characters expected, " +
                      std::to_string(text.size()) + " found)";
        }
        throw ReportFormatError(line.number, message);
    }
    ReportSolution solution;
    solution.line = line.number;
    const std::size_t fields = fieldsPerSolution(program);
    const auto& names = program == Program::edge ? edgeFieldNames : dykeFieldNames;
    std::array<ReportValue*, 5> targets = {&solution.x0, &solution.depth, &solution.dip, &solution.halfwidth,
                                           &solution.susc};
    // Edge lines have no halfwidth, so their fourth field goes to susc and halfwidth stays empty.
    if (program == Program::edge) targets[3] = &solution.susc;
    for (std::size_t i = 0; i < fields; ++i) {
        const bool last = i + 1 == fields;
        const std::string_view field = text.substr(i * fieldWidth, fieldWidth);
        if (!readField(field, last ? FieldKind::general : FieldKind::fixed, *targets[i])) {
            throw ReportFormatError(line.number, "field " + std::to_string(i + 1) + " (" + std::string(names[i]) +
                                                     ") is not " + (last ? "a G12.3" : "an F12.3") +
                                                     " number: " + quoted(field));
        }
    }
    requireCrLf(line);
    return solution;
}

} // namespace

std::string_view programName(Program program) { return program == Program::edge ? "edge" : "dyke"; }

std::optional<double> parseFixedText(std::string_view text) {
    return isFixedText(text) ? toDouble(text) : std::nullopt;
}

std::optional<double> parseGeneralText(std::string_view text) {
    if (isGeneralFixedText(text)) return toDouble(text);
    std::string_view mantissa;
    std::string_view exponent;
    if (!isGeneralExponentText(text, mantissa, exponent)) return std::nullopt;
    // from_chars would stop at the second sign of ".120-119", so the number is rebuilt as
    // ".120e-119". At most five mantissa characters, the 'e' and four exponent characters go into
    // the buffer.
    std::array<char, 32> buffer{};
    std::size_t size = 0;
    for (const char c : mantissa) buffer[size++] = c;
    buffer[size++] = 'e';
    for (const char c : exponent) buffer[size++] = c;
    return toDouble(std::string_view(buffer.data(), size));
}

Report parseReport(std::string_view bytes, Program program) {
    Report report;
    report.program = program;
    if (bytes.empty()) throw ReportFormatError(1, "empty file: not an edgefit or dyke report");
    LineCursor cursor(bytes);

    const Line first = cursor.next();
    if (!isHeading(first.text)) {
        throw ReportFormatError(1, "not an edgefit or dyke report: line 1 is not the report heading " +
                                       quoted(heading));
    }
    requireCrLf(first);
    if (cursor.atEnd()) throw ReportFormatError(2, "report ends after its heading; the parameter line is missing");
    readParameterLine(cursor.next(), report);

    // A report may end right after its parameter line and then has no spans.
    while (!cursor.atEnd()) {
        ReportSpan span;
        const std::int32_t count = readCountLine(cursor.next(), program, span);
        // A count of 0 is followed by an empty line, which is consumed here so that the next pass
        // starts at a count line.
        if (count == 0) {
            if (cursor.atEnd()) {
                // linesRead() + 1 is the number the absent line would have had.
                throw ReportFormatError(cursor.linesRead() + 1, "report ends after the count line of span " +
                                                                    span.spanText + "; an empty line must follow a count of 0");
            }
            const Line empty = cursor.next();
            if (!empty.text.empty()) {
                throw ReportFormatError(empty.number, "span " + span.spanText +
                                                          " has a count of 0, so this line must be empty");
            }
            requireCrLf(empty);
        }
        for (std::int32_t i = 0; i < count; ++i) {
            if (cursor.atEnd()) {
                throw ReportFormatError(cursor.linesRead() + 1, "report ends after " + std::to_string(i) + " of " +
                                                                    std::to_string(count) + " solution lines of span " +
                                                                    span.spanText);
            }
            span.solutions.push_back(readSolutionLine(cursor.next(), program, span, static_cast<std::size_t>(count)));
        }
        report.spans.push_back(std::move(span));
    }
    report.lineCount = cursor.linesRead();
    return report;
}

} // namespace solutions
