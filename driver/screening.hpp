#pragma once

#include <cstddef>

namespace driver {

// Keeps the solutions that agree with the solution before or after them in the list, in both
// position (value 0 of an entry) and depth (value 1), each strictly within `tol`. The list holds
// `count` entries of `stride` doubles; the kept entries are moved to its front, in list order.
// Returns the number kept.
std::size_t screenSolutions(double* list, std::size_t count, std::size_t stride, double tol);

} // namespace driver
