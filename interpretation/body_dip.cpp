#include "interpretation/body_dip.hpp"

#include <cmath>

namespace interpretation {

namespace {

constexpr double degree = 3.14159265358979323846 / 180.0;

// Mirror images closer than this, in degrees, are taken as one dip.
constexpr double oneDip = 1.0;

// The same line, as a dip from 0 up to 180.
double halfTurn(double dip) {
    const double d = std::fmod(dip, 180.0);
    return d < 0.0 ? d + 180.0 : d;
}

// How far apart two dips are as lines, from 0 to 90 degrees.
double lineAngle(double a, double b) {
    const double d = halfTurn(a - b);
    return d > 90.0 ? 180.0 - d : d;
}

} // namespace

double effectiveInclination(double inc, double str) {
    // As the programs find it: I' = arctan(tan I / cos str), or I itself above 89.5 degrees.
    if (inc > 89.5) return inc;
    return std::atan(std::tan(inc * degree) / std::cos(str * degree)) / degree;
}

std::vector<double> bodyDipCandidates(solutions::Program program, double reportedDip, double effectiveInclination,
                                      solutions::InputKind input, std::optional<double> susc) {
    // The vertical derivative is in phase with the window models; the field and the horizontal
    // derivative are turned 90 degrees from it.
    const double turn = input == solutions::InputKind::dz ? 0.0 : 90.0;
    const double direct = halfTurn(reportedDip - turn);
    if (program == solutions::Program::dyke) return {direct};
    const double mirror = halfTurn(4.0 * effectiveInclination - turn - reportedDip);
    if (lineAngle(direct, mirror) < oneDip) return {direct};
    if (input != solutions::InputKind::field || !susc || !(*susc != 0.0) || !std::isfinite(*susc)) {
        return {direct, mirror};
    }

    // edgefit's susc has the sign of A / sin r, A the factor of (x - x0) in the fitted anomaly; a
    // thin sheet of dip d and positive susceptibility gives A the sign of -cos(2I' - d).
    const double sine = std::sin(reportedDip * degree);
    if (!(std::fabs(sine) > 1e-9)) return {direct, mirror};
    const auto fits = [&](double dip) {
        const double predicted = -std::cos((2.0 * effectiveInclination - dip) * degree) * sine;
        return predicted != 0.0 && (predicted > 0.0) == (*susc > 0.0);
    };
    if (fits(direct) != fits(mirror)) return {fits(direct) ? direct : mirror};
    return {direct, mirror};
}

std::optional<double> bodyDip(solutions::Program program, double reportedDip, double effectiveInclination,
                              solutions::InputKind input, std::optional<double> susc) {
    const std::vector<double> dips = bodyDipCandidates(program, reportedDip, effectiveInclination, input, susc);
    if (dips.size() != 1) return std::nullopt;
    return dips.front();
}

} // namespace interpretation
