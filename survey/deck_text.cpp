/*
 * Turns a DeckContent into deck text, formatting numbers with std::to_chars, which ignores the
 * locale. Header numbers and positions go through appendNumber, while valueTexts are copied
 * unchanged and so keep their spelling. withoutRoundingNoise is separate: callers apply it to an
 * azimuth before it is put in a deck.
 */
#include "survey/deck_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "files/value_conversion.hpp"

namespace survey {

namespace {

void appendNumber(std::string& out, double value) {
    std::array<char, 400> buffer{};
    char* const end = buffer.data() + buffer.size();
    auto result = std::to_chars(buffer.data(), end, value, std::chars_format::fixed);
    // 1e100 would take 101 characters in fixed form, so it is written as 1e+100.
    if (result.ec != std::errc{} || static_cast<std::size_t>(result.ptr - buffer.data()) > files::maxRealLength) {
        result = std::to_chars(buffer.data(), end, value);
    }
    out.append(buffer.data(), result.ptr);
}

} // namespace

std::string numberText(double value) {
    std::string out;
    appendNumber(out, value);
    return out;
}

double withoutRoundingNoise(double azimuth) {
    constexpr double noise = 1e-9;
    // 359.9999999999 lies 1e-10 below 360 and becomes 0; 0.001 stays.
    return std::fabs(azimuth) < noise || std::fabs(azimuth - 360.0) < noise ? 0.0 : azimuth;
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
    // valueTexts must hold an entry for each position, as both are read by one index.
    for (std::size_t i = 0; i < deck.positions.size(); ++i) {
        appendNumber(out, deck.positions[i]);
        out.append(" ").append(deck.valueTexts[i]).append("\n");
    }
    return out;
}

} // namespace survey
