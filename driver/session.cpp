#include "driver/session.hpp"

#include <algorithm>

#include <limits>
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

Session::Session(std::string_view program, std::vector<std::string> arguments, files::Console& console,
                 StatementLines lines)
    : console_(console), position_{program, 0}, lines_(lines), units_(program, std::move(arguments), console),
      deck_(units_), report_(units_) {}

std::size_t Session::reserveProfile() {
    // A record holds two values, each at least one character and a separator.
    constexpr std::uint64_t shortestRecord = 4;
    const std::uint64_t bytes = units_.deck().regularFileSize();
    if (bytes == 0 || bytes / shortestRecord >= std::numeric_limits<std::size_t>::max() / sizeof(double)) return 0;
    const auto records = static_cast<std::size_t>(bytes / shortestRecord + 1);
    try {
        positions_.reserve(records);
        fieldValues_.reserve(records);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return records;
}

void Session::readDeck(ProfileWatcher* watcher) {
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
    // The watcher hears of every batch of records while they stay in place: the arrays have room
    // for as many records as the deck can hold (more only with repeat counts).
    constexpr std::size_t batch = 4096;
    const std::size_t room = watcher != nullptr ? reserveProfile() : 0;
    struct EndReadingAlong {
        ProfileWatcher* watcher;
        void now() {
            if (watcher != nullptr) watcher->readingAlongEnds();
            watcher = nullptr;
        }
        ~EndReadingAlong() { now(); }
    } along{room > 0 ? watcher : nullptr};
    // While the watcher's threads wait for the profile, they convert its records too, a few
    // pieces of the deck at a time.
    const files::DeckReader::ParallelFor alongside = [&](std::size_t count, const std::function<void(std::size_t)>& task) {
        along.watcher->runAlongside(count, task);
    };
    // A larger buffer gives the threads pieces to share; it stays a small part of the profile.
    // The watcher hears of the records about once a buffer, so that its threads fit windows of
    // what has been read while the rest is read.
    std::size_t recordsPerCall = std::numeric_limits<std::size_t>::max();
    if (along.watcher != nullptr) {
        constexpr std::uint64_t least = std::uint64_t{1} << 16;
        constexpr std::uint64_t most = std::uint64_t{1} << 20;
        const auto readAhead = static_cast<std::size_t>(std::clamp(units_.deck().regularFileSize() / 16, least, most));
        deck_.setReadAhead(readAhead);
        constexpr std::size_t usualRecordBytes = 16;
        recordsPerCall = std::max(batch, readAhead / usualRecordBytes);
    }
    std::size_t announced = 0;
    for (;;) {
        // Records of the usual form go straight into the arrays, the rest one by one.
        if (along.watcher == nullptr && positions_.spareRoom() < batch) {
            positions_.reserve(positions_.size() + batch);
            fieldValues_.reserve(fieldValues_.size() + batch);
        }
        const std::size_t plain =
            deck_.readPlainPairs(positions_.spare(), fieldValues_.spare(),
                                 std::min({positions_.spareRoom(), fieldValues_.spareRoom(), recordsPerCall}),
                                 along.watcher != nullptr ? &alongside : nullptr);
        positions_.extend(plain);
        fieldValues_.extend(plain);
        if (plain == 0) {
            double position = 0.0;
            double fieldValue = 0.0;
            if (deck_.readList({position, fieldValue}, true) == files::DeckReader::Result::endOfDeck) break;
            // The arrays grow, and may move: the watcher lets go of them first.
            if (positions_.spareRoom() == 0 || fieldValues_.spareRoom() == 0) along.now();
            positions_.push_back(position);
            fieldValues_.push_back(fieldValue);
        }
        if (along.watcher != nullptr && positions_.size() / batch > announced / batch) {
            announced = positions_.size();
            along.watcher->profileRead(positions_.data(), fieldValues_.data(), positions_.size());
        }
    }
    along.now();
    deck_.setReadAhead(0); // nothing more is read from the deck
    if (room > 0) {
        // The room for records the deck did not hold is given back, for what the run allocates next.
        positions_.shrinkToFit();
        fieldValues_.shrinkToFit();
    }
    // Anything seen of the report from here on (at a pause, say) is the new report alone.
    report_.settle();
}

std::int32_t Session::span(std::int32_t j) const {
    const auto place = static_cast<std::size_t>(j);
    const std::int32_t value = place < spans_.size() ? spans_[place] : 0;
    if (value < 0) {
        throw files::RunError::plain(deckName_, "negative span " + std::to_string(value) + " in the span list");
    }
    return value;
}

void Session::writeSpan(std::int32_t span, const KeptRows& kept) {
    const std::size_t rows = kept.rows();
    setLine(lines_.count);
    report_.writeCount(static_cast<std::int32_t>(rows), span);
    setLine(lines_.solutions);
    const auto valuesPerRow = static_cast<int>(kept.stride());
    report_.writeSolutions(rows, valuesPerRow, [&](const std::function<void(const double*)>& line) {
        kept.forEachRow(0, rows, line);
    });
}

bool Session::rendersApart(const KeptRows& kept) {
    return kept.rows() > files::ReportWriter::linesPerPiece(static_cast<int>(kept.stride())) &&
           report_.takesRenderedLines();
}

void Session::writeSpan(std::int32_t span, std::size_t rows, SpanLines& lines) {
    setLine(lines_.count);
    report_.writeCount(static_cast<std::int32_t>(rows), span);
    setLine(lines_.solutions);
    lines.writeAll([this](std::string_view piece) { report_.writeRenderedLines(piece); });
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
