/*
 * Pins down how an axis is rounded outward from the values it has to hold. niceScale turns a low,
 * a high and a wished number of intervals into ends and labelled ticks, and fraction and contains
 * then place values on that axis. Ticks are compared by their label text, so the choice of step
 * and the number formatting are checked together.
 */
#include "pictures/axis_scale.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pictures {
namespace {

std::vector<std::string> labels(const AxisScale& scale) {
    std::vector<std::string> out;
    for (const AxisTick& tick : scale.ticks) out.push_back(tick.label);
    return out;
}

TEST(AxisScale, RoundEndsAndTicks) {
    // The wished intervals guide the step but do not fix the count: 9.16 to 254.3 with 4 gives
    // three steps of 100, and 0.013 to 0.087 with 4 gives five of 0.02.
    struct Case {
        double low;
        double high;
        int intervals;
        std::vector<std::string> ticks;
    };
    const Case cases[] = {
        {0, 1500, 8, {"0", "200", "400", "600", "800", "1000", "1200", "1400", "1600"}},
        {9.16, 254.3, 4, {"0", "100", "200", "300"}},
        {0.013, 0.087, 4, {"0", "0.02", "0.04", "0.06", "0.08", "0.1"}},
        {-3.7, 12.2, 5, {"-5", "0", "5", "10", "15"}},
        {0, 105.5, 5, {"0", "50", "100", "150"}},
        {56000, 56000, 4, {"52000", "54000", "56000", "58000", "60000"}},
        {0, 0, 5, {"-1", "-0.5", "0", "0.5", "1"}},
        {1000000.5, 1000001.5, 4, {"1000000.5", "1000001", "1000001.5"}},
        {-0.3, 0.7, 10, {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7"}},
    };
    for (const Case& c : cases) {
        const AxisScale scale = niceScale(c.low, c.high, c.intervals);
        EXPECT_EQ(labels(scale), c.ticks) << c.low << " " << c.high;
        EXPECT_LE(scale.low, c.low);
        EXPECT_GE(scale.high, c.high);
        EXPECT_TRUE(scale.contains(c.low) && scale.contains(c.high));
    }
}

// Values at the ends of the range of doubles (the smallest subnormals, the largest finite
// values) still give an axis with finite, ordered ends that holds the values.
TEST(AxisScale, ExtremeFiniteValuesGiveASaneAxis) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    const double cases[][2] = {
        {tiny, tiny}, {-tiny, -tiny}, {-tiny, tiny}, {0, tiny}, {1e-300, 2e-300}, {1e-200, 1e-200},
        {-huge, huge}, {huge, huge}, {-huge, -huge}, {0, huge}, {-huge, 0},
    };
    for (const auto& c : cases) {
        for (const int intervals : {1, 5, 1000000}) {
            const AxisScale scale = niceScale(c[0], c[1], intervals);
            EXPECT_TRUE(std::isfinite(scale.low) && std::isfinite(scale.high)) << c[0] << " " << c[1];
            EXPECT_LT(scale.low, scale.high) << c[0] << " " << c[1];
            EXPECT_GE(scale.ticks.size(), 2u) << c[0] << " " << c[1];
            EXPECT_TRUE(scale.contains(c[0]) && scale.contains(c[1])) << c[0] << " " << c[1];
            // Halved before adding, because the sum of two largest doubles would overflow to
            // infinity. Half the smallest subnormal rounds to zero, so the middle need only lie on
            // the axis, not between the values.
            const double middle = scale.fraction(c[0] / 2 + c[1] / 2);
            EXPECT_TRUE(middle >= 0.0 && middle <= 1.0) << c[0] << " " << c[1];
        }
    }
}

// The label stands for the first argument times ten to the power of the second, so 25 and -1 give
// 2.5.
TEST(AxisScale, DecimalLabels) {
    EXPECT_EQ(decimalLabel(25, -1), "2.5");
    EXPECT_EQ(decimalLabel(5, -3), "0.005");
    EXPECT_EQ(decimalLabel(-15, -1), "-1.5");
    EXPECT_EQ(decimalLabel(20, -1), "2");
    EXPECT_EQ(decimalLabel(3, 2), "300");
    EXPECT_EQ(decimalLabel(0, -2), "0");
    EXPECT_EQ(decimalLabel(2, 20), "2e+20");
}

// fraction clamps values beyond the ends to 0 or 1, so only contains can tell that a value is off
// the axis.
TEST(AxisScale, FractionStaysOnTheAxis) {
    const AxisScale scale = niceScale(0, 100, 5);
    EXPECT_DOUBLE_EQ(scale.fraction(50), 0.5);
    EXPECT_DOUBLE_EQ(scale.fraction(-1e300), 0.0);
    EXPECT_DOUBLE_EQ(scale.fraction(1e300), 1.0);
    EXPECT_FALSE(scale.contains(100.5));
}

} // namespace
} // namespace pictures
