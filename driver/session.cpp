#include "driver/session.hpp"

#include <algorithm>

#include <new>

namespace driver {

namespace {
// Statement line numbers shared by both programs.
constexpr std::int32_t parameterRecordLine = 24;
constexpr std::int32_t spanCountRecordLine = 25;
constexpr std::int32_t spanRecordLine = 26;
constexpr std::int32_t headingLine = 28;
constexpr std::int32_t parameterLine = 30;
constexpr std::int32_t profileRecordLine = 39;
} // namespace

Session::Session(std::string_view program, std::vector<std::string> arguments, solver::Console& console,
                 StatementLines lines)
    : console_(console), position_{program, 0}, lines_(lines), units_(program, std::move(arguments), console),
      deck_(units_), report_(units_) {}

void Session::readDeck() {
    block_.rad = degreeToRadian;

    setLine(parameterRecordLine);
    deck_.readList({block_.totf, inc_, str_});
    deckName_ = units_.deck().name();
    setLine(spanCountRecordLine);
    deck_.readList({nspan_, tol_});
    setLine(spanRecordLine);
    try {
        deck_.readIntegers(nspan_, spans_);
    } catch (const std::bad_alloc&) {
        throw files::RunError::plain("span list", "not enough memory for the run");
    }

    setLine(headingLine);
    report_.writeHeading();
    setLine(parameterLine);
    report_.writeParameters(block_.totf, inc_, str_, tol_);

    setSurveyAngles(block_, inc_, str_);

    setLine(profileRecordLine);
    for (;;) {
        double position = 0.0;
        double fieldValue = 0.0;
        if (deck_.readList({position, fieldValue}, true) == files::DeckReader::Result::endOfDeck) break;
        positions_.push_back(position);
        fieldValues_.push_back(fieldValue);
    }
}

std::int32_t Session::span(std::int32_t j) const {
    const auto place = static_cast<std::size_t>(j);
    const std::int32_t value = place < spans_.size() ? spans_[place] : 0;
    if (value < 0) {
        throw files::RunError::plain(deckName_, "negative span " + std::to_string(value) + " in the span list");
    }
    return value;
}

void Session::writeSpan(std::int32_t span, const double* kept, std::size_t rows, int valuesPerRow,
                        ThreadPool* pool) {
    setLine(lines_.count);
    report_.writeCount(static_cast<std::int32_t>(rows), span);
    setLine(lines_.solutions);
    const std::size_t perPiece = files::ReportWriter::linesPerPiece(valuesPerRow);
    if (pool == nullptr || pool->size() == 1 || rows <= perPiece || !report_.takesRenderedLines()) {
        report_.writeSolutions(kept, rows, valuesPerRow);
        return;
    }
    // Pieces of the same lines that writeSolutions would write at a time, rendered a batch at a
    // time on the pool's threads and written in order; this thread writes one batch while the
    // others render the next.
    const auto stride = static_cast<std::size_t>(valuesPerRow);
    const std::size_t pieces = (rows + perPiece - 1) / perPiece;
    const std::size_t batch = std::min<std::size_t>(pieces, pool->size());
    // Each piece on a cache line of its own: the threads append to them side by side.
    struct alignas(64) Piece {
        std::string text;
    };
    std::vector<Piece> texts[2] = {std::vector<Piece>(batch), std::vector<Piece>(batch)};
    const auto render = [&](std::size_t first, std::vector<Piece>& into) {
        return [&, first, target = &into](std::size_t i) {
            std::string& text = (*target)[i].text;
            text.clear();
            const std::size_t begin = (first + i) * perPiece;
            const std::size_t end = std::min(rows, begin + perPiece);
            for (std::size_t row = begin; row < end; ++row) {
                files::ReportWriter::appendSolutionLine(text, kept + row * stride, valuesPerRow);
            }
        };
    };
    const auto write = [&](std::size_t first, const std::vector<Piece>& from) {
        const std::size_t count = std::min(batch, pieces - first);
        for (std::size_t i = 0; i < count; ++i) report_.writeRenderedLines(from[i].text);
    };
    pool->run(batch, render(0, texts[0]));
    for (std::size_t first = 0, side = 0; first < pieces; first += batch, side ^= 1) {
        const std::size_t next = first + batch;
        if (next >= pieces) {
            write(first, texts[side]);
            break;
        }
        pool->run(std::min(batch, pieces - next), render(next, texts[side ^ 1]), [&] { write(first, texts[side]); });
    }
}

int Session::finish() {
    if (console_.lineOpen()) console_.write("\r\n");
    console_.write("Stop - Program terminated.\r\n");
    closeUnits();
    return 0;
}

int Session::fail(const files::RunError& error) {
    const std::string report = error.report(position_);
    // Standard error first; when it is closed or refuses the report, standard output.
    if (console_.writeError(report) != 0) {
        console_.write(report);
        console_.flush();
    }
    closeUnits();
    return 1;
}

void Session::closeUnits() {
    report_.finish();
    units_.closeAll();
    console_.flush();
}

} // namespace driver
