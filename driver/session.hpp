#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/growing_array.hpp"
#include "driver/model_block.hpp"
#include "driver/screening.hpp"
#include "driver/span_lines.hpp"
#include "files/deck_reader.hpp"
#include "files/report_writer.hpp"
#include "files/run_error.hpp"
#include "files/units.hpp"
#include "files/console.hpp"

namespace driver {

// Statement line numbers of the steps that read the deck or write the report. The input error
// report names the one that failed.
struct StatementLines {
    std::int32_t count;     // count line of a span
    std::int32_t solutions; // solution lines of a span
};

// Told, while the profile is read, how much of it is in place: the first `points` values of each
// array are final, and the arrays stay where they are until readingAlongEnds has returned.
class ProfileWatcher {
public:
    virtual ~ProfileWatcher() = default;
    virtual void profileRead(const double* positions, const double* fieldValues, std::size_t points) = 0;
    // Before the arrays may move, at the end of the profile, and on a failure: waits until
    // nothing reads the arrays any more.
    virtual void readingAlongEnds() = 0;
    // Runs task(0) ... task(count - 1) on the threads that wait for the profile, the calling
    // thread included, and returns when all have finished. The tasks must not throw.
    virtual void runAlongside(std::size_t count, const std::function<void(std::size_t)>& task) {
        for (std::size_t i = 0; i < count; ++i) task(i);
    }
};

// The parts of a run that do not depend on the model: the deck, the report, the survey values
// and the profile, and the way the run ends.
class Session {
public:
    Session(std::string_view program, std::vector<std::string> arguments, files::Console& console,
            StatementLines lines);

    // Reads the parameter, span-count and span records, writes the heading and parameter lines,
    // sets the angles in the block and reads the profile. A watcher hears of the profile as it is
    // read, when the deck is a disk file whose size bounds the profile's.
    void readDeck(ProfileWatcher* watcher = nullptr);

    std::size_t points() const { return positions_.size(); }
    const double* positions() const { return positions_.data(); }
    const double* fieldValues() const { return fieldValues_.data(); }
    double tolerance() const { return tol_; }
    std::int32_t spanCount() const { return nspan_; }
    // The span value at place j (from 0) of the span list; entries the deck left empty are 0.
    // Raises the run's failure for a negative span.
    std::int32_t span(std::int32_t j) const;

    ModelBlock& block() { return block_; }

    // Writes one span's count line and its kept solutions.
    void writeSpan(std::int32_t span, const KeptRows& kept);
    // Whether a span's solution lines may be rendered apart from the report, in pieces that
    // writeSpan(span, lines) hands over in order: only for a disk report, and only for more
    // lines than one piece.
    bool rendersApart(const KeptRows& kept);
    // Writes one span's count line and its solution lines, rendered apart.
    void writeSpan(std::int32_t span, std::size_t rows, SpanLines& lines);

    // The normal end: the stop line, both units closed. Returns the exit status.
    int finish();
    // The end after a failure: its report on standard error, both units closed.
    int fail(const files::RunError& error);
private:
    void setLine(std::int32_t line) { position_.line = line; }
    // Room for every profile record a disk deck can hold; the count of records, or 0.
    std::size_t reserveProfile();
    // A device report's last line end, both units closed, pending console output pushed.
    void closeUnits();

    files::Console& console_;
    files::SourcePosition position_;
    StatementLines lines_;
    files::Units units_;
    files::DeckReader deck_;
    files::ReportWriter report_;
    ModelBlock block_;
    double inc_ = 0.0;
    double str_ = 0.0;
    double tol_ = 0.0;
    std::int32_t nspan_ = 0;
    std::vector<std::int32_t> spans_;
    std::string deckName_; // names the deck in the program's own failure messages
    GrowingArray positions_;
    GrowingArray fieldValues_;
};

} // namespace driver
