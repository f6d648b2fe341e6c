// magsurvey's line-data readers (CSV and XYZ). Whatever the text, a reader gives lines of
// readings holding finite numbers and no dummies, each at a line of the text, or an input error
// at a line of the text whose message is one line; a byte-order mark in front changes nothing.
// The first byte chooses the reader, the delimiter, longitude/latitude, the dummy value and
// whether the columns are named; the rest is the file.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "survey/columns.hpp"
#include "survey/line_data.hpp"

namespace {

using survey::InputError;
using survey::LineData;
using survey::Reading;
using survey::ReaderOptions;
using survey::SurveyLine;

// Empty text fails too, so callers for which nothing is a valid answer test for that first.
bool oneLine(std::string_view text) { return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos; }

// Counts line feeds only and starts at 1: "a\nb" and "a\n" both give 2, and empty text gives 1.
// The result is the upper bound for every line number a reader reports.
std::int64_t lineCount(std::string_view text) {
    std::int64_t lines = 1;
    for (const char c : text) lines += c == '\n';
    return lines;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// two descriptions match only if the numbers do. That text always fits in 40 characters.
void appendNumber(std::string& out, double value) {
    char text[40];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    out += ' ';
}

// The dash keeps a missing value apart from a zero and holds its place among the three optional
// values.
void appendOptional(std::string& out, const std::optional<double>& value) {
    if (value) appendNumber(out, *value);
    else out += "- ";
}

// Checks what a reader gave and describes it, so that two readings of one text can be compared.
std::string checkedDescription(const LineData& data, std::string_view text, const ReaderOptions& options) {
    const std::int64_t lines = lineCount(text);
    std::string out = data.geographic ? "lonlat\n" : "xy\n";
    for (const SurveyLine& line : data.lines) {
        FUZZ_CHECK(oneLine(line.id));
        FUZZ_CHECK(line.dropped >= 0);
        FUZZ_CHECK(line.firstSourceLine >= 1 && line.firstSourceLine <= lines);
        out += line.id + " dropped " + std::to_string(line.dropped) + ":";
        // Starts again for each survey line: source lines must rise within one line's readings,
        // but are not compared between lines.
        std::int64_t previous = 0;
        for (const Reading& reading : line.readings) {
            FUZZ_CHECK(std::isfinite(reading.x) && std::isfinite(reading.y) && std::isfinite(reading.field));
            for (const double value : {reading.x, reading.y, reading.field}) {
                FUZZ_CHECK(std::fabs(value) < 1e30);
                // An exact comparison, as a dummy is a set value and not a range. The limit above
                // holds even when no dummy value is chosen.
                FUZZ_CHECK(!options.dummyValue || value != *options.dummyValue);
            }
            if (data.geographic) FUZZ_CHECK(std::fabs(reading.x) <= 360.0 && std::fabs(reading.y) <= 90.0);
            // The field's text is the number read, as the deck will hold it.
            double parsed = 0.0;
            // from_chars takes no leading blank or plus sign, and stopping short of the end fails
            // the check, so the text must be the bare number and nothing else.
            const char* end = reading.fieldText.data() + reading.fieldText.size();
            const auto result = std::from_chars(reading.fieldText.data(), end, parsed);
            FUZZ_CHECK(result.ec == std::errc{} && result.ptr == end && parsed == reading.field);
            for (const auto& optional : {reading.clearance, reading.elevation, reading.declination}) {
                FUZZ_CHECK(!optional || (std::isfinite(*optional) && std::fabs(*optional) < 1e30));
            }
            // Strictly greater, so no two readings of a survey line can come from the same line of
            // text.
            FUZZ_CHECK(reading.sourceLine > previous && reading.sourceLine <= lines);
            FUZZ_CHECK(reading.sourceLine >= line.firstSourceLine);
            previous = reading.sourceLine;
            out += ' ';
            appendNumber(out, reading.x);
            appendNumber(out, reading.y);
            out += reading.fieldText + ' ';
            appendOptional(out, reading.clearance);
            appendOptional(out, reading.elevation);
            appendOptional(out, reading.declination);
            out += std::to_string(reading.sourceLine);
        }
        out += '\n';
    }
    FUZZ_CHECK(!data.columns.empty());
    for (const survey::DummyCount& dummies : data.dummies) FUZZ_CHECK(dummies.count > 0);
    // Outliers may go without a warning of their own, but there can't be more warnings than
    // outliers.
    FUZZ_CHECK(static_cast<std::int64_t>(data.warnings.size()) <= data.fieldOutliers);
    for (const survey::ReadingWarning& warning : data.warnings) {
        FUZZ_CHECK(oneLine(warning.message));
        FUZZ_CHECK(warning.sourceLine >= 1 && warning.sourceLine <= lines);
        out += std::to_string(warning.sourceLine) + ": " + warning.message + '\n';
    }
    for (const std::string& line : survey::readingSummary(data)) {
        FUZZ_CHECK(oneLine(line));
        out += line + '\n';
    }
    for (const std::string& note : {survey::unusedLonLatNote(data), survey::unusedHeightsNote(data)}) {
        FUZZ_CHECK(note.empty() || oneLine(note));
        out += note + '\n';
    }
    return out;
}

std::string readDescribed(std::string_view text, bool xyz, const ReaderOptions& options) {
    try {
        const LineData data = xyz ? survey::readXyz(text, options) : survey::readCsv(text, options);
        return checkedDescription(data, text, options);
    } catch (const InputError& error) {
        FUZZ_CHECK(oneLine(error.what()));
        FUZZ_CHECK(error.line() >= 0 && error.line() <= lineCount(text));
        return "error " + std::to_string(error.line()) + ": " + error.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // -1 tells libFuzzer to keep the input out of the corpus; there is no byte to choose the
    // options from.
    if (size == 0) return -1;
    const std::uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Bit 0 picks the reader, bits 1 to 3 the delimiter, bit 4 longitude/latitude, bits 5 and 6
    // the dummy and bit 7 the column names. So 0x25 reads XYZ with ';' and the dummy -99999.
    const bool xyz = (choice & 1u) != 0;
    ReaderOptions options;
    // Entries 0 and 7 leave the delimiter option unset.
    constexpr char delimiters[] = {0, ',', ';', '\t', '|', ' ', ':', 0};
    if (const char delimiter = delimiters[(choice >> 1) & 7u]; delimiter != 0) options.delimiter = delimiter;
    options.columns.geographic = (choice & 0x10u) != 0;
    // The index decides whether a dummy is set, not the value: 0 sets none, while 2 makes 0.0
    // itself the dummy.
    constexpr double dummies[] = {0.0, -99999.0, 0.0, 52000.0};
    if (const unsigned dummy = (choice >> 5) & 3u; dummy != 0) options.dummyValue = dummies[dummy];
    if ((choice & 0x80u) != 0) {
        options.columns.line = "line";
        options.columns.field = "field";
        options.columns.clearance = "height";
    }

    const std::string described = readDescribed(text, xyz, options);
    // Text that already begins with the mark is left out, since it would then carry two. The mark
    // adds no line feed, so even the line numbers must agree.
    if (text.substr(0, 3) != "\xEF\xBB\xBF") {
        const std::string marked = "\xEF\xBB\xBF" + std::string(text);
        FUZZ_CHECK(readDescribed(marked, xyz, options) == described);
    }
    return 0;
}
