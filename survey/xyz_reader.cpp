#include <algorithm>
#include <string>
#include <vector>

#include "survey/columns.hpp"
#include "survey/line_data.hpp"

namespace survey {

namespace {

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
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) == std::tolower(static_cast<unsigned char>(q));
           });
}

} // namespace

// Line-data ASCII: "/" starts a comment line, and the last comment line before the data that
// names the columns is the header; "Line 1010" and "Tie 20" start the readings of a line (a tie
// line's id is "T20"); data rows are columns separated by blanks; "*" is a dummy.
LineData readXyz(std::string_view text, const ReaderOptions& options) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::optional<LineCollector> collector;
    std::optional<ColumnMap> columns;
    std::vector<std::string> candidateNames;
    std::int64_t candidateLine = 0;
    std::string currentLine;
    std::int64_t lineNumber = 0;
    std::size_t position = 0;
    std::optional<InputError> headerProblem;

    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(position, end - position);
        position = end + 1;
        ++lineNumber;
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        const std::vector<std::string_view> words = splitWords(row);
        if (words.empty()) continue;

        if (words.front().front() == '/') {
            if (collector) continue; // comments among the data
            std::string_view rest = row.substr(row.find('/') + 1);
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            std::vector<std::string> names;
            for (const std::string_view word : splitWords(rest)) names.emplace_back(word);
            try {
                findColumns(names, options.columns, false, lineNumber);
                candidateNames = std::move(names);
                candidateLine = lineNumber;
                headerProblem.reset();
            } catch (const InputError& error) {
                // Without a header that works, the last comment line before the data is taken
                // for the header that was meant, and its problem is reported.
                if (candidateNames.empty()) headerProblem = error;
            }
            continue;
        }
        if (sameWord(words.front(), "line") || sameWord(words.front(), "tie")) {
            if (words.size() != 2) throw InputError(lineNumber, "a line header needs one line id");
            currentLine = sameWord(words.front(), "tie") ? "T" + std::string(words[1]) : std::string(words[1]);
            continue;
        }
        if (!collector) {
            if (candidateNames.empty()) {
                if (headerProblem) throw *headerProblem;
                throw InputError(lineNumber, "data before a \"/\" header line naming the columns");
            }
            columns = findColumns(candidateNames, options.columns, false, candidateLine);
            collector.emplace(*columns, options.dummyValue);
        }
        if (!columns->line && currentLine.empty()) throw InputError(lineNumber, "data before the first \"Line\" header");
        collector->add(words, currentLine, lineNumber);
    }
    if (!collector) throw InputError(lineNumber, "no data rows");
    return collector->finish();
}

} // namespace survey
