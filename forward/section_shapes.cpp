/*
 * Converts bodies described along the profile into section shapes, then evaluates them point by
 * point. `prepare` does the unit and obliquity work once, through one `Builder` overload per kind
 * of shape; `value` and `excludes` then only dispatch to the prepared object. Depths pass through
 * unscaled, so horizontal shortening steepens slanted faces.
 */
#include "forward/section_shapes.hpp"

#include <cmath>
#include <numbers>

namespace forward::section {

namespace {

constexpr double radian = std::numbers::pi / 180.0;

// A dip along the profile seen in the section: the horizontal part of its direction shortened.
double sectionDip(double dipDegrees, double obliquity) {
    // Using atan2 keeps dips beyond 90 degrees in the second quadrant. With obliquity 0.5, a dip
    // of 45 becomes atan2(0.707, 0.354), about 63.4 degrees.
    return std::atan2(std::sin(dipDegrees * radian), obliquity * std::cos(dipDegrees * radian));
}

// Exactly 0 for an upright face, which the cosine of pi/2 in floating point is not.
double cotangent(double dipDegrees) {
    if (dipDegrees == 90.0) return 0.0;
    return std::cos(dipDegrees * radian) / std::sin(dipDegrees * radian);
}

struct Builder {
    double obliquity;
    Coupling coupling;

    Prepared operator()(const PolygonShape& polygon) const {
        std::vector<Vertex> vertices = polygon.vertices;
        for (Vertex& v : vertices) v.x *= obliquity;
        return Polygon(vertices, coupling);
    }
    Prepared operator()(const SheetShape& sheet) const {
        // An infinite extent must not reach the arithmetic: times the zero cotangent of an upright
        // sheet it would give NaN. The bottom corner then merely repeats the top, and
        // `Sheet::value` skips it.
        const bool bottomless = std::isinf(sheet.extent);
        const double shift = bottomless ? 0.0 : sheet.extent * cotangent(sheet.dip);
        const double dip = sectionDip(sheet.dip, obliquity);
        const Corner top{obliquity * sheet.x0, sheet.top};
        const Corner bottom{obliquity * (sheet.x0 + shift), bottomless ? sheet.top : sheet.top + sheet.extent};
        // The width is horizontal; the sine of the section dip turns it into thickness across the
        // sheet.
        const double thickness = obliquity * sheet.width * std::sin(dip);
        return Sheet(top, bottom, bottomless, thickness, dip, coupling);
    }
    Prepared operator()(const DykeShape& dyke) const {
        const bool bottomless = std::isinf(dyke.extent);
        const double shift = bottomless ? 0.0 : dyke.extent * cotangent(dyke.dip);
        const double bottom = bottomless ? dyke.top : dyke.top + dyke.extent;
        // `x0` is the middle of the top: x0 = 100 and width 80 give edges at 60 and 140. Both move
        // by the same shift, keeping the faces parallel.
        const double left = dyke.x0 - 0.5 * dyke.width, right = dyke.x0 + 0.5 * dyke.width;
        return Dyke({obliquity * left, dyke.top}, {obliquity * right, dyke.top}, {obliquity * (left + shift), bottom},
                    {obliquity * (right + shift), bottom}, bottomless, sectionDip(dyke.dip, obliquity), coupling);
    }
    Prepared operator()(const ContactShape& contact) const {
        return Contact({obliquity * contact.x0, contact.top}, sectionDip(contact.dip, obliquity), contact.side,
                       coupling);
    }
};

} // namespace

Prepared prepare(const Shape& shape, double obliquity, Coupling coupling) {
    // Each overload returns `Prepared` because std::visit needs one common result type.
    return std::visit(Builder{obliquity, coupling}, shape);
}

double value(const Prepared& prepared, Point point, Component component) {
    return std::visit([&](const auto& shape) { return shape.value(point, component); }, prepared);
}

bool excludes(const Prepared& prepared, Point point) {
    return std::visit([&](const auto& shape) { return shape.excludes(point); }, prepared);
}

} // namespace forward::section
