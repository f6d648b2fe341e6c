#include <cmath>
#include <numbers>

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
} // namespace

Polygon::Polygon(const std::vector<Vertex>& vertices, Coupling coupling) : coupling_(coupling) {
    const std::size_t n = vertices.size();
    double twiceArea = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const Vertex& a = vertices[k];
        const Vertex& b = vertices[(k + 1) % n];
        twiceArea += a.x * b.z - b.x * a.z;
    }
    s_.reserve(n);
    z_.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Vertex& v = twiceArea >= 0.0 ? vertices[k] : vertices[n - 1 - k];
        s_.push_back(v.x);
        z_.push_back(v.z);
    }
    for (std::size_t k = 0; k < n; ++k) {
        const double ds = s_[(k + 1) % n] - s_[k];
        const double dz = z_[(k + 1) % n] - z_[k];
        const double length2 = ds * ds + dz * dz;
        edgeRe_.push_back((ds * ds - dz * dz) / length2);
        edgeIm_.push_back(-2.0 * ds * dz / length2);
    }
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
    const double firstLog = 0.5 * std::log(firstRe * firstRe + firstIm * firstIm);
    const double firstArg = std::atan2(firstIm, firstRe);
    double log0 = firstLog, arg0 = firstArg;
    double sumRe = 0.0, sumIm = 0.0, winding = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        double log1 = firstLog, arg1 = firstArg;
        if (k + 1 < n) {
            const double re = point.s - s_[k + 1];
            const double im = point.z - z_[k + 1];
            if (re == 0.0 && im == 0.0) return std::nan("");
            log1 = 0.5 * std::log(re * re + im * im);
            arg1 = std::atan2(im, re);
        }
        double angle = arg0 - arg1;
        if (angle > pi) angle -= twoPi;
        else if (angle <= -pi) angle += twoPi;
        // A point on an edge sees it under a straight angle.
        if (std::fabs(angle) >= pi * (1.0 - 1e-12)) return std::nan("");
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
            const double r2 = re * re + im * im;
            if (r2 == 0.0) return std::nan("");
            invRe = re / r2;
            invIm = -im / r2;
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
            double angle = prevArg - arg;
            if (angle > pi) angle -= twoPi;
            else if (angle <= -pi) angle += twoPi;
            if (std::fabs(angle) >= pi * (1.0 - 1e-12)) return std::nan("");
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
