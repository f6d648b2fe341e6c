#include "solver/lu.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "solver/pause.hpp"

namespace solver {

namespace {

// Stands in for an exactly-zero pivot so that every diagonal element can be divided by.
constexpr double zeroPivotSubstitute = 1.0e-20;

// Element (i, j), counted from 1, of a column-major matrix with leading dimension np.
// The offset is formed in ptrdiff_t: (j - 1) * np may not fit in 32 bits.
inline std::ptrdiff_t offset(std::int32_t i, std::int32_t j, std::int32_t np) {
    return static_cast<std::ptrdiff_t>(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * np;
}

} // namespace

bool lufact(double* a, std::int32_t n, std::int32_t np, std::int32_t* piv, double& parity, OperatorConsole& console) {
    auto at = [a, np](std::int32_t i, std::int32_t j) -> double& { return a[offset(i, j, np)]; };

    parity = 1.0;
    // A call outside the work vector's capacity or with a short column stride cannot be served.
    if (n < 1 || n > maxOrder || np < n) return false;

    // Reciprocal of each row's largest magnitude.
    std::array<double, maxOrder> rowscale;

    for (std::int32_t i = 1; i <= n; ++i) {
        double m = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) {
            const double magnitude = std::fabs(at(i, j));
            if (magnitude > m) m = magnitude;
        }
        if (m == 0.0) {
            // No scale factor exists for this row: leave the matrix as it came.
            operatorPause(console, "singular matrix.");
            return false;
        }
        rowscale[i - 1] = 1.0 / m;
    }

    for (std::int32_t j = 1; j <= n; ++j) {
        for (std::int32_t i = 1; i < j; ++i) {
            double s = at(i, j);
            for (std::int32_t k = 1; k < i; ++k) s = s - at(i, k) * at(k, j);
            at(i, j) = s;
        }

        // Candidates that are all NaN pass no comparison; keeping row j then avoids an exchange.
        std::int32_t p = j;
        double tBest = 0.0;
        for (std::int32_t i = j; i <= n; ++i) {
            double s = at(i, j);
            for (std::int32_t k = 1; k < j; ++k) s = s - at(i, k) * at(k, j);
            at(i, j) = s;
            const double t = rowscale[i - 1] * std::fabs(s);
            if (t >= tBest) {
                p = i;
                tBest = t;
            }
        }

        if (p != j) {
            for (std::int32_t k = 1; k <= n; ++k) std::swap(at(p, k), at(j, k));
            parity = -parity;
            rowscale[p - 1] = rowscale[j - 1];
        }
        piv[j - 1] = p;

        if (j < n) {
            if (at(j, j) == 0.0) at(j, j) = zeroPivotSubstitute;
            const double r = 1.0 / at(j, j);
            for (std::int32_t i = j + 1; i <= n; ++i) at(i, j) = at(i, j) * r;
        }
    }
    if (at(n, n) == 0.0) at(n, n) = zeroPivotSubstitute;
    return true;
}

void lusolve(const double* a, std::int32_t n, std::int32_t np, const std::int32_t* piv, double* b) {
    auto at = [a, np](std::int32_t i, std::int32_t j) { return a[offset(i, j, np)]; };

    // Sums start at the first non-zero entry of the interchanged right-hand side.
    std::int32_t ii = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t l = piv[i - 1];
        double s = b[l - 1];
        b[l - 1] = b[i - 1];
        if (ii != 0) {
            for (std::int32_t j = ii; j < i; ++j) s = s - at(i, j) * b[j - 1];
        } else if (s != 0.0) {
            ii = i;
        }
        b[i - 1] = s;
    }

    for (std::int32_t i = n; i >= 1; --i) {
        double s = b[i - 1];
        for (std::int32_t j = i + 1; j <= n; ++j) s = s - at(i, j) * b[j - 1];
        b[i - 1] = s / at(i, i);
    }
}

} // namespace solver
