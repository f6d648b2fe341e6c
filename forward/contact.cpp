#include <cmath>
#include <numbers>

#include "forward/section_shapes.hpp"

namespace forward::section {

// Corner of a body bounded by a horizontal surface towards +s and a face down at dip d (the
// contact of Blakely 1995, chapter 9, written for a face of any dip): with X = s - s0 and
// h = z0 - z the depth of the corner below the point, r^2 = X^2 + h^2 and theta = atan2(h, X),
//
//     dT = -(P ln(r / L) + Q theta),    P + i Q = sin(d) C e^(-i d) / 2 pi,
//
// the part of the polygon sum that depends on p; the faces without end add a constant only.
// The derivatives: d/ds = -(P X - Q h) / r^2 and d/dz = (P h + Q X) / r^2.
double cornerTerm(const Corner& corner, double p, double q, double reference, Point point, Component component) {
    const double x = point.s - corner.s;
    const double h = corner.z - point.z;
    const double r2 = x * x + h * h;
    switch (component) {
    case Component::field: return -(p * std::log(std::sqrt(r2) / reference) + q * std::atan2(h, x));
    case Component::dx: return -(p * x - q * h) / r2;
    case Component::dz: return (p * h + q * x) / r2;
    }
    return std::nan("");
}

// sin(d) C e^(-i d) / 2 pi: the factor of the corner terms.
void cornerFactors(Coupling c, double dip, double& p, double& q) {
    const double cosDip = std::cos(dip), sinDip = std::sin(dip);
    const double scale = sinDip / (2.0 * std::numbers::pi);
    p = scale * (c.re * cosDip + c.im * sinDip);
    q = scale * (c.im * cosDip - c.re * sinDip);
}

Contact::Contact(Corner corner, double dip, int side, Coupling coupling)
    : corner_(corner), reference_(corner.z), side_(side) {
    cornerFactors(coupling, dip, p_, q_);
}

// The constant is fixed by taking the depth of the corner as the logarithm's unit length, so
// that scaling every length leaves the field unchanged. A body on the side of smaller s is the
// half-space below the corner (whose field is constant) minus the body on the side of larger s.
double Contact::value(Point point, Component component) const {
    if (!(point.z < corner_.z)) return std::nan("");
    return side_ * cornerTerm(corner_, p_, q_, reference_, point, component);
}

} // namespace forward::section
