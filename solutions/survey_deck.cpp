#include "solutions/survey_deck.hpp"

#include <optional>

#include "files/deck_reader.hpp"
#include "files/run_error.hpp"
#include "files/units.hpp"
#include "files/console.hpp"

namespace solutions {

namespace {

enum class Stage { parameters, spanCount, spans, profile };

std::string_view stageName(Stage stage) {
    switch (stage) {
    case Stage::parameters: return "parameter record";
    case Stage::spanCount: return "span-count record";
    case Stage::spans: return "span record";
    case Stage::profile: return "profile record";
    }
    return "deck";
}

struct Failure {
    Stage stage;
    bool inputError;
    files::ErrorCode code;
    std::string message;

    bool sameAs(const Failure& other) const {
        return stage == other.stage && inputError == other.inputError && code == other.code;
    }
};

// The deck's bytes, already read from wherever its name led, reach the reader as console input:
// the reader then sees exactly these bytes, and a prefix of them can be read again on its own.
constexpr std::string_view inputUnit = "CON";

std::optional<Failure> read(std::string_view text, SurveyDeck& deck) {
    files::ScriptedConsole console{std::string(text)};
    files::Units units("depthsection", {std::string(inputUnit)}, console);
    files::DeckReader reader(units);
    Stage stage = Stage::parameters;
    try {
        reader.readList({deck.totf, deck.inc, deck.str});
        stage = Stage::spanCount;
        reader.readList({deck.nspan, deck.tol});
        stage = Stage::spans;
        reader.readIntegers(deck.nspan, deck.spans);
        stage = Stage::profile;
        for (;;) {
            double position = 0.0;
            double fieldValue = 0.0;
            if (reader.readList({position, fieldValue}, true) == files::DeckReader::Result::endOfDeck) break;
            deck.positions.push_back(position);
            deck.fieldValues.push_back(fieldValue);
        }
    } catch (const files::RunError& error) {
        return Failure{stage, error.isInputError(), error.code(), error.what()};
    }
    return std::nullopt;
}

// Offsets just past each line end, and the end of a last line without one.
std::vector<std::size_t> lineEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        ends.push_back(at + 1);
    }
    if (ends.empty() || ends.back() != text.size()) ends.push_back(text.size());
    return ends;
}

// The reader gives the fault but not its place. Reading is strictly forwards and a value never
// continues over a line end, so the line at fault is the shortest run of whole lines from the
// start of the deck that fails in the same way.
std::int32_t lineAtFault(std::string_view text, const Failure& failure) {
    const std::vector<std::size_t> ends = lineEnds(text);
    if (failure.inputError && failure.code == files::ErrorCode::F6501) return static_cast<std::int32_t>(ends.size());
    std::size_t low = 0;
    std::size_t high = ends.size() - 1; // the whole deck fails
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        SurveyDeck scratch;
        const std::optional<Failure> prefix = read(text.substr(0, ends[middle]), scratch);
        if (prefix && prefix->sameAs(failure)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return static_cast<std::int32_t>(low + 1);
}

} // namespace

SurveyDeck readSurveyDeck(std::string_view text) {
    SurveyDeck deck;
    if (const std::optional<Failure> failure = read(text, deck)) {
        throw DeckError(lineAtFault(text, *failure),
                        std::string(stageName(failure->stage)) + ": " + failure->message);
    }
    return deck;
}

} // namespace solutions
