#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "forward/orientation.hpp"
#include "forward/section_shapes.hpp"

namespace forward::section {

// The polygon's integral by Green's theorem along its edges (Talwani and Heirtzler 1964, in the
// complex form of Won and Bevis 1987; Blakely 1995, chapter 9): for an anticlockwise polygon with
// vertices q[k], w[k] = p - q[k] and the edge factor c[k] = conj(d[k]) / d[k], d[k] = q[k+1] - q[k],
//
//     Integral dA / (p - q)^2 = (i / 2) Sum_k c[k] ln(w[k] / w[k+1]),
//
// so dT = -Im[C S] / 4 pi with S = Sum_k c[k] (ln w[k] - ln w[k+1]), the difference of the
// arguments taken as the angle the edge subtends at p (within -pi..pi). The derivative in p is
// analytic: d/ds gives -Im[C S'] / 4 pi and d/dz (= i d/dp) gives -Re[C S'] / 4 pi, with
// S' = Sum_k c[k] (1/w[k] - 1/w[k+1]).

namespace {
constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double halfPi = 0.5 * std::numbers::pi;

// Where |w|^2 stays a normal double, its logarithm directly; beyond, with w scaled to its larger
// part, as |w| itself may exceed the largest double.
bool squareIsSafe(double squared) { return squared >= std::numeric_limits<double>::min() && squared < std::numeric_limits<double>::infinity(); }

double logModulus(double re, double im) {
    const double squared = re * re + im * im;
    if (squareIsSafe(squared)) return 0.5 * std::log(squared);
    const double larger = std::max(std::fabs(re), std::fabs(im));
    const double r = re / larger, i = im / larger;
    return std::log(larger) + 0.5 * std::log(r * r + i * i);
}

// 1 / w, for w other than 0.
void reciprocal(double re, double im, double& invRe, double& invIm) {
    const double squared = re * re + im * im;
    if (squareIsSafe(squared)) {
        invRe = re / squared;
        invIm = -im / squared;
        return;
    }
    const double larger = std::max(std::fabs(re), std::fabs(im));
    const double r = re / larger, i = im / larger;
    const double scaled = r * r + i * i;
    invRe = r / scaled / larger;
    invIm = -i / scaled / larger;
}
} // namespace

// The angle edge k subtends at the point, arg w[k] - arg w[k+1] within -pi..pi, with its sign
// taken from the exact side of the edge where rounding could turn it: a point near a long edge
// sees it under almost a straight angle. NaN when the point lies on the edge.
double Polygon::subtended(std::size_t k, double arg0, double arg1, Point point) const {
    double angle = arg0 - arg1;
    if (angle > pi) angle -= twoPi;
    else if (angle <= -pi) angle += twoPi;
    // Up to a right angle rounding cannot turn the sign; beyond, the point lies within the circle
    // that has the edge as diameter, and may be as close to the edge as a double allows.
    if (std::fabs(angle) <= halfPi) return angle;
    const std::size_t next = k + 1 == s_.size() ? 0 : k + 1;
    const int side = orientation(s_[k], z_[k], s_[next], z_[next], point.s, point.z);
    if (side == 0) return std::nan("");
    return side > 0 ? -std::fabs(angle) : std::fabs(angle);
}

Polygon::Polygon(const std::vector<Vertex>& vertices, Coupling coupling) : coupling_(coupling) {
    const std::size_t n = vertices.size();
    // The turn at the lowest of the leftmost vertices, a convex corner of a simple polygon, gives
    // its sense of rotation exactly, where the area could overflow or lose its sign to rounding.
    std::size_t lowest = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (vertices[k].x < vertices[lowest].x || (vertices[k].x == vertices[lowest].x && vertices[k].z < vertices[lowest].z)) {
            lowest = k;
        }
    }
    const Vertex& before = vertices[(lowest + n - 1) % n];
    const Vertex& corner = vertices[lowest];
    const Vertex& after = vertices[(lowest + 1) % n];
    const bool anticlockwise = orientation(before.x, before.z, corner.x, corner.z, after.x, after.z) >= 0;
    s_.reserve(n);
    z_.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Vertex& v = anticlockwise ? vertices[k] : vertices[n - 1 - k];
        s_.push_back(v.x);
        z_.push_back(v.z);
    }
    for (std::size_t k = 0; k < n; ++k) {
        // Only the edge's direction counts: halved where the difference overflows, and scaled to
        // its larger part so that neither square overflows nor underflows.
        double ds = s_[(k + 1) % n] - s_[k];
        double dz = z_[(k + 1) % n] - z_[k];
        if (std::isinf(ds) || std::isinf(dz)) {
            ds = 0.5 * s_[(k + 1) % n] - 0.5 * s_[k];
            dz = 0.5 * z_[(k + 1) % n] - 0.5 * z_[k];
        }
        const double larger = std::max(std::fabs(ds), std::fabs(dz));
        ds /= larger;
        dz /= larger;
        const double length2 = ds * ds + dz * dz;
        edgeRe_.push_back((ds * ds - dz * dz) / length2);
        edgeIm_.push_back(-2.0 * ds * dz / length2);
    }
}

