#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

struct AxisTick {
    double value = 0.0;
    std::string label; // the tick value in plain decimals: "0", "250", "-1.5", "0.02"
};

// An axis whose ends and ticks fall on round values (1, 2 or 5 times a power of ten).
struct AxisScale {
    double low = 0.0;
    double high = 1.0;
    std::vector<AxisTick> ticks;

    // Where `value` falls between the ends, 0 at `low` and 1 at `high`, kept within [0, 1].
    double fraction(double value) const;
    // Whether `value` lies on the axis; the ends are round values, so allow for their rounding.
    bool contains(double value) const;
};

// The round axis that covers [low, high] with about `intervals` steps between ticks.
AxisScale niceScale(double low, double high, int intervals = 5);

// The decimal text of n * 10^exponent, without exponent notation for moderate exponents.
std::string decimalLabel(std::int64_t n, int exponent);

// The shortest decimal text that reads back as `value` ("56000", "0.1", "1e+20").
std::string shortestText(double value);

} // namespace pictures
