/*
 * Reads line-data text row by row and hands each data row, with its line id and byte range, to a
 * handler. Comment rows before the data are tried as headers, and the first data row fixes the
 * columns from the last one that worked. The text may come in pieces: scan returns how far it got,
 * and the line id, row count and header carry over to the next call on the same scanner.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "survey/columns.hpp"
#include "survey/line_data.hpp"
#include "survey/line_scan.hpp"

namespace survey {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The words are views into the text and live no longer than it does. Commas separate like blanks
// and runs of separators count as one, so "1, 2" gives "1" and "2".
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

bool sameWord(std::string_view a, std::string_view b) {
    // The casts matter because tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) == std::tolower(static_cast<unsigned char>(q));
           });
}

// Line-data ASCII: "/" starts a comment line, and the last comment line before the data that
// names the columns is the header; "Line 1010" and "Tie 20" start the readings of a line (a tie
// line's id is "T20"); data rows are columns separated by blanks; "*" is a dummy.
class XyzScanner : public LineScanner {
public:
    explicit XyzScanner(const ReaderOptions& options) : options_(options) {}

    std::size_t scan(std::string_view text, std::uint64_t offset, bool final, const RowHandler& handler) override {
        std::size_t position = 0;
        // The mark is skipped only at the very start of the input; left in place it would become
        // part of the first word and hide a leading "/".
        if (offset == 0 && lineNumber_ == 0 && text.substr(0, byteOrderMark.size()) == byteOrderMark) {
            position = byteOrderMark.size();
        }
        while (position < text.size()) {
            std::size_t end = text.find('\n', position);
            if (end == std::string_view::npos) {
                // A row without its newline may go on in the next piece. It is left unconsumed and
                // uncounted, and the caller gets its start as the return value.
                if (!final) break;
                end = text.size();
            }
            std::string_view row = text.substr(position, end - position);
            const std::size_t begin = position;
            // For a final row without a newline, end is already text.size(), and end + 1 would lie
            // past the text.
            position = std::min(end + 1, text.size());
            ++lineNumber_;
            if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
            const std::vector<std::string_view> words = splitWords(row);
            if (words.empty()) continue;

            if (words.front().front() == '/') {
                if (!columns_) takeHeaderCandidate(row);
                continue; // comments among the data
            }
            if (sameWord(words.front(), "line") || sameWord(words.front(), "tie")) {
                if (words.size() != 2) throw InputError(lineNumber_, "a line header needs one line id");
                currentLine_ = sameWord(words.front(), "tie") ? "T" + std::string(words[1]) : std::string(words[1]);
                continue;
            }
            if (!columns_) {
                if (candidateNames_.empty()) {
                    if (headerProblem_) throw *headerProblem_;
                    throw InputError(lineNumber_, "data before a \"/\" header line naming the columns");
                }
                columns_ = findColumns(candidateNames_, options_.columns, false, candidateLine_);
            }
            // A line column gives every row its own id, so the "Line" header is needed only
            // without one.
            if (!columns_->line && currentLine_.empty()) throw InputError(lineNumber_, "data before the first \"Line\" header");
            handler(DataRow{words, currentLine_, lineNumber_, offset + begin, offset + position});
        }
        return position;
    }

    void finish() const override {
        // columns_ is set by a data row alone, so input with nothing but comments and line headers
        // ends here.
        if (!columns_) throw InputError(lineNumber_, "no data rows");
    }

    const ColumnMap* columns() const override { return columns_ ? &*columns_ : nullptr; }

    std::unique_ptr<LineScanner> copy() const override { return std::make_unique<XyzScanner>(*this); }

    void resumeAt(std::int64_t sourceLine, std::string_view lineId) override {
        currentLine_.assign(lineId);
        // scan counts a row before using its number: to resume at row 100 the count must stand at
        // 99.
        lineNumber_ = sourceLine - 1;
    }

private:
    void takeHeaderCandidate(std::string_view row) {
        std::string_view rest = row.substr(row.find('/') + 1);
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        std::vector<std::string> names;
        for (const std::string_view word : splitWords(rest)) names.emplace_back(word);
        try {
            // Called for its check alone: it throws if the names do not fit, and the candidate
            // kept so far then stays as it was.
            findColumns(names, options_.columns, false, lineNumber_);
            candidateNames_ = std::move(names);
            candidateLine_ = lineNumber_;
            headerProblem_.reset();
        } catch (const InputError& error) {
            // Without a header that works, the last comment line before the data is taken
            // for the header that was meant, and its problem is reported.
            if (candidateNames_.empty()) headerProblem_ = error;
        }
    }

    ReaderOptions options_;
    std::optional<ColumnMap> columns_; // found at the first data row
    std::vector<std::string> candidateNames_;
    // Row of the accepted header, passed to findColumns when the first data row arrives.
    std::int64_t candidateLine_ = 0;
    std::optional<InputError> headerProblem_;
    std::string currentLine_;
    std::int64_t lineNumber_ = 0;
};

} // namespace

std::unique_ptr<LineScanner> xyzScanner(const ReaderOptions& options) { return std::make_unique<XyzScanner>(options); }

// Each call gets a new scanner, so no header or line id carries over from another text.
LineData readXyz(std::string_view text, const ReaderOptions& options) { return readWholeText(*xyzScanner(options), text, options); }

} // namespace survey
