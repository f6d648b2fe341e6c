#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace driver {

// Degree-to-radian factor of the programs. This decimal names one double exactly; it is not
// the double nearest to pi/180, and the reports depend on it.
inline constexpr double degreeToRadian = 0.01745329231621442;

// Inclinations above this many degrees (as read) are taken as the effective inclination.
inline constexpr double steepInclination = 89.5;

// The record a run shares with its window solution. The window solution reads the survey
// angles and the field intensity and reports each window's estimate through it; a rejected
// window leaves a failing value in the fields the store test reads.
struct ModelBlock {
    double x0 = 0.0;        // source position (absolute on a counted window)
    double halfwidth = 0.0; // dyke half-width
    double depth = 0.0;
    double phase = 0.0;     // dyke phase angle
    double susc = 0.0;      // susceptibility value
    double ince = 0.0;      // effective inclination, radians
    double incr = 0.0;      // inclination, radians
    double strr = 0.0;      // strike, radians
    double dip = 0.0;       // degrees on a counted window
    double totf = 0.0;      // total-field intensity
    double rad = 0.0;       // degree-to-radian factor
    std::int32_t nsol = 0;  // windows counted in the current span
};

// Sets the radian angles and the effective inclination from the deck's degrees.
inline void setSurveyAngles(ModelBlock& block, double inc, double str) {
    block.incr = block.rad * inc;
    block.strr = block.rad * str;
    if (inc > steepInclination) {
        block.ince = block.incr;
    } else {
        block.ince = std::atan(std::tan(block.incr) / std::cos(block.strr));
    }
}

// Leaves a window without an estimate: a depth that is not a number fails every store test.
inline void markWithoutEstimate(ModelBlock& block) { block.depth = std::numeric_limits<double>::quiet_NaN(); }

// Whether every value of an estimate is a finite number: a zero divisor or an invalid operation
// in the steps after the fit leaves the window without an estimate.
inline bool allFinite(std::initializer_list<double> values) {
    for (const double value : values) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// A value that depends only on the block's survey angles, computed again only when they change.
template <double (*compute)(const ModelBlock&)>
class RunConstant {
public:
    double of(const ModelBlock& block) {
        if (!known_ || block.incr != incr_ || block.ince != ince_) {
            incr_ = block.incr;
            ince_ = block.ince;
            value_ = compute(block);
            known_ = true;
        }
        return value_;
    }

private:
    bool known_ = false;
    double incr_ = 0.0;
    double ince_ = 0.0;
    double value_ = 0.0;
};

// Advances the window counter without signed overflow.
inline void countWindow(ModelBlock& block) {
    block.nsol = static_cast<std::int32_t>(static_cast<std::uint32_t>(block.nsol) + 1u);
}

// Adds windows counted elsewhere, without signed overflow.
inline void countWindows(ModelBlock& block, std::int32_t counted) {
    block.nsol = static_cast<std::int32_t>(static_cast<std::uint32_t>(block.nsol) + static_cast<std::uint32_t>(counted));
}

} // namespace driver
