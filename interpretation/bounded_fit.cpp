#include "interpretation/bounded_fit.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

namespace interpretation {

namespace {

// A parameter of its range as a free angle u: low + (high - low) (1 + sin u) / 2.
double onRange(const Range& range, double u) { return range.low + (range.high - range.low) * 0.5 * (1.0 + std::sin(u)); }

double angleOf(const Range& range, double value) {
    const double span = range.high - range.low;
    if (!(span > 0.0)) return 0.0;
    // Strictly inside, where the mapping still moves the parameter.
    return std::asin(std::clamp(2.0 * (value - range.low) / span - 1.0, -0.999, 0.999));
}

struct Problem {
    const Residuals* residuals = nullptr;
    std::span<const Range> ranges;
    double scale = 1.0; // residuals are fitted divided by the start's norm: GSL's tests of convergence take them near 1
    std::vector<double> parameters;
    std::optional<BoundedFit> best;

    const std::vector<double>& at(const gsl_vector* u) {
        for (std::size_t j = 0; j < ranges.size(); ++j) parameters[j] = onRange(ranges[j], gsl_vector_get(u, j));
        return parameters;
    }
};

int residualsAt(const gsl_vector* u, void* data, gsl_vector* f) {
    Problem& problem = *static_cast<Problem*>(data);
    const std::optional<std::vector<double>> r = (*problem.residuals)(problem.at(u));
    if (!r || r->size() != f->size) return GSL_EDOM;
    // Locals, so that the writes to f cannot be taken to change what the loop reads.
    double sum = 0.0;
    double* const out = f->data;
    const std::size_t stride = f->stride;
    const double scale = problem.scale;
    const double* const values = r->data();
    const std::size_t n = r->size();
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        if (!std::isfinite(v)) return GSL_EDOM;
        out[i * stride] = v * scale;
        sum += v * v;
    }
    if (!problem.best || sum < problem.best->sumOfSquares) problem.best = BoundedFit{problem.parameters, sum};
    return GSL_SUCCESS;
}

} // namespace

std::optional<BoundedFit> fitWithinRanges(const Residuals& residuals, std::span<const Range> ranges,
                                          std::span<const double> start, std::size_t iterations) {
    // GSL's default handler aborts; its errors are its functions' statuses here.
    static std::once_flag quiet;
    std::call_once(quiet, [] { gsl_set_error_handler_off(); });

    if (ranges.size() != start.size()) return std::nullopt;
    const std::optional<std::vector<double>> first = residuals(start);
    if (!first) return std::nullopt;
    double norm = 0.0;
    for (const double v : *first) norm += v * v;
    if (!std::isfinite(norm)) return std::nullopt;
    BoundedFit atStart{std::vector<double>(start.begin(), start.end()), norm};
    const std::size_t n = first->size();
    const std::size_t p = ranges.size();
    if (p == 0 || n < p || !(norm > 0.0)) return atStart;

    Problem problem;
    problem.residuals = &residuals;
    problem.ranges = ranges;
    problem.scale = 1.0 / std::sqrt(norm);
    problem.parameters.resize(p);
    problem.best = atStart;

    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = residualsAt;
    fdf.df = nullptr; // finite differences
    fdf.fvv = nullptr;
    fdf.n = n;
    fdf.p = p;
    fdf.params = &problem;
    gsl_multifit_nlinear_parameters settings = gsl_multifit_nlinear_default_parameters();
    gsl_multifit_nlinear_workspace* work = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &settings, n, p);
    if (work == nullptr) return atStart;
    gsl_vector* u = gsl_vector_alloc(p);
    if (u == nullptr) {
        gsl_multifit_nlinear_free(work);
        return atStart;
    }
    for (std::size_t j = 0; j < p; ++j) gsl_vector_set(u, j, angleOf(ranges[j], start[j]));
    if (gsl_multifit_nlinear_init(u, &fdf, work) == GSL_SUCCESS) {
        int info = 0;
        // Steps of the angles below 1e-7 end the fit; the tests of the gradient and of the
        // residuals' change are left out, so that an exact fit goes on down to rounding.
        gsl_multifit_nlinear_driver(iterations, 1e-7, 0.0, 0.0, nullptr, nullptr, &info, work);
    }
    gsl_vector_free(u);
    gsl_multifit_nlinear_free(work);
    return problem.best;
}

} // namespace interpretation
