#include "dyke/dyke_model.hpp"

#include <array>
#include <cmath>

#include "solver/lu.hpp"
#include "solver/lu_fixed.hpp"
#include "solver/lu_lanes.hpp"
#include "solver/window_system.hpp"

namespace dyke {

namespace {

constexpr std::int32_t order = 10; // fixed size of the window system's storage

// Row i of the weighted system of a window centred on its fifth point, u its centred position:
// t(u^4 + s1 u^3 + s2 u^2 + s3 u + s4) = -(s10 u^5 + s8 u^4 + s9 u^3 + s5 u^2 + s6 u + s7),
// multiplied through by t^2; `row` takes the coefficients, `rhs` the right-hand side.
constexpr auto systemRow = [](double u, double ti, double (&row)[order], double& rhs) {
    const double u2 = u * u;
    const double u3 = u2 * u;
    const double u4 = u3 * u;
    const double u5 = u4 * u;
    const double weight = ti * ti;
    const double coefficients[order]{u3 * ti, u2 * ti, u * ti, ti, u2, u, 1.0, u4, u3, u5};
    for (std::int32_t j = 0; j < order; ++j) row[j] = coefficients[j] * weight;
    rhs = -(u4 * ti) * weight;
};

// Windows are centred on their fifth point.
constexpr std::int32_t centre = 4;

// The estimate from the solution s1..s10. `rho` is sin I / sin I', the same for every window.
void estimate(const double* s, double xref, double rho, driver::ModelBlock& block) {
    const double s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3], s5 = s[4], s6 = s[5], s8 = s[7], s10 = s[9];

    // Quotient of the numerator by the denominator: the regional trend.
    const double q0 = s8 - s1 * s10;
    const double pos = -(s1 / 4.0);
    block.x0 = pos;
    const double e = pos * pos;

    // The denominator's two factors: depth and half-width from its coefficients.
    const double bigP = (6.0 * e - s2) * 2.0;
    const double bigQ = (2.0 * e - s2) * e * 2.0 + (s2 / 2.0) * (s2 / 2.0) - s4;
    const double d = bigP * bigP - 16.0 * bigQ;
    block.depth = d;
    if (d < 0.0 || std::isnan(d)) return;
    const double rootD = std::sqrt(d);
    block.depth = rootD;
    const double z2 = (rootD - bigP) / 8.0;
    block.halfwidth = z2;
    if (z2 < 0.0 || std::isnan(z2)) return;
    const double z = std::sqrt(z2);
    block.depth = z;
    const double b2 = (z2 - s2 / 2.0) + 3.0 * e;
    block.halfwidth = b2;
    if (!(b2 > 0.0)) return;
    const double b = std::sqrt(b2);
    block.halfwidth = b;

    // Remainder of the division: the two amplitude terms.
    const double r2 = (s5 - s2 * q0) - s3 * s10;
    const double r1 = (s6 - s3 * q0) - s4 * s10;
    const double g = r2 / b;
    const double h = (2.0 * b * pos * g + r1) / (2.0 * b * z);
    const double theta = std::atan2(g, h);
    block.phase = theta;
    const double delta = 2.0 * block.ince - theta;
    block.dip = delta;
    block.susc = g / ((((std::sin(theta) * std::sin(delta)) * block.totf) * rho) * rho * 4.0);
    block.dip = delta / block.rad;
    if (block.dip < 0.0 || block.dip > 180.0 || std::isnan(block.dip)) return;
    block.x0 = xref + pos;
    block.phase = theta / block.rad;

    // A zero divisor or an invalid operation above leaves the window without an estimate.
    if (!driver::allFinite({block.x0, block.depth, block.halfwidth, block.dip, block.susc, block.phase})) {
        driver::markWithoutEstimate(block);
        return;
    }
    driver::countWindow(block);
}

} // namespace

double inclinationRatio(const driver::ModelBlock& block) { return std::sin(block.incr) / std::sin(block.ince); }

void dykeWindowSolution(double* x, const double* t, std::int32_t npw, driver::ModelBlock& block,
                        files::Console& console) {
    std::array<double, order * order> a;
    std::array<double, order> s;
    std::array<std::int32_t, order> piv;
    double parity = 0.0;
    const std::int32_t leading = npw;

    const double xref = solver::buildWindowSystem<order>(x, t, npw, centre, leading, a.data(), s.data(), systemRow);
    // A zero field value makes a row of zeros: the operator has been told, the window has no estimate.
    if (!solver::solveWindowSystem<order>(a.data(), npw, leading, piv.data(), parity, s.data(), console)) {
        driver::markWithoutEstimate(block);
        return;
    }
    estimate(s.data(), xref, inclinationRatio(block), block);
}

bool dykeWindowsTogether(double* const (&x)[windowsTogether], const double* const (&t)[windowsTogether],
                         driver::ModelBlock* const (&blocks)[windowsTogether], double rho) {
    return solver::solveWindowsInLanes<order>(x, t, centre, systemRow,
                                              [&](std::int32_t w, const double* solution, double xref) {
                                                  estimate(solution, xref, rho, *blocks[w]);
                                              });
}

} // namespace dyke
