#include "interpretation/solution_body.hpp"

#include <cmath>

namespace interpretation {

namespace {

using solutions::InputKind;
using solutions::Program;

// A dip forward's bodies take: strictly between 0 and 180.
double bodyAngle(double dip) {
    double d = std::fmod(dip, 180.0);
    if (d < 0.0) d += 180.0;
    return d < 1.0 ? 1.0 : (d > 179.0 ? 179.0 : d);
}

forward::Body sheet(double x0, double top, double dip, double susceptibility) {
    return forward::Body{forward::SheetShape{x0, top, 1.0, dip, forward::unlimited}, forward::Magnetisation{susceptibility}, 0};
}

} // namespace

std::vector<double> windowModelDips(const SourceEstimate& e, double effectiveInclination, InputKind input) {
    if (!e.dip) return {90.0};
    return bodyDipCandidates(e.program, *e.dip, effectiveInclination, input, e.susc);
}

std::vector<forward::Body> windowModelBodies(const SourceEstimate& e, InputKind input, double dip,
                                             double susceptibility) {
    const double angle = bodyAngle(dip);
    const double top = e.depth;
    // An edge is exact for the total field of a thin sheet and for either derivative of a
    // contact, a dyke for two opposite sheets' field and for either derivative of a thick dyke.
    const bool derivative = input == InputKind::dz || input == InputKind::dx;
    if (e.program == Program::edge) {
        if (derivative) {
            return {forward::Body{forward::ContactShape{e.x0, top, angle, 1}, forward::Magnetisation{susceptibility}, 0}};
        }
        return {sheet(e.x0, top, angle, susceptibility)};
    }
    const double halfwidth = e.halfwidth.value_or(0.0) > 0.0 ? *e.halfwidth : 1.0;
    if (derivative) {
        return {forward::Body{forward::DykeShape{e.x0, top, 2.0 * halfwidth, angle, forward::unlimited},
                              forward::Magnetisation{susceptibility}, 0}};
    }
    return {sheet(e.x0 - halfwidth, top, angle, susceptibility), sheet(e.x0 + halfwidth, top, angle, -susceptibility)};
}

} // namespace interpretation
