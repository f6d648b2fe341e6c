#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace forward {

// Lengths (positions, depths, widths, heights) are in one unit of the caller's choice: the field
// of two-dimensional bodies does not change when every length is scaled by the same factor.
// Positions are measured along the profile; depth is positive downward from the ground.

// A point of a body's cross-section: position along the profile and depth.
struct Vertex {
    double x = 0.0;
    double z = 0.0;
};

// Uniform magnetisation of a body: induced by the Earth's field through the susceptibility, plus
// an optional remanent part. Demagnetisation is neglected.
struct Magnetisation {
    double susceptibility = 0.0;      // SI, dimensionless
    double remanentIntensity = 0.0;   // A/m
    double remanentInclination = 0.0; // degrees, positive downward
    double remanentDeclination = 0.0; // degrees, clockwise from north
};

inline constexpr double unlimited = std::numeric_limits<double>::infinity();

// Dips are angles in degrees, strictly between 0 and 180, measured from the direction of
// increasing position: below 90 a body descends towards larger positions.

// A polygon cross-section of any shape (at least three vertices, in either order, not crossing itself).
struct PolygonShape {
    std::vector<Vertex> vertices;
};

// A sheet much thinner than its depth, treated as a plane of dipoles: position x0 and depth
// `top` of its upper edge, horizontal width, dip, and vertical extent below the top (unlimited
// for no bottom).
struct SheetShape {
    double x0 = 0.0;
    double top = 0.0;
    double width = 0.0;
    double dip = 90.0;
    double extent = unlimited;
};

// A dyke of any thickness: x0 is the centre of its top, which lies at depth `top` and is
// `width` wide horizontally; the two faces are parallel at `dip`; `extent` is the vertical
// extent below the top (unlimited for no bottom).
struct DykeShape {
    double x0 = 0.0;
    double top = 0.0;
    double width = 0.0;
    double dip = 90.0;
    double extent = unlimited;
};

// A contact (step): the corner at position x0 and depth `top`, a face descending from it at
// `dip` without end, and a horizontal top surface from the corner towards larger positions
// (side +1) or smaller positions (side -1), also without end. Its field is defined up to a
// constant; the constant chosen is the one that makes the field scale-free (see contact.cpp).
struct ContactShape {
    double x0 = 0.0;
    double top = 0.0;
    double dip = 90.0;
    int side = 1;
};

using Shape = std::variant<PolygonShape, SheetShape, DykeShape, ContactShape>;

struct Body {
    Shape shape;
    Magnetisation magnetisation;
    std::int32_t line = 0; // line of the model file it came from; 0 when built in code
};

// "polygon", "sheet", "dyke" or "contact".
std::string_view kindName(const Body& body);

// The drawing limits of bodies without end.
struct OutlineLimits {
    double left = 0.0;   // smallest position drawn
    double right = 0.0;  // largest position drawn
    double bottom = 0.0; // largest depth drawn
};

// A body's cross-section as a closed polygon (first vertex not repeated). A body without end is
// cut at the limits: vertices on a cut carry cut = true, so that a picture can leave those
// sides open.
struct OutlineVertex {
    double x = 0.0;
    double z = 0.0;
    bool cut = false;
};
std::vector<OutlineVertex> outline(const Body& body, const OutlineLimits& limits);

} // namespace forward

namespace forward {

// What makes a body unusable (a polygon with fewer than three vertices, crossing itself or of no
// area; a width, depth or extent that is not positive; a dip outside 0..180; a remanent
// inclination beyond -90..90 or declination beyond -360..360; a value that is not finite), as a
// short phrase; empty when the body is sound.
std::string bodyProblem(const Body& body);

} // namespace forward
