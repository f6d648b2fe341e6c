/*
 * Gathers the solutions of parsed reports into one table and renders its cells as text, above all
 * as CSV. SolutionTable::add() stores copied fields as numbers and keeps a row's texts in the
 * spellings only where formatting the numbers again would not give them back; text() and
 * appendCell() therefore look at the spellings first. Computed values go through unitsOf(), shared
 * by appendRounded() and rounded(), so that text and number agree. stageCsv() renders blocks of
 * rows on threads but hands them over in row order. Line names sit in one process-wide set behind
 * a mutex.
 */
#include "solutions/solution_table.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "files/number_format.hpp"

namespace solutions {

namespace {

constexpr std::string_view recordEnd = "\r\n";

constexpr std::array reportLayout = {Column::program, Column::span,      Column::x0,  Column::depth,
                                     Column::dip,     Column::halfwidth, Column::susc};

// Only the two end positions count: 0, 10, 20, 30 give 30 / 3 = 10. Positions that run downwards
// give the same spacing, since the sign is dropped.
std::optional<double> meanSpacing(const SurveyDeck& deck) {
    const std::size_t n = deck.positions.size();
    if (n < 2) return std::nullopt;
    const double spacing = (deck.positions.back() - deck.positions.front()) / static_cast<double>(n - 1);
    if (!std::isfinite(spacing)) return std::nullopt;
    return std::fabs(spacing);
}


template <class Integer>
void appendInteger(std::string& out, Integer value) {
    // Room for the sign and digits of any 64-bit integer, which is why the error code of to_chars
    // is not looked at.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// The report's spelling of a value: F12.3, or G12.3 for the last field (susc), without blanks.
void appendReportSpelling(std::string& out, ReportField field, double value) {
    // The text already in `out` must survive, so trimming works from here on: "ab" followed by six
    // blanks and 12.500 ends as "ab12.500".
    const std::size_t start = out.size();
    if (field == ReportField::susc) files::appendGeneralField(out, value, 12, 3);
    else files::appendFixedField(out, value, 12, 3);
    const std::size_t first = out.find_first_not_of(' ', start);
    const std::size_t last = out.find_last_not_of(' ');
    if (first == std::string::npos) {
        out.resize(start);
        return;
    }
    // The tail is cut first, because erasing the leading blanks would shift the position held in
    // `last`.
    out.resize(last + 1);
    out.erase(start, first - start);
}

// Indexed by ReportField, so the order must be that of the enumeration. The span has no entry: it
// is an integer and is handled apart wherever this table is used.
MaybeNumber Solution::*const reportedNumber[] = {&Solution::x0, &Solution::depth, &Solution::dip, &Solution::halfwidth,
                                                 &Solution::susc};

// Whether a copied field comes back from its number as the report wrote it.
bool spelledByNumber(const ReportValue& value, ReportField field, std::string& scratch) {
    // Without a number only an empty text can be given back; any other text has to be kept.
    if (!value.number) return value.text.empty();
    scratch.clear();
    appendReportSpelling(scratch, field, *value.number);
    return scratch == value.text;
}

} // namespace

namespace {

// The empty name needs no lock: every row is made with it before it gets its line.
const std::string& emptyName() {
    static const std::string empty;
    return empty;
}

} // namespace

LineName::LineName() : name_(&emptyName()) {}

LineName::LineName(std::string_view name) {
    // The empty name must stay out of the set. It would get a second address there, and two empty
    // names would compare unequal, since operator== compares pointers.
    if (name.empty()) {
        name_ = &emptyName();
        return;
    }
    static std::mutex lock;
    static std::unordered_set<std::string> names;
    const std::lock_guard<std::mutex> guard(lock);
    // emplace() returns the element already there for a known name, so equal names share one
    // address. Elements of an unordered_set do not move when it grows and none is erased here, so
    // the pointer stays good after the lock is released.
    name_ = &*names.emplace(name).first;
}

std::int32_t pointsPerWindow(Program program) { return program == Program::edge ? 6 : 10; }

void SolutionTable::add(const Report& report, const SolutionSource& source) {
    const std::optional<double> spacing = source.deck != nullptr ? meanSpacing(*source.deck) : std::nullopt;
    // Made once per report, so the lock and the lookup are not paid again for each row.
    const LineName line(source.line);
    std::string scratch;
    std::size_t count = rows.size();
    for (const ReportSpan& block : report.spans) count += block.solutions.size();
    // Growing at least twofold keeps many small reports from moving all rows each time: with 1000
    // rows at capacity 1000, adding 10 reserves 2000, not 1010.
    if (count > rows.capacity()) rows.reserve(std::max(count, 2 * rows.capacity()));
    for (std::size_t j = 0; j < report.spans.size(); ++j) {
        const ReportSpan& block = report.spans[j];
        std::int32_t span = 0;
        if (source.deck != nullptr) {
            span = source.deck->spanAt(j);
        } else {
            // from_chars leaves the span at 0 when the text is empty or does not start with a
            // number.
            std::from_chars(block.spanText.data(), block.spanText.data() + block.spanText.size(), span);
        }
        // An empty text is given back by spanShown being false. Otherwise the text must be the
        // plain decimal: "08" for span 8 does not match and has to be kept.
        const bool spanSpelled = block.spanText.empty() || block.spanText == std::to_string(span);
        for (const ReportSolution& reported : block.solutions) {
            Solution& s = rows.emplace_back();
            s.line = line;
            s.segment = source.segment;
            s.program = report.program;
            s.input = source.input;
            s.span = span;
            s.spanShown = !block.spanText.empty();
            s.reportLine = reported.line;
            // A window of n points has n - 1 steps of span times spacing: for an edge, span 4 and
            // spacing 2.5 give 5 * 4 * 2.5 = 50.
            if (spacing) s.window = static_cast<double>(pointsPerWindow(report.program) - 1) * span * *spacing;
            // In ReportField order, as the loops below use one index for this array,
            // reportedNumber and the enumeration.
            const ReportValue* values[] = {&reported.x0, &reported.depth, &reported.dip, &reported.halfwidth, &reported.susc};
            bool spelled = spanSpelled;
            for (std::size_t f = 0; f < 5; ++f) {
                s.*reportedNumber[f] = values[f]->number;
                spelled = spelledByNumber(*values[f], static_cast<ReportField>(f), scratch) && spelled;
            }
            if (s.window && s.depth && span > 0) {
                // The window divided by its steps is the length of one step. With depth 12, upward
                // 3 and an edge window of 50, this is 15 * 5 / 50 = 1.5 steps. A span of 0 is left
                // out above, as its window is 0.
                s.depthSteps = (*s.depth + source.upward) * (pointsPerWindow(report.program) - 1) / *s.window;
            }
            if (!spelled) {
                // One field that does not come back is enough to keep all six texts, so readers
                // need to test only the row's `spelling`.
                Spelling& texts = spellings.emplace_back();
                for (std::size_t f = 0; f < 5; ++f) texts[f] = values[f]->text;
                texts[static_cast<std::size_t>(ReportField::span)] = block.spanText;
                // The size after the insertion is the index plus 1, which leaves 0 to mean that no
                // texts are kept.
                s.spelling = static_cast<std::uint32_t>(spellings.size());
            }
        }
    }
}

void SolutionTable::append(SolutionTable&& other) {
    // Taken before the other spellings are added: with 3 here, a row of `other` that holds 2 must
    // end up with 5.
    const auto shift = static_cast<std::uint32_t>(spellings.size());
    const std::size_t first = rows.size();
    rows.insert(rows.end(), other.rows.begin(), other.rows.end());
    if (shift > 0) {
        for (std::size_t i = first; i < rows.size(); ++i) {
            // 0 means no texts and must stay 0; shifted, it would point at another row's spelling.
            if (rows[i].spelling > 0) rows[i].spelling += shift;
        }
    }
    spellings.insert(spellings.end(), std::make_move_iterator(other.spellings.begin()),
                     std::make_move_iterator(other.spellings.end()));
    // Assigning {} would keep the capacity: the memory goes only with the vectors.
    std::vector<Solution>().swap(other.rows);
    std::vector<Spelling>().swap(other.spellings);
}

// Spellings are renumbered as rows are left out: kept rows that held 2 and 5 hold 1 and 2 in the
// new table, whose spellings contain just those two.
SolutionTable SolutionTable::kept() const {
    SolutionTable out;
    for (const Solution& s : rows) {
        if (s.dropped) continue;
        out.rows.push_back(s);
        if (s.spelling > 0) {
            out.spellings.push_back(spellings[s.spelling - 1]);
            out.rows.back().spelling = static_cast<std::uint32_t>(out.spellings.size());
        }
    }
    return out;
}

// The solution must come from this table, or have been copied from it unchanged, because
// `spelling` is an index into this table's own spellings.
std::string SolutionTable::text(const Solution& s, ReportField field) const {
    if (s.spelling > 0) return spellings[s.spelling - 1][static_cast<std::size_t>(field)];
    std::string out;
    if (field == ReportField::span) {
        if (s.spanShown) appendInteger(out, s.span);
    } else if (const MaybeNumber value = s.*reportedNumber[static_cast<std::size_t>(field)]) {
        appendReportSpelling(out, field, *value);
    }
    return out;
}

std::string_view columnName(Column column) {
    switch (column) {
    case Column::line: return "line";
    case Column::segment: return "segment";
    case Column::program: return "program";
    case Column::input: return "input";
    case Column::span: return "span";
    case Column::window: return "window";
    case Column::x0: return "x0";
    case Column::x: return "x";
    case Column::y: return "y";
    case Column::lon: return "lon";
    case Column::lat: return "lat";
    case Column::depth: return "depth";
    case Column::groundDepth: return "ground_depth";
    case Column::elevation: return "elevation";
    case Column::dip: return "dip";
    case Column::halfwidth: return "halfwidth";
    case Column::susc: return "susc";
    case Column::cluster: return "cluster";
    }
    return "";
}

// The layout has static storage, so the span returned stays valid.
std::span<const Column> reportColumns() { return reportLayout; }

std::vector<Column> surveyColumns(bool groundDepth, bool elevation, bool cluster) {
    std::vector<Column> columns = {Column::line, Column::segment, Column::program, Column::input, Column::span,
                                   Column::window, Column::x0, Column::x, Column::y, Column::lon, Column::lat,
                                   Column::depth};
    // Pushed before the dip group goes in, which places both optional depths right behind depth.
    if (groundDepth) columns.push_back(Column::groundDepth);
    if (elevation) columns.push_back(Column::elevation);
    columns.insert(columns.end(), {Column::dip, Column::halfwidth, Column::susc});
    if (cluster) columns.push_back(Column::cluster);
    return columns;
}

void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out += '"';
    for (const char c : field) {
        // A quote inside the field is doubled: the field 7"A,B is written as "7""A,B".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

namespace {

// The index is the number of decimals, so 0 to 15 is the range allowed. All these powers are exact
// as doubles.
constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// Below it every whole number is a double, and units / 10^d is the double nearest the decimal.
constexpr double exactWholeNumbers = 9007199254740992.0; // 2^53

// The value in units of 10^-decimals, rounded half away from zero; none where it is too large to
// be counted in those units (a double that large has no digits there to round).
std::optional<double> unitsOf(double value, int decimals) {
    const double units = std::round(value * powersOfTen[decimals]);
    // Written as a negation so that a NaN, for which every comparison is false, gives none as
    // well. A product that overflows to infinity does too.
    if (!(std::fabs(units) < exactWholeNumbers)) return std::nullopt;
    return units;
}

} // namespace

void appendRounded(std::string& out, double value, int decimals) {
    const std::optional<double> units = std::isfinite(value) ? unitsOf(value, decimals) : std::nullopt;
    if (!units) {
        // The largest double has 309 digits before the point; with a sign, the point and 15
        // decimals that still fits.
        std::array<char, 400> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
        std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
        // Zeros are stripped only when there are decimals; with none, 500000 would lose digits of
        // the number itself.
        if (decimals > 0 && std::isfinite(value)) text = text.substr(0, text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') text.remove_suffix(1);
        out.append(text);
        return;
    }
    // A small negative value rounds to -0.0, which equals 0.0, so -0.0004 at 3 decimals comes out
    // as 0 without a sign.
    if (*units == 0.0) {
        out += '0';
        return;
    }
    if (*units < 0.0) out += '-';
    // The digits of the units, with zeros in front to give a digit before the point.
    std::array<char, 40> digits{};
    const auto places = static_cast<std::size_t>(decimals);
    // The digits start places + 1 characters in, leaving room for zeros in front.
    const auto end = std::to_chars(digits.data() + places + 1, digits.data() + digits.size(),
                                   static_cast<std::uint64_t>(std::fabs(*units))).ptr;
    std::size_t first = places + 1;
    std::size_t count = static_cast<std::size_t>(end - digits.data()) - first;
    // For 0.05 at 3 decimals the units are 50, padded to 0050; the split below gives 0 and 050,
    // and the result is 0.05.
    for (; count < places + 1; ++count) digits[--first] = '0';
    const std::string_view number(digits.data() + first, count);
    const std::string_view whole = number.substr(0, count - places);
    std::string_view fraction = number.substr(count - places);
    // With nothing but zeros the search returns npos, and npos + 1 wraps to 0, so the fraction
    // becomes empty and no point is written.
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    out.append(whole);
    if (!fraction.empty()) out.append(".").append(fraction);
}

std::string roundedText(double value, int decimals) {
    std::string out;
    appendRounded(out, value, decimals);
    return out;
}

double rounded(double value, int decimals) {
    const std::optional<double> units = std::isfinite(value) ? unitsOf(value, decimals) : std::nullopt;
    if (!units) return value;
    // The units and the power are both exact, so the single division gives the double nearest the
    // decimal. The test for zero turns -0.0 into 0.0.
    return *units == 0.0 ? 0.0 : *units / powersOfTen[decimals];
}

std::optional<int> columnDecimals(Column column) {
    switch (column) {
    case Column::window:
    case Column::x:
    case Column::y:
    case Column::groundDepth:
    case Column::elevation: return metreDecimals;
    case Column::lon:
    case Column::lat: return degreeDecimals;
    default: return std::nullopt;
    }
}

namespace {

// Appends one cell as a CSV field. Only the line name can hold characters that need quotes.
void appendCell(std::string& out, const SolutionTable& table, const Solution& s, Column column) {
    // Follows the same rule as SolutionTable::text(), but appends straight to `out` and so makes
    // no string for each cell.
    auto reported = [&](ReportField field) {
        if (s.spelling > 0) {
            out.append(table.spellings[s.spelling - 1][static_cast<std::size_t>(field)]);
        } else if (field == ReportField::span) {
            if (s.spanShown) appendInteger(out, s.span);
        } else if (const MaybeNumber value = s.*reportedNumber[static_cast<std::size_t>(field)]) {
            appendReportSpelling(out, field, *value);
        }
    };
    // Takes the decimals unchecked: a column sent here must have an entry in columnDecimals().
    const auto computed = [&](MaybeNumber value) {
        if (value) appendRounded(out, *value, *columnDecimals(column));
    };
    switch (column) {
    case Column::line: appendCsvField(out, s.line.str()); return;
    case Column::segment:
        if (s.segment > 0) appendInteger(out, s.segment);
        return;
    case Column::program: out.append(programName(s.program)); return;
    case Column::input: out.append(inputKindName(s.input)); return;
    case Column::span: reported(ReportField::span); return;
    case Column::window: computed(s.window); return;
    case Column::x0: reported(ReportField::x0); return;
    case Column::x: computed(s.x); return;
    case Column::y: computed(s.y); return;
    case Column::lon: computed(s.lon); return;
    case Column::lat: computed(s.lat); return;
    case Column::depth: reported(ReportField::depth); return;
    case Column::groundDepth: computed(s.groundDepth); return;
    case Column::elevation: computed(s.elevation); return;
    case Column::dip: reported(ReportField::dip); return;
    case Column::halfwidth: reported(ReportField::halfwidth); return;
    case Column::susc: reported(ReportField::susc); return;
    case Column::cluster:
        if (s.cluster) appendInteger(out, *s.cluster);
        return;
    }
}

} // namespace

std::string cellText(const SolutionTable& table, const Solution& s, Column column) {
    // appendCell() would put CSV quotes round a name such as A,1; here the plain name is wanted.
    if (column == Column::line) return s.line.str();
    std::string out;
    appendCell(out, table, s, column);
    return out;
}

std::string csvHeader(std::span<const Column> columns) {
    std::string out;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) out += ',';
        out.append(columnName(columns[c]));
    }
    out.append(recordEnd);
    return out;
}

void appendCsvRows(std::string& out, const SolutionTable& table, std::span<const Column> columns, std::size_t first,
                   std::size_t last, bool keptOnly) {
    for (std::size_t i = first; i < last; ++i) {
        const Solution& s = table.rows[i];
        // Skipped before anything is appended, so a dropped row leaves no blank record.
        if (keptOnly && s.dropped) continue;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) out += ',';
            appendCell(out, table, s, columns[c]);
        }
        out.append(recordEnd);
    }
}

