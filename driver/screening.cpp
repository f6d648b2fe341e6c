#include "driver/screening.hpp"

#include <algorithm>
#include <cmath>

namespace driver {

std::size_t screenSolutions(double* list, std::size_t count, std::size_t stride, double tol) {
    if (count < 2) return 0;
    std::size_t kept = 0;
    // Appending never overwrites an entry that is still to be read: the kept list only grows
    // behind the entry being compared.
    const auto append = [&](std::size_t entry) {
        if (kept != entry) std::copy_n(list + entry * stride, stride, list + kept * stride);
        ++kept;
    };
    bool pending = true;
    double prevX0 = list[0];
    double prevDepth = list[1];
    for (std::size_t i = 1; i < count; ++i) {
        const double curX0 = list[i * stride];
        const double curDepth = list[i * stride + 1];
        if (std::fabs(curX0 - prevX0) < tol && std::fabs(curDepth - prevDepth) < tol) {
            if (pending) {
                append(i - 1);
                pending = false;
            }
            append(i);
        } else {
            pending = true;
        }
        prevX0 = curX0;
        prevDepth = curDepth;
    }
    return kept;
}

} // namespace driver
