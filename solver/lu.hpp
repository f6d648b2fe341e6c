#pragma once

#include <cstdint>

#include "solver/operator_console.hpp"

namespace solver {

// Largest order lufact accepts (the size of its row-scale work vector).
inline constexpr std::int32_t maxOrder = 100;

// Crout LU factorisation with implicit partial pivoting, in place.
// `a` is column-major with leading dimension `np`: element (i, j), counted from 1, is
// a[(i - 1) + (j - 1) * np]. On return the strict lower triangle holds the multipliers of the
// unit lower factor, the rest the upper factor; piv[j - 1] is the row exchanged with row j at
// step j; parity is +1.0 or -1.0 for an even or odd number of exchanges.
// A row of zeros shows the operator pause "singular matrix." on `console`, forms no factors
// and returns false; otherwise returns true. Requires 1 <= n <= np and n <= maxOrder.
bool lufact(double* a, std::int32_t n, std::int32_t np, std::int32_t* piv, double& parity, OperatorConsole& console);

// Solves with the factors and pivots that lufact left; `b` holds the right-hand side on entry
// and the solution on return.
void lusolve(const double* a, std::int32_t n, std::int32_t np, const std::int32_t* piv, double* b);

} // namespace solver
