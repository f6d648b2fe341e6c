#include "forward/orientation.hpp"

#include <cmath>
#include <limits>

#include <gmpxx.h>

namespace forward {

namespace {

constexpr double unitRoundoff = std::numeric_limits<double>::epsilon() / 2.0;
// The rounding of the determinant in doubles stays below this share of |left| + |right|
// (Shewchuk, 1997, Adaptive precision floating-point arithmetic and fast robust geometric
// predicates), as long as no product overflows or underflows.
constexpr double roundingShare = (3.0 + 16.0 * unitRoundoff) * unitRoundoff;
// Below this size of the products, underflow could have lost digits that the bound assumes.
constexpr double smallestTrusted = std::numeric_limits<double>::min() / unitRoundoff / unitRoundoff;

int sign(double value) { return value > 0.0 ? 1 : value < 0.0 ? -1 : 0; }

} // namespace

int orientation(double ax, double az, double bx, double bz, double px, double pz) {
    const double left = (bx - ax) * (pz - az);
    const double right = (bz - az) * (px - ax);
    const double determinant = left - right;
    const double size = std::fabs(left) + std::fabs(right);
    if (std::isfinite(size) && size > smallestTrusted && std::fabs(determinant) > roundingShare * size) {
        return sign(determinant);
    }
    // Nearly or exactly on the line, or beyond the range the bound holds in: in rationals, which
    // hold every double exactly.
    const mpq_class exact = (mpq_class(bx) - mpq_class(ax)) * (mpq_class(pz) - mpq_class(az)) -
                            (mpq_class(bz) - mpq_class(az)) * (mpq_class(px) - mpq_class(ax));
    return sgn(exact);
}

} // namespace forward
