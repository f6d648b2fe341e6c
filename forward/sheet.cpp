#include <cmath>
#include <numbers>

#include "forward/section_shapes.hpp"

namespace forward::section {

// A plane of dipoles of thickness t from its top edge down at dip d without end (the thin sheet
// of Blakely 1995, chapter 9; the limit of the thick dyke for a small width): integrating the line
// dipoles down the sheet, Integral t ds / (p - q)^2 = -t e^(-i d) / w, so with X = s - s0 and
// h = z0 - z,
//
//     dT = (q h - p X) / (X^2 + h^2),    p + i q = t C e^(-i d) / 2 pi,
//
// and d/ds = (-p r^2 - 2 X N) / r^4, d/dz = (-q r^2 + 2 h N) / r^4 for the numerator N. A sheet
// with a bottom is that sheet minus the same sheet from its bottom edge.
Sheet::Sheet(Corner top, Corner bottom, bool bottomless, double thickness, double dip, Coupling coupling)
    : top_(top), bottom_(bottom), bottomless_(bottomless) {
    const double cosDip = std::cos(dip), sinDip = std::sin(dip);
    const double scale = thickness / (2.0 * std::numbers::pi);
    p_ = scale * (coupling.re * cosDip + coupling.im * sinDip);
    q_ = scale * (coupling.im * cosDip - coupling.re * sinDip);
}

double Sheet::termAt(const Corner& corner, Point point, Component component) const {
    const double x = point.s - corner.s;
    const double h = corner.z - point.z;
    const double r2 = x * x + h * h;
    const double numerator = q_ * h - p_ * x;
    switch (component) {
    case Component::field: return numerator / r2;
    case Component::dx: return (-p_ * r2 - 2.0 * x * numerator) / (r2 * r2);
    case Component::dz: return (-q_ * r2 + 2.0 * h * numerator) / (r2 * r2);
    }
    return std::nan("");
}

double Sheet::value(Point point, Component component) const {
    if (!(point.z < top_.z)) return std::nan("");
    double value = termAt(top_, point, component);
    if (!bottomless_) value -= termAt(bottom_, point, component);
    return value;
}

} // namespace forward::section
