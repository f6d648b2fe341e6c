#include "pictures/axis_scale.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace pictures {

namespace {

// Beyond this many steps from zero the tick arithmetic in 64-bit integers would lose digits.
constexpr double largestStepCount = 1e15;
constexpr int longestPlainExponent = 12;
// Narrower ranges get a margin: their steps would need powers of ten near the end of the range of
// normal doubles, where they are no longer exact enough to round to.
constexpr double smallestSpan = 1e-280;

double powerOfTen(int exponent) { return std::pow(10.0, exponent); }

double scaled(std::int64_t n, int exponent) {
    // Dividing by an exact power of ten keeps decimal steps such as 0.1 as close as a double can.
    return exponent >= 0 ? static_cast<double>(n) * powerOfTen(exponent)
                         : static_cast<double>(n) / powerOfTen(-exponent);
}

AxisScale plainScale(double low, double high) {
    AxisScale scale;
    scale.low = low;
    scale.high = high;
    scale.ticks = {{low, shortestText(low)}, {high, shortestText(high)}};
    return scale;
}

} // namespace

double AxisScale::fraction(double value) const {
    const double f = (value / 2 - low / 2) / (high / 2 - low / 2); // halves: no overflow
    return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
}

bool AxisScale::contains(double value) const {
    const double slack = (high / 2 - low / 2) * 2e-9;
    return value >= low - slack && value <= high + slack;
}

std::string shortestText(double value) {
    if (value == 0.0) return "0";
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string decimalLabel(std::int64_t n, int exponent) {
    if (n == 0) return "0";
    if (exponent > longestPlainExponent || exponent < -longestPlainExponent) return shortestText(scaled(n, exponent));
    const bool negative = n < 0;
    std::string digits = std::to_string(negative ? -static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n));
    if (exponent >= 0) {
        digits.append(static_cast<std::size_t>(exponent), '0');
    } else {
        const auto decimals = static_cast<std::size_t>(-exponent);
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
        while (digits.back() == '0') digits.pop_back();
        if (digits.back() == '.') digits.pop_back();
    }
    return negative ? "-" + digits : digits;
}

AxisScale niceScale(double low, double high, int intervals) {
    if (!std::isfinite(low) || !std::isfinite(high)) return niceScale(0.0, 1.0, intervals);
    if (low > high) std::swap(low, high);
    const double magnitude = std::fmax(std::fabs(low), std::fabs(high));
    if (high - low <= magnitude * 1e-12 || high - low < smallestSpan) {
        // A range too narrow for round steps: a margin around it, or around zero when the values
        // are so close to zero that a margin of theirs would be below the smallest span.
        const double pad = magnitude * 0.05 >= smallestSpan ? magnitude * 0.05 : 1.0;
        low = std::fmax(low - pad, -std::numeric_limits<double>::max());
        high = std::fmin(high + pad, std::numeric_limits<double>::max());
    }
    if (intervals < 1) intervals = 1;
    double raw = high / intervals - low / intervals;
    if (!std::isfinite(raw)) return plainScale(low, high); // a range as wide as a double holds
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    const double leading = raw / powerOfTen(exponent);
    std::int64_t mantissa = 10;
    for (const std::int64_t candidate : {1, 2, 5}) {
        if (leading <= static_cast<double>(candidate) * (1.0 + 1e-9)) {
            mantissa = candidate;
            break;
        }
    }
    if (mantissa == 10) {
        mantissa = 1;
        ++exponent;
    }
    const double step = scaled(mantissa, exponent);
    if (!(step > 0.0) || !std::isfinite(step)) return plainScale(low, high);
    const double first = std::floor(low / step);
    const double last = std::ceil(high / step);
    if (std::fabs(first) > largestStepCount || std::fabs(last) > largestStepCount) return plainScale(low, high);

    AxisScale scale;
    for (auto i = static_cast<std::int64_t>(first); i <= static_cast<std::int64_t>(last); ++i) {
        scale.ticks.push_back({scaled(i * mantissa, exponent), decimalLabel(i * mantissa, exponent)});
    }
    scale.low = scale.ticks.front().value;
    scale.high = scale.ticks.back().value;
    // Round ends beyond the largest double: the axis ends at the values themselves.
    if (!std::isfinite(scale.low) || !std::isfinite(scale.high)) return plainScale(low, high);
    return scale;
}

} // namespace pictures
