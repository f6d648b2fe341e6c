#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace survey {

// What one deck holds. Values are written as given: the text read from the data, or a
// computed value in its shortest fixed form that reads back to the same double.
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

// The shortest decimal text in fixed notation that reads back to `value` ("0.00001", "0.1",
// "500000"); in exponent notation only where the fixed one would be longer than the 100
// characters of a deck's real (|value| from 1e100, or below about 1e-83).
std::string numberText(double value);

// An azimuth in degrees, in [0, 360), with a value that is 0 up to the rounding of its
// computation taken as exactly 0: within 1e-9 degrees of 0 or 360. A geodesic azimuth less a
// declination carries errors near 1e-13 degrees; 1e-9 degrees turns a position 10 km along the
// line by 0.2 micrometres. A line due north then gets the str "0", not "3.5083546492674384e-15".
double withoutRoundingNoise(double azimuth);

} // namespace survey
