/*
 * Reads delimited text into survey lines. `readCsv` settles the delimiter, takes the first record
 * as the header, has `findColumns` map it, and feeds every later record that is not blank to a
 * `LineCollector`. `CsvRecords` walks the text once, keeping its place and the line number between
 * calls, so records must be drawn in order. Records may span several lines of text, and errors
 * name the line a record starts on unless the fault lies inside a field.
 */
#include <string>
#include <vector>

#include "survey/columns.hpp"
#include "survey/line_data.hpp"

namespace survey {

namespace {

// Splits text into records of fields: fields in double quotes may hold the delimiter, line
// ends and doubled quotes; records end with LF or CR LF.
class CsvRecords {
public:
    CsvRecords(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
        // A UTF-8 byte order mark would otherwise become part of the first column's name, which
        // would then match nothing.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    }

    // The next record's fields, or false at the end of the text. `line` is the line it starts on.
    bool next(std::vector<std::string>& fields, std::int64_t& line) {
        fields.clear();
        // A line end at the very end of the text closes the last record and starts no empty one.
        if (at_ >= text_.size()) return false;
        line = line_;
        std::string field;
        bool quotedField = false;
        for (;;) {
            if (at_ >= text_.size()) {
                fields.push_back(std::move(field));
                return true;
            }
            const char c = text_[at_];
            // A quote opens a quoted field only as its first character; further on, as in 5"x, it
            // is kept as data. The flag stops a field that was quoted but empty from being opened
            // a second time.
            if (c == '"' && field.empty() && !quotedField) {
                quotedField = true;
                ++at_;
                readQuoted(field, line);
                continue;
            }
            ++at_;
            if (c == delimiter_) {
                fields.push_back(std::move(field));
                field.clear();
                quotedField = false;
            } else if (c == '\n' || (c == '\r' && at_ < text_.size() && text_[at_] == '\n')) {
                // CR LF counts as one line end. A CR without LF after it is ordinary data in an
                // unquoted field.
                if (c == '\r') ++at_;
                ++line_;
                fields.push_back(std::move(field));
                return true;
            } else if (quotedField && c != ' ' && c != '\t') {
                // Spaces and tabs between the closing quote and the delimiter are skipped;
                // anything else there is refused rather than joined to the field.
                throw InputError(line_, "text after the closing quote of a field");
            } else if (!quotedField) {
                field.push_back(c);
            }
        }
    }

private:
    void readQuoted(std::string& field, std::int64_t startLine) {
        for (;;) {
            // Reported at the record's first line, because an unclosed quote swallows everything
            // up to the end of the text.
            if (at_ >= text_.size()) throw InputError(startLine, "a quoted field is not closed");
            const char c = text_[at_++];
            if (c == '"') {
                if (at_ < text_.size() && text_[at_] == '"') {
                    field.push_back('"');
                    ++at_;
                    continue;
                }
                return;
            }
            // Line ends inside quotes are counted too, which keeps the line numbers of later
            // records right.
            if (c == '\n') ++line_;
            field.push_back(c);
        }
    }

    std::string_view text_;
    char delimiter_;
    std::size_t at_ = 0;
    std::int64_t line_ = 1;
};

// The delimiter of the header row: the most frequent of comma, semicolon, tab and bar outside quotes.
char detectDelimiter(std::string_view text) {
    const std::size_t end = text.find('\n');
    const std::string_view header = text.substr(0, end);
    char best = 0;
    std::size_t bestCount = 0;
    for (const char candidate : {',', '\t', ';', '|'}) {
        std::size_t count = 0;
        bool inQuotes = false;
        for (const char c : header) {
            if (c == '"') inQuotes = !inQuotes;
            else if (c == candidate && !inQuotes) ++count;
        }
        // The strict comparison settles a tie in the order of the candidates, so comma wins over
        // tab. "line;x;y,m" has two semicolons against one comma and gives the semicolon.
        if (count > bestCount) {
            best = candidate;
            bestCount = count;
        }
    }
    if (best == 0) throw InputError(1, "no delimiter (comma, tab, semicolon or bar) in the header row");
    return best;
}

bool blankRecord(const std::vector<std::string>& fields) {
    // A row of empty cells such as ",," has several fields and is not blank; it goes on to the
    // collector.
    return fields.size() == 1 && fields[0].find_first_not_of(" \t\r") == std::string::npos;
}

} // namespace

LineData readCsv(std::string_view text, const ReaderOptions& options) {
    const char delimiter = options.delimiter ? *options.delimiter : detectDelimiter(text);
    CsvRecords records(text, delimiter);
    std::vector<std::string> fields;
    std::int64_t line = 0;
    if (!records.next(fields, line) || blankRecord(fields)) throw InputError(1, "no header row");
    for (std::string& name : fields) {
        const std::size_t first = name.find_first_not_of(" \t\r");
        const std::size_t last = name.find_last_not_of(" \t\r");
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    }
    LineCollector collector(findColumns(fields, options.columns, true, line), options.dummyValue);
    std::vector<std::string_view> cells;
    while (records.next(fields, line)) {
        if (blankRecord(fields)) continue;
        // Text ending in a CR without its LF leaves that CR in the last cell, where it would spoil
        // the number.
        if (!fields.empty() && !fields.back().empty() && fields.back().back() == '\r') fields.back().pop_back();
        // The cells are views into `fields`, which the next record overwrites; the collector
        // copies what it keeps.
        cells.assign(fields.begin(), fields.end());
        collector.add(cells, {}, line);
    }
    return collector.finish();
}

} // namespace survey
