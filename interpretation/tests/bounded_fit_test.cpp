#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "interpretation/bounded_fit.hpp"

namespace interpretation {
namespace {

// A bell a exp(-((x - c) / w)^2) less the data of a = 2, c = 3, w = 1.5.
Residuals bellMisfit() {
    return [](std::span<const double> p) -> std::optional<std::vector<double>> {
        std::vector<double> r;
        for (int i = 0; i <= 60; ++i) {
            const double x = 0.1 * i;
            r.push_back(p[0] * std::exp(-std::pow((x - p[1]) / p[2], 2)) - 2.0 * std::exp(-std::pow((x - 3.0) / 1.5, 2)));
        }
        return r;
    };
}

// Inside its ranges the fit finds the exact parameters from a start well off; where the best lies
// beyond a range the parameter stops at its end, never past it.
TEST(BoundedFit, FindsTheBestWithinTheRanges) {
    struct Case {
        const char* name;
        std::vector<Range> ranges;
        std::vector<double> expected;
        double sumOfSquares; // at most
    };
    const Case cases[] = {
        {"inside", {{0.0, 5.0}, {0.0, 6.0}, {0.5, 4.0}}, {2.0, 3.0, 1.5}, 1e-12},
        {"beyond", {{0.0, 5.0}, {3.5, 6.0}, {0.5, 4.0}}, {std::nan(""), 3.5, std::nan("")}, 10.0},
    };
    const std::vector<double> start = {1.0, 4.0, 1.0};
    for (const Case& c : cases) {
        const std::optional<BoundedFit> fit = fitWithinRanges(bellMisfit(), c.ranges, start);
        ASSERT_TRUE(fit) << c.name;
        EXPECT_LE(fit->sumOfSquares, c.sumOfSquares) << c.name;
        for (std::size_t j = 0; j < start.size(); ++j) {
            EXPECT_GE(fit->parameters[j], c.ranges[j].low) << c.name;
            EXPECT_LE(fit->parameters[j], c.ranges[j].high) << c.name;
            if (!std::isnan(c.expected[j])) {
                EXPECT_NEAR(fit->parameters[j], c.expected[j], 1e-4) << c.name;
            }
        }
    }
}

TEST(BoundedFit, NoneWithoutResidualsAtTheStart) {
    const Range ranges[] = {{0.0, 1.0}};
    const double start[] = {0.5};
    const Residuals none = [](std::span<const double>) -> std::optional<std::vector<double>> { return std::nullopt; };
    EXPECT_FALSE(fitWithinRanges(none, ranges, start));
    const double two[] = {0.5, 0.5};
    EXPECT_FALSE(fitWithinRanges(bellMisfit(), ranges, two));
}

} // namespace
} // namespace interpretation
