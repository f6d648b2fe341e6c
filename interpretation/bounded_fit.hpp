#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace interpretation {

// The values a parameter may take.
struct Range {
    double low = 0.0;
    double high = 0.0;
};

// A model's residuals at given parameters; none where the model cannot be computed there.
using Residuals = std::function<std::optional<std::vector<double>>(std::span<const double> parameters)>;

struct BoundedFit {
    std::vector<double> parameters;
    double sumOfSquares = 0.0;
};

// The parameters within `ranges` of the least sum of squared residuals that a trust-region
// Levenberg-Marquardt fit (GSL's, with a finite-difference Jacobian) finds from `start`, each
// parameter mapped smoothly onto its range: the best parameters it met (the start's at worst).
// None where the residuals at the start cannot be computed, or `ranges` and `start` differ in
// length.
std::optional<BoundedFit> fitWithinRanges(const Residuals& residuals, std::span<const Range> ranges,
                                          std::span<const double> start, std::size_t iterations = 60);

} // namespace interpretation
