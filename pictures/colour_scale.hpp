#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pictures {

// A continuous colour scale for one quantity: values from `low` to `high` run through a
// perceptually even, colour-blind safe ramp (dark blue through green to yellow-green). A range
// that spans more than a factor of three of positive values is spaced logarithmically.
struct ColourScale {
    double low = 0.0;
    double high = 1.0;
    bool logarithmic = false;

    // Where `value` falls on the ramp, 0 at `low` and 1 at `high`, kept within [0, 1].
    double fraction(double value) const;
    // "#rrggbb" for `value`.
    std::string colour(double value) const;
    // Round values inside [low, high] for the key's labels (1, 2 or 5 times a power of ten).
    std::vector<double> keyValues() const;
    bool contains(double value) const;
};

// The scale that covers the finite values given; a single value gives a scale of one colour.
ColourScale colourScaleFor(const std::vector<double>& values);

// "#rrggbb" at `fraction` of the ramp.
std::string rampColour(double fraction);

// Draws the scale's key: a bar `width` wide at (x, y) with its title above and labels under it.
void appendColourKey(std::string& out, const ColourScale& scale, double x, double y, double width,
                     std::string_view title, std::string_view id);

} // namespace pictures
