#include <optional>
#include <string>
#include <vector>

#include "survey/columns.hpp"
#include "survey/line_data.hpp"
#include "survey/line_scan.hpp"

namespace survey {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Splits text into records of fields: fields in double quotes may hold the delimiter, line
// ends and doubled quotes; records end with LF or CR LF. The text may come in pieces: a record
// that runs past the end of a piece that is not the last is left for the next one.
class CsvRecords {
public:
    CsvRecords(char delimiter, std::int64_t firstLine) : delimiter_(delimiter), line_(firstLine) {}

    enum class Next { record, end, unfinished };

    // The next record's fields from text[at] on, with `line` the line it starts on; `end` at
    // the end of the text, `unfinished` (at left where it was) for a record that the text does
    // not hold whole and that is not `final`.
    Next next(std::string_view text, std::size_t& at, bool final, std::vector<std::string>& fields, std::int64_t& line) {
        fields.clear();
        if (at >= text.size()) return Next::end;
        const std::size_t start = at;
        const std::int64_t startLine = line_;
        line = line_;
        std::string field;
        bool quotedField = false;
        for (;;) {
            if (at >= text.size()) {
                if (!final) return unfinished(at, start, startLine);
                fields.push_back(std::move(field));
                return Next::record;
            }
            const char c = text[at];
            if (c == '"' && field.empty() && !quotedField) {
                quotedField = true;
                ++at;
                if (!readQuoted(text, at, final, field, line)) return unfinished(at, start, startLine);
                continue;
            }
            ++at;
            if (c == delimiter_) {
                fields.push_back(std::move(field));
                field.clear();
                quotedField = false;
            } else if (c == '\n' || (c == '\r' && at < text.size() && text[at] == '\n')) {
                if (c == '\r') ++at;
                ++line_;
                fields.push_back(std::move(field));
                return Next::record;
            } else if (quotedField && c != ' ' && c != '\t') {
                throw InputError(line_, "text after the closing quote of a field");
            } else if (!quotedField) {
                field.push_back(c);
            }
        }
    }

private:
    Next unfinished(std::size_t& at, std::size_t start, std::int64_t startLine) {
        at = start;
        line_ = startLine;
        return Next::unfinished;
    }

    // False when the text ends inside the field and more may follow.
    bool readQuoted(std::string_view text, std::size_t& at, bool final, std::string& field, std::int64_t startLine) {
        for (;;) {
            if (at >= text.size()) {
                if (final) throw InputError(startLine, "a quoted field is not closed");
                return false;
            }
            const char c = text[at++];
            if (c == '"') {
                if (at < text.size() && text[at] == '"') {
                    field.push_back('"');
                    ++at;
                    continue;
                }
                return true;
            }
            if (c == '\n') ++line_;
            field.push_back(c);
        }
    }

    char delimiter_;
    std::int64_t line_;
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

class CsvScanner : public LineScanner {
public:
    explicit CsvScanner(const ReaderOptions& options) : options_(options) {}

    std::size_t scan(std::string_view text, std::uint64_t offset, bool final, const RowHandler& row) override {
        if (!records_) {
            delimiter_ = options_.delimiter ? *options_.delimiter : detectDelimiter(text);
            records_.emplace(delimiter_, 1);
        }
        std::size_t at = 0;
        if (offset == 0 && text.substr(0, byteOrderMark.size()) == byteOrderMark) at = byteOrderMark.size();
        std::int64_t line = 0;
        if (!columns_) {
            const CsvRecords::Next header = records_->next(text, at, final, fields_, line);
            if (header == CsvRecords::Next::unfinished) return 0;
            if (header == CsvRecords::Next::end || blankRecord(fields_)) throw InputError(1, "no header row");
            for (std::string& name : fields_) {
                const std::size_t first = name.find_first_not_of(" \t\r");
                const std::size_t last = name.find_last_not_of(" \t\r");
                name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
            }
            columns_ = findColumns(fields_, options_.columns, true, line);
        }
        for (;;) {
            const std::size_t start = at;
            if (records_->next(text, at, final, fields_, line) != CsvRecords::Next::record) return at;
            if (blankRecord(fields_)) continue;
            if (!fields_.empty() && !fields_.back().empty() && fields_.back().back() == '\r') fields_.back().pop_back();
            cells_.assign(fields_.begin(), fields_.end());
            row(DataRow{cells_, {}, line, offset + start, offset + at});
        }
    }

    void finish() const override {
        if (!columns_) throw InputError(1, "no header row");
    }

    const ColumnMap* columns() const override { return columns_ ? &*columns_ : nullptr; }

    std::unique_ptr<LineScanner> copy() const override { return std::make_unique<CsvScanner>(*this); }

    void resumeAt(std::int64_t sourceLine, std::string_view) override { records_.emplace(delimiter_, sourceLine); }

private:
    ReaderOptions options_;
    char delimiter_ = ',';
    std::optional<CsvRecords> records_;
    std::optional<ColumnMap> columns_;
    std::vector<std::string> fields_;
    std::vector<std::string_view> cells_;
};

} // namespace

std::unique_ptr<LineScanner> csvScanner(const ReaderOptions& options) { return std::make_unique<CsvScanner>(options); }

LineData readCsv(std::string_view text, const ReaderOptions& options) { return readWholeText(*csvScanner(options), text, options); }

} // namespace survey