// The winding number of the boundary about the point, with the exact side of each edge: the
// point is inside when it is not 0 (Sunday, 2001, the winding number of a point in a polygon).
bool Polygon::excludes(Point point) const {
    const std::size_t n = s_.size();
    int winding = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t next = k + 1 == n ? 0 : k + 1;
        const int side = orientation(s_[k], z_[k], s_[next], z_[next], point.s, point.z);
        if (side == 0 && std::min(s_[k], s_[next]) <= point.s && point.s <= std::max(s_[k], s_[next]) &&
            std::min(z_[k], z_[next]) <= point.z && point.z <= std::max(z_[k], z_[next])) {
            return true; // on the edge
        }
        if (z_[k] <= point.z) {
            if (z_[next] > point.z && side > 0) ++winding;
        } else if (z_[next] <= point.z && side < 0) {
            --winding;
        }
    }
    return winding != 0;
}

double Polygon::value(Point point, Component component) const {
    return component == Component::field ? field(point) : derivative(point, component);
}

double Polygon::field(Point point) const {
    const std::size_t n = s_.size();
    // w = p - q for the first vertex, carried round so that each vertex is visited once.
    const double firstRe = point.s - s_[0];
    const double firstIm = point.z - z_[0];
    if (firstRe == 0.0 && firstIm == 0.0) return std::nan("");
    const double firstLog = logModulus(firstRe, firstIm);
    const double firstArg = std::atan2(firstIm, firstRe);
    double log0 = firstLog, arg0 = firstArg;
    double sumRe = 0.0, sumIm = 0.0, winding = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        double log1 = firstLog, arg1 = firstArg;
        if (k + 1 < n) {
            const double re = point.s - s_[k + 1];
            const double im = point.z - z_[k + 1];
            if (re == 0.0 && im == 0.0) return std::nan("");
            log1 = logModulus(re, im);
            arg1 = std::atan2(im, re);
        }
        const double angle = subtended(k, arg0, arg1, point);
        if (std::isnan(angle)) return angle;
        const double dl = log0 - log1;
        sumRe += edgeRe_[k] * dl - edgeIm_[k] * angle;
        sumIm += edgeRe_[k] * angle + edgeIm_[k] * dl;
        winding += angle;
        log0 = log1;
        arg0 = arg1;
    }
    // Inside, the edges' angles add up to a full turn.
    if (std::fabs(winding) > pi) return std::nan("");
    return -(coupling_.re * sumIm + coupling_.im * sumRe) / (4.0 * pi);
}

double Polygon::derivative(Point point, Component component) const {
    const std::size_t n = s_.size();
    double sumRe = 0.0, sumIm = 0.0, winding = 0.0;
    double prevRe = 0.0, prevIm = 0.0, prevArg = 0.0; // 1/w and arg w of vertex k
    double firstInvRe = 0.0, firstInvIm = 0.0, firstArg = 0.0;
    for (std::size_t k = 0; k <= n; ++k) {
        double invRe, invIm, arg;
        if (k < n) {
            const double re = point.s - s_[k];
            const double im = point.z - z_[k];
            if (re == 0.0 && im == 0.0) return std::nan("");
            reciprocal(re, im, invRe, invIm);
            arg = std::atan2(im, re);
            if (k == 0) {
                firstInvRe = invRe;
                firstInvIm = invIm;
                firstArg = arg;
            }
        } else {
            invRe = firstInvRe;
            invIm = firstInvIm;
            arg = firstArg;
        }
        if (k > 0) {
            const double angle = subtended(k - 1, prevArg, arg, point);
            if (std::isnan(angle)) return angle;
            winding += angle;
            const double dRe = prevRe - invRe;
            const double dIm = prevIm - invIm;
            sumRe += edgeRe_[k - 1] * dRe - edgeIm_[k - 1] * dIm;
            sumIm += edgeRe_[k - 1] * dIm + edgeIm_[k - 1] * dRe;
        }
        prevRe = invRe;
        prevIm = invIm;
        prevArg = arg;
    }
    if (std::fabs(winding) > pi) return std::nan("");
    const double productRe = coupling_.re * sumRe - coupling_.im * sumIm;
    const double productIm = coupling_.re * sumIm + coupling_.im * sumRe;
    return component == Component::dx ? -productIm / (4.0 * pi) : -productRe / (4.0 * pi);
}

} // namespace forward::section
