#include <cmath>

#include "forward/section_shapes.hpp"

namespace forward::section {

// A dyke without bottom is the contact at its left top corner minus the contact at its right
// one (Blakely 1995, chapter 9: the thick dyke); the unit length of the logarithms cancels:
//
//     dT = -(P ln(r1 / r2) + Q (theta1 - theta2)).
//
// A dyke with a bottom is that dyke minus the same dyke hanging from its bottom corners.
Dyke::Dyke(Corner topLeft, Corner topRight, Corner bottomLeft, Corner bottomRight, bool bottomless, double dip,
           Coupling coupling)
    : topLeft_(topLeft), topRight_(topRight), bottomLeft_(bottomLeft), bottomRight_(bottomRight),
      bottomless_(bottomless) {
    cornerFactors(coupling, dip, p_, q_);
}

double Dyke::value(Point point, Component component) const {
    if (!(point.z < topLeft_.z)) return std::nan("");
    double value = cornerTerm(topLeft_, p_, q_, 1.0, point, component) -
                   cornerTerm(topRight_, p_, q_, 1.0, point, component);
    if (!bottomless_) {
        value -= cornerTerm(bottomLeft_, p_, q_, 1.0, point, component) -
                 cornerTerm(bottomRight_, p_, q_, 1.0, point, component);
    }
    return value;
}

} // namespace forward::section
