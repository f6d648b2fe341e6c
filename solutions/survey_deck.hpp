#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace solutions {

// What the programs read from an input deck.
struct SurveyDeck {
    double totf = 0.0;
    double inc = 0.0;
    double str = 0.0;
    std::int32_t nspan = 0;
    double tol = 0.0;
    std::vector<std::int32_t> spans; // as read: entries the deck left empty are missing
    std::vector<double> positions;
    std::vector<double> fieldValues;

    // The span value at place j (from 0) of the span list; 0 where the deck gave none.
    std::int32_t spanAt(std::size_t j) const { return j < spans.size() ? spans[j] : 0; }
};

// A deck that cannot be read: the line of the deck at fault (0 when not known) and the message.
class DeckError : public std::runtime_error {
public:
    DeckError(std::int32_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
    std::int32_t line() const { return line_; }

private:
    std::int32_t line_;
};

// Reads the deck's text with the programs' own deck reader. Raises DeckError.
SurveyDeck readSurveyDeck(std::string_view text);

} // namespace solutions
