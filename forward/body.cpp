/*
 * Draws a body's cross-section as a closed outline and judges whether its numbers can be used at
 * all. Both jobs go through std::visit to a function object with one overload for each shape, so a
 * shape added to the variant does not compile until both handle it. Sheets and dykes share one
 * routine for the outline and one for the checks. The outline checks nothing itself: it divides by
 * the sine of the dip, so it relies on the range that bodyProblem enforces.
 */
#include "forward/body.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <numbers>
#include <optional>

#include "forward/polygon_crossing.hpp"

namespace forward {

namespace {

constexpr double radian = std::numbers::pi / 180.0;

// Exactly 0 for an upright face, which the cosine of pi/2 in floating point is not.
double cotangent(double dipDegrees) {
    if (dipDegrees == 90.0) return 0.0;
    return std::cos(dipDegrees * radian) / std::sin(dipDegrees * radian);
}

// A parallelogram hanging from a top edge between `left` and `right`, cut at the limits' bottom
// when it has no bottom of its own.
std::vector<OutlineVertex> hanging(double left, double right, double top, double dip, double extent,
                                   const OutlineLimits& limits) {
    // An unlimited extent ends at the drawing limit, but never above the top: with top 5 and limit
    // 3 the bottom is 5 and the outline is flat instead of upside down.
    const bool cut = std::isinf(extent);
    const double bottom = cut ? std::max(limits.bottom, top) : top + extent;
    // With top 2, extent 10 and dip 45 the bottom edge lies at 12, shifted by +10; dip 135 shifts
    // it by -10.
    const double shift = (bottom - top) * cotangent(dip);
    return {{left, top, false}, {right, top, false}, {right + shift, bottom, cut}, {left + shift, bottom, cut}};
}

// Keeps a reference to the limits, so it must not outlive them; outline uses it within one
// expression.
struct Outliner {
    const OutlineLimits& limits;

    // A polygon is bounded already, so the limits play no part and no vertex is cut.
    std::vector<OutlineVertex> operator()(const PolygonShape& polygon) const {
        std::vector<OutlineVertex> out;
        for (const Vertex& v : polygon.vertices) out.push_back({v.x, v.z, false});
        return out;
    }
    std::vector<OutlineVertex> operator()(const SheetShape& sheet) const {
        return hanging(sheet.x0 - 0.5 * sheet.width, sheet.x0 + 0.5 * sheet.width, sheet.top, sheet.dip,
                       sheet.extent, limits);
    }
    std::vector<OutlineVertex> operator()(const DykeShape& dyke) const {
        return hanging(dyke.x0 - 0.5 * dyke.width, dyke.x0 + 0.5 * dyke.width, dyke.top, dyke.dip, dyke.extent,
                       limits);
    }
    std::vector<OutlineVertex> operator()(const ContactShape& contact) const {
        const double bottom = std::max(limits.bottom, contact.top);
        const double faceFoot = contact.x0 + (bottom - contact.top) * cotangent(contact.dip);
        if (contact.side > 0) {
            // The far side must not fall short of the corner or the foot of the face. With x0 0,
            // top 1, dip 45, right 5 and bottom 11 the foot is at 10, so the end moves from 5 to
            // 10.
            const double end = std::max({limits.right, contact.x0, faceFoot});
            return {{contact.x0, contact.top, false}, {end, contact.top, true}, {end, bottom, true},
                    {faceFoot, bottom, true}};
        }
        const double end = std::min({limits.left, contact.x0, faceFoot});
        // Starts at the far end so that the vertices run the same way round as for the other side.
        // The corner alone is a real vertex; the rest lie on cuts.
        return {{end, contact.top, true}, {contact.x0, contact.top, false}, {faceFoot, bottom, true},
                {end, bottom, true}};
    }
};

} // namespace

std::string_view kindName(const Body& body) {
    // The numbers follow the order of the alternatives in Shape; reordering them there would
    // change the names without a compile error.
    switch (body.shape.index()) {
    case 0: return "polygon";
    case 1: return "sheet";
    case 2: return "dyke";
    default: return "contact";
    }
}

std::vector<OutlineVertex> outline(const Body& body, const OutlineLimits& limits) {
    return std::visit(Outliner{limits}, body.shape);
}

} // namespace forward

