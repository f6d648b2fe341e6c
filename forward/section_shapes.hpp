#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "forward/body.hpp"
#include "forward/component.hpp"

// Bodies in the vertical section perpendicular to the strike, ready to be evaluated.
//
// Coordinates: s horizontal along the section axis, z depth positive downward; a point is also
// read as the complex number s + i z. The anomaly of a uniformly magnetised two-dimensional body
// at a point p is
//
//     dT(p) = (1 / 2 pi) Re[ C * Integral over the cross-section of dA / (p - q)^2 ],
//
// the sum of its line dipoles, where C = (Jx + i Jz)(fx + i fz) couples the in-plane
// magnetisation J (as mu0 M, in nT) with the in-plane part f of the unit vector of the Earth's
// field. Each shape below evaluates this integral in closed form.
//
// Contract of a shape: `value(point, component)` returns the field (nT) or its derivative along s
// or z at the point; NaN when the point lies inside or on a polygon, or not above the top of a
// sheet, dyke or contact, which `excludes(point)` tells exactly (and also when the numbers
// overflow, where `excludes` is false).
namespace forward::section {

struct Point {
    double s = 0.0;
    double z = 0.0;
};

struct Coupling {
    double re = 0.0;
    double im = 0.0;
};

// A closed polygon (polygon.cpp).
class Polygon {
public:
    Polygon(const std::vector<Vertex>& vertices, Coupling coupling);
    double value(Point point, Component component) const;
    bool excludes(Point point) const;

private:
    std::vector<double> s_, z_;      // vertices, anticlockwise in the (s, z) plane
    std::vector<double> edgeRe_, edgeIm_; // conj(d)/d of each edge d = q[k+1] - q[k]
    Coupling coupling_;
    double field(Point point) const;
    double derivative(Point point, Component component) const;
    double subtended(std::size_t k, double arg0, double arg1, Point point) const;
};

// The corner terms the sheet, dyke and contact share: a semi-infinite plane face descending at
// dip angle `dip` (radians in the section) from a corner.
struct Corner {
    double s = 0.0;
    double z = 0.0;
};

// A thin sheet (sheet.cpp).
class Sheet {
public:
    Sheet(Corner top, Corner bottom, bool bottomless, double thickness, double dip, Coupling coupling);
    double value(Point point, Component component) const;
    bool excludes(Point point) const { return !(point.z < top_.z); }

private:
    Corner top_, bottom_;
    bool bottomless_;
    double p_ = 0.0, q_ = 0.0; // thickness / 2 pi times the coupling turned by -dip
    double termAt(const Corner& corner, Point point, Component component) const;
};

// A thick dyke (dyke.cpp).
class Dyke {
public:
    Dyke(Corner topLeft, Corner topRight, Corner bottomLeft, Corner bottomRight, bool bottomless, double dip,
         Coupling coupling);
    double value(Point point, Component component) const;
    bool excludes(Point point) const { return !(point.z < topLeft_.z); }

private:
    Corner topLeft_, topRight_, bottomLeft_, bottomRight_;
    bool bottomless_;
    double p_ = 0.0, q_ = 0.0;
};

// A contact (contact.cpp); the field is that of a body on the side of larger s, times `side`.
class Contact {
public:
    Contact(Corner corner, double dip, int side, Coupling coupling);
    double value(Point point, Component component) const;
    bool excludes(Point point) const { return !(point.z < corner_.z); }

private:
    Corner corner_;
    double reference_; // length in the logarithm's argument
    double p_ = 0.0, q_ = 0.0;
    int side_;
};

// The corner term shared by the dyke and the contact (contact.cpp): the field of a body bounded
// by a horizontal surface from the corner towards +s and a face down at `dip`, up to a constant,
// for P = sin(dip) Re(C e^(-i dip)) / 2 pi and Q = sin(dip) Im(C e^(-i dip)) / 2 pi.
double cornerTerm(const Corner& corner, double p, double q, double reference, Point point, Component component);
void cornerFactors(Coupling coupling, double dip, double& p, double& q);

using Prepared = std::variant<Polygon, Sheet, Dyke, Contact>;

// The body's shape in the section, its horizontal lengths multiplied by `obliquity` (the sine
// of the angle between profile and strike).
Prepared prepare(const Shape& shape, double obliquity, Coupling coupling);

double value(const Prepared& prepared, Point point, Component component);

// Whether the point lies inside or on the polygon, or not above the top of the other shapes.
bool excludes(const Prepared& prepared, Point point);

} // namespace forward::section