std::string csvText(const SolutionTable& table, std::span<const Column> columns) {
    std::string out = csvHeader(columns);
    appendCsvRows(out, table, columns, 0, table.rows.size());
    return out;
}

void stageCsv(files::StagedFile& file, const SolutionTable& table, std::span<const Column> columns, bool keptOnly) {
    constexpr std::size_t rowsPerPiece = 4096;
    // hardware_concurrency() may return 0 when the count is not known; the clamp makes that one
    // thread.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t n = table.rows.size();
    const std::string header = csvHeader(columns);
    std::vector<std::string> pieces(threads);
    std::vector<std::exception_ptr> failures(threads);
    bool headerGiven = false;
    // These three outlive each call of the callback: the first row not yet given to a worker, the
    // pieces already handed over, and the pieces rendered in this round.
    std::size_t nextRow = 0;
    std::size_t handed = 0;
    std::size_t ready = 0;
    file.write([&](std::string_view& piece) {
        if (!headerGiven) {
            headerGiven = true;
            piece = header;
            return true;
        }
        // A new round starts only when all pieces of the last one have been handed over, since the
        // workers overwrite the same strings that the views point into.
        while (handed == ready) {
            if (nextRow >= n) return false;
            handed = 0;
            ready = 0;
            std::vector<std::thread> workers;
            // With 10000 rows and 8 threads this starts three workers, for 4096, 4096 and 1808
            // rows.
            for (; ready < threads && nextRow < n; ++ready) {
                const std::size_t first = nextRow;
                nextRow = std::min(n, first + rowsPerPiece);
                // The slot and the row range are captured by value, because the loop changes
                // `ready` and `nextRow` while the workers run.
                workers.emplace_back([&, slot = ready, first, last = nextRow] {
                    try {
                        pieces[slot].clear();
                        appendCsvRows(pieces[slot], table, columns, first, last, keptOnly);
                    } catch (...) {
                        // An exception that left the thread's function would end the process, so
                        // it is kept for the calling thread.
                        failures[slot] = std::current_exception();
                    }
                });
            }
            // All workers are joined before any failure is raised: they write into the shared
            // vectors, and destroying a thread that is still joinable ends the process.
            for (std::thread& worker : workers) worker.join();
            for (std::exception_ptr& failure : failures) {
                if (failure) std::rethrow_exception(failure);
            }
        }
        // Slots were filled in row order, so handing them over by index keeps the table's order
        // whichever worker finished first.
        piece = pieces[handed++];
        return true;
    });
}

} // namespace solutions
