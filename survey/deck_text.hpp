#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace survey {

// What one deck holds. Values are written as given: the text read from the data, or a
// computed value in its shortest form that reads back to the same double.
struct DeckContent {
    double totf = 0.0; // nT
    double inc = 0.0;  // degrees
    double str = 0.0;  // degrees
    double tol = 0.0;  // metres
    std::vector<std::int32_t> spans;
    std::vector<double> positions;       // metres along the line
    std::vector<std::string> valueTexts; // one per position
};

// The deck text: "totf inc str", "nspan tol", the spans, one "position value" line per point;
// LF line ends.
std::string deckText(const DeckContent& deck);

// The shortest decimal text that reads back to `value` ("1e-05", "0.1", "52000").
std::string numberText(double value);

} // namespace survey
