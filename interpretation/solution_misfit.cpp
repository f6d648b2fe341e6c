/*
 * Scores reported solutions by two least squares fits to the readings around each one.
 * measureMisfits walks the report and the table rows in step and hands each solution's numbers to
 * solutionMisfit, which picks the nearby readings, builds five columns over them and loads these
 * into one ColumnFit. The residual of the first three columns is then compared with that of all
 * five, so the order in which they are added matters.
 */
#include "interpretation/solution_misfit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "interpretation/profile_fit.hpp"

namespace interpretation {

using solutions::Program;

namespace {

// Five coefficients are fitted, so eight readings leave at least three to spare.
constexpr std::size_t fewestReadings = 8;

// The readings [first, last) within reach of x0: a run of the sorted positions, or each one in
// turn where they are not sorted.
std::vector<std::size_t> readingsWithin(std::span<const double> positions, double low, double high) {
    std::vector<std::size_t> out;
    if (std::is_sorted(positions.begin(), positions.end())) {
        const auto first = std::lower_bound(positions.begin(), positions.end(), low);
        // Starting past the last value equal to high keeps both ends inclusive, as in the unsorted
        // scan below.
        const auto last = std::upper_bound(first, positions.end(), high);
        for (auto at = first; at != last; ++at) out.push_back(static_cast<std::size_t>(at - positions.begin()));
        return out;
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] >= low && positions[i] <= high) out.push_back(i);
    }
    return out;
}

} // namespace

std::optional<double> solutionMisfit(Program program, std::span<const double> positions, std::span<const double> values,
                                     double x0, double depth, std::optional<double> halfwidth) {
    // The negated comparison also turns away a depth that is NaN.
    if (!(depth > 0.0) || !std::isfinite(depth) || !std::isfinite(x0)) return std::nullopt;
    // The corners of the source, each with its sign.
    std::vector<std::pair<double, double>> corners;
    if (program == Program::edge) {
        corners = {{x0, 1.0}};
    } else {
        if (!halfwidth || !(*halfwidth > 0.0) || !std::isfinite(*halfwidth)) return std::nullopt;
        corners = {{x0 - *halfwidth, 1.0}, {x0 + *halfwidth, -1.0}};
    }
    const std::size_t points = std::min(positions.size(), values.size());
    const double reach = misfitReachInDepths * depth;
    const std::vector<std::size_t> taken = readingsWithin(positions.first(points), x0 - reach, x0 + reach);
    const std::size_t n = taken.size();
    if (n < fewestReadings) return std::nullopt;

    std::vector<double> target(n), level(n, 1.0), slope(n), curve(n), odd(n, 0.0), even(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = positions[taken[k]];
        target[k] = values[taken[k]];
        // Within reach t runs from -1 to 1, whatever the depth or the units of position.
        const double t = (x - x0) / reach;
        slope[k] = t;
        curve[k] = t * t;
        for (const auto& [corner, sign] : corners) {
            // At depth 2 and u = 2, r2 is 8, so a corner of sign 1 adds 0.25 to both columns.
            const double u = x - corner;
            const double r2 = u * u + depth * depth;
            odd[k] += sign * u / r2;
            even[k] += sign * depth / r2;
        }
    }
    // Summed here because target is moved into the fit next.
    double squares = 0.0;
    for (const double v : target) squares += v * v;
    ColumnFit fit(std::move(target));
    std::array<std::size_t, 5> columns{};
    std::size_t added = 0;
    for (std::vector<double>* column : {&level, &slope, &curve, &odd, &even}) {
        const std::optional<std::size_t> index = fit.add(std::move(*column));
        if (!index) return std::nullopt;
        columns[added++] = *index;
    }
    const std::optional<double> regionalLeaves = fit.residual(std::span<const std::size_t>(columns).first(3));
    const std::optional<double> modelLeaves = fit.residual(columns);
    // What the regional leaves of readings it explains wholly is rounding.
    if (!regionalLeaves || !modelLeaves || !(*regionalLeaves > 1e-12 * squares)) return std::nullopt;
    // Rounding could lift the ratio just above 1, hence the cap. Leaving 4 of the regional's 100
    // gives 0.2.
    return std::sqrt(std::min(1.0, *modelLeaves / *regionalLeaves));
}

void measureMisfits(std::span<solutions::Solution> rows, const solutions::Report& report, const solutions::SurveyDeck& deck) {
    std::size_t row = 0;
    for (const solutions::ReportSpan& span : report.spans) {
        for (const solutions::ReportSolution& s : span.solutions) {
            if (row >= rows.size()) return;
            // The row advances even for a solution without numbers, which keeps later rows paired
            // with their own solutions; its old misfit is cleared.
            solutions::Solution& out = rows[row++];
            out.misfit.reset();
            if (!s.x0.number || !s.depth.number) continue;
            out.misfit = solutionMisfit(report.program, deck.positions, deck.fieldValues, *s.x0.number, *s.depth.number,
                                        s.halfwidth.number);
        }
    }
}

} // namespace interpretation
