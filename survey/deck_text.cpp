/*
 * Builds the text of a deck in one string, with numbers written by to_chars so that they do not
 * depend on the locale and read back to the same double.
 */
#include "survey/deck_text.hpp"

#include <charconv>

namespace survey {

std::string numberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string deckText(const DeckContent& deck) {
    std::string out;
    out.reserve(64 + deck.positions.size() * 40);
    out.append(numberText(deck.totf)).append(" ").append(numberText(deck.inc)).append(" ").append(numberText(deck.str)).append("\n");
    out.append(std::to_string(deck.spans.size())).append(" ").append(numberText(deck.tol)).append("\n");
    for (std::size_t i = 0; i < deck.spans.size(); ++i) {
        if (i > 0) out.append(" ");
        out.append(std::to_string(deck.spans[i]));
    }
    out.append("\n");
    char buffer[64];
    // Positions and value texts run in parallel, so there must be a text for every position. The
    // texts go out unchanged, which preserves the digits of the source data.
    for (std::size_t i = 0; i < deck.positions.size(); ++i) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, deck.positions[i]);
        out.append(buffer, result.ptr).append(" ").append(deck.valueTexts[i]).append("\n");
    }
    return out;
}

} // namespace survey
