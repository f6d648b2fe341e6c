#include "interpretation/body_dip.hpp"

#include <cmath>

namespace interpretation {

namespace {

bool withinHalfTurn(double dip) { return dip > 0.0 && dip < 180.0; }

// The same line, as a dip between 0 and 180.
double halfTurn(double dip) {
    const double d = std::fmod(dip, 180.0);
    return d < 0.0 ? d + 180.0 : d;
}

} // namespace

double effectiveInclination(double inc, double str) {
    // As the programs find it: I' = arctan(tan I / cos str), or I itself above 89.5 degrees.
    constexpr double degree = 3.14159265358979323846 / 180.0;
    if (inc > 89.5) return inc;
    return std::atan(std::tan(inc * degree) / std::cos(str * degree)) / degree;
}

double bodyDip(solutions::Program program, double reportedDip, double effectiveInclination, solutions::InputKind input,
               std::optional<double> susc) {
    const bool derivativeOfBody = input == solutions::InputKind::dz;
    if (program == solutions::Program::dyke) return derivativeOfBody ? reportedDip : reportedDip - 90.0;
    if (derivativeOfBody) return reportedDip;

    // On the field, a reported dip r stands for the sheet dip r - 90 (the phase was positive) or
    // 4I' - 90 - r (it was negative). The sign the programs give susc is that of the phase, turned
    // over when the dip had to be brought back between 0 and 180 and when sin r is negative; for a
    // body magnetised along the field it tells the two apart, unless both predict the same sign.
    const double positive = reportedDip - 90.0;
    const double negative = 4.0 * effectiveInclination - 90.0 - reportedDip;
    const double sine = std::sin(reportedDip * (3.14159265358979323846 / 180.0));
    if (susc && *susc != 0.0 && std::isfinite(*susc) && std::fabs(sine) > 1e-9) {
        const bool observedPositive = (*susc > 0.0) == (sine > 0.0);
        const bool positiveWould = withinHalfTurn(positive);   // the sign that branch gives
        const bool negativeWould = !withinHalfTurn(negative);
        if (positiveWould == observedPositive && negativeWould != observedPositive) return halfTurn(positive);
        if (negativeWould == observedPositive && positiveWould != observedPositive) return halfTurn(negative);
    }
    return negative;
}

} // namespace interpretation