namespace forward {

namespace {

bool finite(double v) { return std::isfinite(v); }

std::string shortNumber(double value) {
    // The shortest text that reads back as the same double takes at most 24 characters, so the
    // buffer suffices.
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string polygonProblem(const std::vector<Vertex>& vertices) {
    const std::size_t n = vertices.size();
    if (n < 3) return "a polygon needs at least three vertices";
    // Comes first because NaN compares unequal to everything and would slip through the tests for
    // repeats and area.
    for (const Vertex& v : vertices) {
        if (!finite(v.x) || !finite(v.z)) return "a vertex is not a finite number";
    }
    double twiceArea = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const Vertex& a = vertices[k];
        // The remainder joins the last vertex to the first, so a square closed by repeating its
        // first vertex is refused at vertex 5.
        const Vertex& b = vertices[(k + 1) % n];
        if (a.x == b.x && a.z == b.z) return "the polygon repeats vertex " + std::to_string(k + 1);
        twiceArea += a.x * b.z - b.x * a.z;
    }
    // The sum is signed by the direction of travel, so only zero is refused. A symmetric bow tie
    // also sums to zero and is reported here, not as a crossing.
    if (twiceArea == 0.0) return "the polygon has no area";
    std::optional<Crossing> crossing;
    try {
        crossing = findCrossing(vertices);
    } catch (const CheckError& error) {
        // A failed check becomes the returned phrase, so callers handle it like any other problem.
        return error.what();
    }
    if (!crossing) return {};
    if (crossing->first && crossing->second) {
        return "the polygon crosses itself (edges " + std::to_string(*crossing->first + 1) + " and " +
               std::to_string(*crossing->second + 1) + ")";
    }
    return "the polygon crosses itself near position " + shortNumber(crossing->at.x) + ", depth " +
           shortNumber(crossing->at.z);
}

std::string hangingProblem(double x0, double top, double width, double dip, double extent) {
    if (!finite(x0)) return "x0 is not a finite number";
    if (!finite(top) || !(top > 0.0)) return "top must be a depth greater than 0";
    if (!finite(width) || !(width > 0.0)) return "width must be greater than 0";
    if (!finite(dip) || !(dip > 0.0 && dip < 180.0)) return "dip must lie strictly between 0 and 180 degrees";
    // Infinity is allowed here, unlike in the other values, because it means no bottom.
    if (std::isnan(extent) || !(extent > 0.0)) return "extent must be greater than 0, or inf";
    return {};
}

struct Checker {
    std::string operator()(const PolygonShape& polygon) const { return polygonProblem(polygon.vertices); }
    std::string operator()(const SheetShape& s) const { return hangingProblem(s.x0, s.top, s.width, s.dip, s.extent); }
    std::string operator()(const DykeShape& d) const { return hangingProblem(d.x0, d.top, d.width, d.dip, d.extent); }
    std::string operator()(const ContactShape& c) const {
        if (!finite(c.x0)) return "x0 is not a finite number";
        if (!finite(c.top) || !(c.top > 0.0)) return "top must be a depth greater than 0";
        if (!finite(c.dip) || !(c.dip > 0.0 && c.dip < 180.0)) return "dip must lie strictly between 0 and 180 degrees";
        if (c.side != 1 && c.side != -1) return "side must be left or right";
        return {};
    }
};

} // namespace

// ForwardModel puts this phrase after "body N: " in its exception, so it has to read on from
// there.
std::string bodyProblem(const Body& body) {
    const Magnetisation& m = body.magnetisation;
    if (!finite(m.susceptibility) || !finite(m.remanentIntensity) || !finite(m.remanentInclination) ||
        !finite(m.remanentDeclination)) {
        return "the magnetisation is not a finite number";
    }
    if (std::fabs(m.remanentInclination) > 90.0) return "rinc must lie from -90 to 90 degrees";
    if (std::fabs(m.remanentDeclination) > 360.0) return "rdec must lie from -360 to 360 degrees";
    return std::visit(Checker{}, body.shape);
}

} // namespace forward
