#include "edgefit/edge_model.hpp"

#include <array>
#include <cmath>

#include "solver/lu.hpp"
#include "solver/lu_fixed.hpp"
#include "solver/lu_lanes.hpp"
#include "solver/window_system.hpp"

namespace edgefit {

namespace {

constexpr std::int32_t order = 6; // fixed size of the window system's storage

// Row i of the system of a window centred on its third point, u its centred position:
// t(u^2 - s2 u + s1) = -s3 u^3 + s4 u^2 + s5 u + s6, linear in s1..s6; `row` takes the
// coefficients, `rhs` the right-hand side.
constexpr auto systemRow = [](double u, double ti, double (&row)[order], double& rhs) {
    const double u2 = u * u;
    row[0] = -ti;
    row[1] = ti * u;
    row[2] = -(u2 * u);
    row[3] = u2;
    row[4] = u;
    row[5] = 1.0;
    rhs = u2 * ti;
};

// Windows are centred on their third point.
constexpr std::int32_t centre = 2;

// The estimate from the solution s1..s6. `rho` is sin I / sin I', the same for every window.
void estimate(const double* s, double xref, double rho, driver::ModelBlock& block) {
    const double s1 = s[0], s2 = s[1], s3 = s[2], s4 = s[3], s5 = s[4], s6 = s[5];

    const double pos = s2 / 2.0;
    block.x0 = pos;
    const double z2 = s1 - pos * pos;
    block.depth = z2;
    if (z2 < 0.0 || std::isnan(z2)) return;
    const double z = std::sqrt(z2);
    block.depth = z;

    // Numerator of the model about the edge: p1 (u - a) + p0 over (u - a)^2 + z^2, plus the trend.
    const double q = 3.0 * pos * s3 - s4;
    const double p1 = (z2 - 3.0 * (pos * pos)) * s3 - 2.0 * pos * q + s5;
    const double p0 = pos * p1 - pos * s3 * z2 + pos * pos * pos * s3 + q * z2 + q * (pos * pos) + s6;

    const double w = (p0 / z) / p1;
    const double theta = std::fabs(std::atan(1.0 / w));
    const double delta = 2.0 * block.ince - theta;
    block.dip = delta / block.rad;
    const double amplitude = (p1 / 2.0) / std::sin(theta);
    const double m = (amplitude / std::sin(delta)) / (rho * rho);
    block.susc = m / block.totf;
    block.x0 = xref + pos;

    // A zero divisor or an invalid operation above leaves the window without an estimate.
    if (!driver::allFinite({block.x0, block.depth, block.dip, block.susc})) {
        driver::markWithoutEstimate(block);
        return;
    }
    driver::countWindow(block);
}

} // namespace

double inclinationRatio(const driver::ModelBlock& block) { return std::sin(block.incr) / std::sin(block.ince); }

void edgeWindowSolution(double* x, const double* t, std::int32_t npw, driver::ModelBlock& block,
                        files::Console& console) {
    std::array<double, order * order> a;
    std::array<double, order> s;
    std::array<std::int32_t, order> piv;
    double parity = 0.0;

    const double xref = solver::buildWindowSystem<order>(x, t, npw, centre, order, a.data(), s.data(), systemRow);
    if (!solver::solveWindowSystem<order>(a.data(), npw, order, piv.data(), parity, s.data(), console)) {
        driver::markWithoutEstimate(block);
        return;
    }
    estimate(s.data(), xref, inclinationRatio(block), block);
}

bool edgeWindowsTogether(double* const (&x)[windowsTogether], const double* const (&t)[windowsTogether],
                         driver::ModelBlock* const (&blocks)[windowsTogether], double rho) {
    return solver::solveWindowsInLanes<order>(x, t, centre, systemRow,
                                              [&](std::int32_t w, const double* solution, double xref) {
                                                  estimate(solution, xref, rho, *blocks[w]);
                                              });
}

} // namespace edgefit
