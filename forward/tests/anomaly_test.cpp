#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "forward/anomaly.hpp"

namespace {

using forward::Body;
using forward::Component;
using forward::EarthField;
using forward::ForwardModel;
using forward::Magnetisation;
using forward::ProfileGeometry;
using forward::Station;
using forward::Vertex;

constexpr double pi = std::numbers::pi;
constexpr double radian = pi / 180.0;

// Both ends are included: the 1e-9 of slack keeps the last station when repeated addition of the
// step drifts slightly past the end. From -300 to 600 in steps of 45 this gives 21 stations. The
// step must be positive, or the loop does not end.
std::vector<Station> profile(double from, double to, double step, double height = 0.0) {
    std::vector<Station> stations;
    for (double x = from; x <= to + 1e-9; x += step) stations.push_back({x, 0.0, height});
    return stations;
}

double largestMagnitude(const std::vector<double>& values) {
    double largest = 0.0;
    for (double v : values) largest = std::max(largest, std::fabs(v));
    return largest;
}

// Largest difference of two profiles relative to the largest value of the first.
double relativeDifference(const std::vector<double>& expected, const std::vector<double>& actual) {
    double worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::fabs(expected[i] - actual[i]));
    // One scale serves the whole profile, because a ratio taken station by station would blow up
    // where the anomaly crosses zero. The expected profile therefore needs at least one value
    // other than zero.
    return worst / largestMagnitude(expected);
}

// Builds a new model for each call, so two calls can differ in bodies, units or magnetisation
// without affecting each other.
std::vector<double> response(const std::vector<Body>& bodies, const EarthField& field, const std::vector<Station>& at,
                             Component component, ProfileGeometry geometry = {}) {
    const ForwardModel model(bodies, field, geometry);
    return model.along(at, component);
}

// Gauss-Legendre nodes and weights on [-1, 1].
struct Rule {
    std::vector<double> nodes, weights;
};
// Finds each root of the Legendre polynomial of degree n by Newton's method and derives its weight
// from the slope there. The nodes come out in descending order, which does not matter to a sum as
// long as nodes and weights keep the same index.
Rule gaussLegendre(int n) {
    Rule rule;
    for (int i = 1; i <= n; ++i) {
        // A starting guess close enough for Newton's method to settle on the i-th root rather than
        // a neighbour. For n = 20 and i = 1 it is about 0.9934, against a root near 0.9931.
        double x = std::cos(pi * (i - 0.25) / (n + 0.5));
        double derivative = 0.0;
        for (int iteration = 0; iteration < 100; ++iteration) {
            // Three-term recurrence: after the loop p1 holds the polynomial of degree n at x and
            // p0 the one of degree n - 1, and the derivative below needs both. For n = 2 it yields
            // (3 x^2 - 1) / 2.
            double p0 = 1.0, p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            // The division holds because the roots lie strictly between -1 and 1, so x * x - 1
            // does not vanish near them.
            derivative = n * (x * p1 - p0) / (x * x - 1.0);
            const double step = p1 / derivative;
            x -= step;
            // Rounding can keep the step just above this limit, so the iteration count is capped
            // as well.
            if (std::fabs(step) < 1e-16) break;
        }
        rule.nodes.push_back(x);
        // The weights add up to 2, the length of the interval. For n = 1 the node is 0, the slope
        // 1 and the single weight 2.
        rule.weights.push_back(2.0 / ((1.0 - x * x) * derivative * derivative));
    }
    return rule;
}

// The integral of f(x, z) over a polygon: horizontal slabs between the vertices' depths, each
// cut into pieces, with Gauss-Legendre points across and along every chord.
double integrateOverPolygon(const std::vector<Vertex>& polygon, const std::function<double(double, double)>& f) {
    // Twenty points integrate a polynomial up to degree 39 exactly. The dipole kernel is not a
    // polynomial, so slabs and chords are also cut into pieces, which keeps it smooth over each
    // piece.
    const Rule rule = gaussLegendre(20);
    const int pieces = 8;
    std::vector<double> depths;
    for (const Vertex& v : polygon) depths.push_back(v.z);
    std::sort(depths.begin(), depths.end());
    // With repeated depths removed, every slab has a height and no vertex lies inside one, so the
    // chord ends vary linearly with depth within it. The L-shaped body has depths 60, 90 and 210
    // and hence two slabs.
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    double total = 0.0;
    for (std::size_t slab = 0; slab + 1 < depths.size(); ++slab) {
        for (int piece = 0; piece < pieces; ++piece) {
            const double za = depths[slab] + (depths[slab + 1] - depths[slab]) * piece / pieces;
            const double zb = depths[slab] + (depths[slab + 1] - depths[slab]) * (piece + 1) / pieces;
            for (std::size_t iz = 0; iz < rule.nodes.size(); ++iz) {
                // Maps a node from [-1, 1] to the piece. Nodes lie strictly inside the interval,
                // so a row stays clear of the depths of the vertices.
                const double z = 0.5 * (za + zb) + 0.5 * (zb - za) * rule.nodes[iz];
                std::vector<double> crossings;
                for (std::size_t k = 0; k < polygon.size(); ++k) {
                    const Vertex& a = polygon[k];
                    const Vertex& b = polygon[(k + 1) % polygon.size()];
                    // The two comparisons differ only for an edge that passes through this depth,
                    // so horizontal edges drop out and b.z - a.z is not zero. The edge from (200,
                    // 45) to (150, 80) is crossed at depth 59 at x = 200 - 14 * 50 / 35 = 180.
                    if ((a.z < z) != (b.z < z)) crossings.push_back(a.x + (z - a.z) * (b.x - a.x) / (b.z - a.z));
                }
                std::sort(crossings.begin(), crossings.end());
                double row = 0.0;
                // Once sorted, crossings pair up as entry and exit, so a row that cuts a concave
                // body into several chords is still summed correctly.
                for (std::size_t c = 0; c + 1 < crossings.size(); c += 2) {
                    for (int part = 0; part < pieces; ++part) {
                        const double xa = crossings[c] + (crossings[c + 1] - crossings[c]) * part / pieces;
                        const double xb = crossings[c] + (crossings[c + 1] - crossings[c]) * (part + 1) / pieces;
                        for (std::size_t ix = 0; ix < rule.nodes.size(); ++ix) {
                            const double x = 0.5 * (xa + xb) + 0.5 * (xb - xa) * rule.nodes[ix];
                            row += 0.5 * (xb - xa) * rule.weights[ix] * f(x, z);
                        }
                    }
                }
                // Half the height of the piece is the scale factor of the mapping from [-1, 1], as
                // half the width is in the row sum.
                total += 0.5 * (zb - za) * rule.weights[iz] * row;
            }
        }
    }
    return total;
}

// Unit vector of the given inclination and declination in the vertical plane of a profile
// heading north: (horizontal, down).
std::pair<double, double> planeVector(double inc, double dec) {
    // The part across the profile, cos(inc) sin(dec), is left out, since magnetisation along the
    // strike of a two-dimensional body adds no field. The pair can therefore be shorter than 1:
    // inclination -20 and declination 35 give about (0.770, -0.342).
    return {std::cos(inc * radian) * std::cos(dec * radian), std::sin(inc * radian)};
}

TEST(PolygonAnomaly, EqualsTheSumOfItsLineDipoles) {
    const EarthField field{48000.0, 57.0, 0.0};
    const Magnetisation magnetisation{0.03, 2.5, -20.0, 35.0};
    const std::vector<std::vector<Vertex>> polygons = {
        // An L-shaped (concave) body, given clockwise as drawn with depth downward.
        {{-40, 60}, {70, 60}, {70, 90}, {10, 90}, {10, 210}, {-40, 210}},
        // A skewed pentagon leaning to one side, given in the other order.
        {{200, 45}, {150, 80}, {175, 260}, {260, 300}, {290, 120}},
    };
    const auto [fx, fz] = planeVector(field.inclination, field.declination);
    const auto [rx, rz] = planeVector(magnetisation.remanentInclination, magnetisation.remanentDeclination);
    // Both parts are brought to nT before they are added as vectors: here 0.03 * 48000 = 1440
    // along the field, and 2.5 * 400 pi, about 3142, along the remanent direction.
    const double induced = magnetisation.susceptibility * field.intensity;
    const double remanent = magnetisation.remanentIntensity * 400.0 * pi; // mu0 M in nT
    const double jx = induced * fx + remanent * rx, jz = induced * fz + remanent * rz;

    for (const std::vector<Vertex>& polygon : polygons) {
        // At height 5 the sensors are at depth -5, well clear of the shallowest vertex at 45, so
        // the integrand has no singularity near the body.
        const std::vector<Station> stations = profile(-300.0, 600.0, 45.0, 5.0);
        const std::vector<double> computed =
            response({Body{forward::PolygonShape{polygon}, magnetisation}}, field, stations, Component::field);
        std::vector<double> summed;
        for (const Station& station : stations) {
            // Line dipole: B = mu0 / (2 pi R^2) (2 (m.R^) R^ - m), projected on the field direction.
            summed.push_back(integrateOverPolygon(polygon, [&](double x, double z) {
                const double rX = station.along - x, rZ = -station.height - z;
                const double r2 = rX * rX + rZ * rZ;
                const double jr = jx * rX + jz * rZ, fr = fx * rX + fz * rZ;
                // The unit vector R^ is written as R / |R|, which leaves R^4 in the denominator
                // and needs no square root. mu0 is already contained in jx and jz.
                return (2.0 * jr * fr - (jx * fx + jz * fz) * r2) / (2.0 * pi * r2 * r2);
            }));
        }
        EXPECT_LT(relativeDifference(summed, computed), 1e-6);
    }
}

TEST(PolygonAnomaly, DerivativesFollowTheField) {
    const EarthField field{52000.0, 35.0, 12.0};
    const std::vector<Body> bodies = {
        Body{forward::PolygonShape{{{-40, 60}, {70, 60}, {70, 90}, {10, 90}, {10, 210}, {-40, 210}}},
             Magnetisation{0.02, 1.0, 60.0, -100.0}}};
    const ForwardModel model(bodies, field, {});
    // A central difference has an error that falls with the square of the step, but too small a
    // step would lose digits when two nearly equal fields are subtracted.
    const double step = 1e-3;
    for (double x = -250.0; x <= 350.0; x += 50.0) {
        const Station at{x, 0.0, 10.0};
        const double dx = (model.at({x + step, 0.0, 10.0}, Component::field) - model.at({x - step, 0.0, 10.0}, Component::field)) / (2 * step);
        // Depth grows downward, so a deeper point is a lower sensor.
        const double dz = (model.at({x, 0.0, 10.0 - step}, Component::field) - model.at({x, 0.0, 10.0 + step}, Component::field)) / (2 * step);
        // The absolute 1e-9 takes over where the derivative passes close to zero and a purely
        // relative tolerance would shrink to nothing.
        EXPECT_NEAR(model.at(at, Component::dx), dx, 1e-6 * std::fabs(dx) + 1e-9) << x;
        EXPECT_NEAR(model.at(at, Component::dz), dz, 1e-6 * std::fabs(dz) + 1e-9) << x;
    }
}

// The closed forms against polygons of the same body. A body without end is drawn as a polygon
// cut 1e13 away: the error of the cut falls as the body's width over its distance. A contact's
// field is defined up to a constant, so it is compared as the change from the first station.
TEST(ClosedForms, AgreeWithThePolygonOfTheSameBody) {
    // Pairs a closed-form shape with the same body drawn as a polygon; both are given the same
    // magnetisation, field and stations, so only the geometry code differs.
    struct Case {
        const char* name;
        forward::Shape shape;
        std::vector<Vertex> polygon;
        double polygonScale; // polygon field per closed-form field
        bool relativeToFirst;
    };
    // For the dyke 80 wide, width over distance is 8e-12, well below the tolerance of 1e-9.
    const double far = 1e13;
    // The sheet's formula is proportional to its thickness, so it can be 1 wide while the polygon
    // is thin enough to approach the limit; dividing the polygon's field by 1e-3 makes them
    // comparable.
    const double thin = 1e-3;
    // Horizontal shift per unit of depth, about 0.577 at 60 degrees and -0.577 at 120. The bottom
    // of the first dyke, 120 further down, is thus moved by about 69.3 towards larger x.
    const double cot60 = 1.0 / std::tan(60.0 * radian);
    const double cot120 = 1.0 / std::tan(120.0 * radian);
    const std::vector<Case> cases = {
        {"dyke with a bottom", forward::DykeShape{100.0, 50.0, 80.0, 60.0, 120.0},
         {{60, 50}, {140, 50}, {140 + 120 * cot60, 170}, {60 + 120 * cot60, 170}}, 1.0, false},
        {"dyke without bottom", forward::DykeShape{100.0, 50.0, 80.0, 120.0, forward::unlimited},
         {{60, 50}, {140, 50}, {140 + far * cot120, 50 + far}, {60 + far * cot120, 50 + far}}, 1.0, false},
        // The sheet is the limit of a thin dyke: the polygon is 1e-3 wide, the sheet 1 wide.
        {"sheet with a bottom", forward::SheetShape{100.0, 50.0, 1.0, 60.0, 200.0},
         {{100 - thin / 2, 50}, {100 + thin / 2, 50}, {100 + thin / 2 + 200 * cot60, 250}, {100 - thin / 2 + 200 * cot60, 250}},
         thin, false},
        // Upright, so that its far corners stay 1e-3 apart in floating point.
        {"sheet without bottom", forward::SheetShape{100.0, 50.0, 1.0, 90.0, forward::unlimited},
         {{100 - thin / 2, 50}, {100 + thin / 2, 50}, {100 + thin / 2, 50 + far}, {100 - thin / 2, 50 + far}}, thin, false},
        {"contact to the right", forward::ContactShape{100.0, 50.0, 60.0, 1},
         {{100, 50}, {far, 50}, {far, far}, {100 + (far - 50) * cot60, far}}, 1.0, true},
        {"contact to the left", forward::ContactShape{100.0, 50.0, 120.0, -1},
         {{-far, 50}, {100, 50}, {100 + (far - 50) * cot120, far}, {-far, far}}, 1.0, true},
    };
    const EarthField field{50000.0, 62.0, 0.0};
    const Magnetisation magnetisation{0.01, 0.8, 10.0, 40.0};
    // Height 2 puts the sensors above every top at depth 50, which the closed forms require. The
    // stations include x = 100, straight above the corner of the contacts.
    const std::vector<Station> stations = profile(-400.0, 600.0, 25.0, 2.0);
    for (const Case& c : cases) {
        for (const Component component : {Component::field, Component::dx, Component::dz}) {
            std::vector<double> closed = response({Body{c.shape, magnetisation}}, field, stations, component);
            std::vector<double> polygon =
                response({Body{forward::PolygonShape{c.polygon}, magnetisation}}, field, stations, component);
            for (double& v : polygon) v /= c.polygonScale;
            // Differentiation removes the constant, so the derivatives of a contact are compared
            // as they are.
            if (c.relativeToFirst && component == Component::field) {
                // The first values are copied before the loops, because the first pass of each
                // loop turns the front element into 0.
                const double closedFirst = closed.front(), polygonFirst = polygon.front();
                for (double& v : closed) v -= closedFirst;
                for (double& v : polygon) v -= polygonFirst;
            }
            EXPECT_LT(relativeDifference(closed, polygon), 1e-9) << c.name << " component " << static_cast<int>(component);
        }
    }
}

TEST(Symmetry, VerticalDykeAtThePoleIsSymmetricAndReversalNegates) {
    // With an inclination of 90 and induced magnetisation only, field and magnetisation are both
    // vertical. Each body below is upright and centred on 300, so nothing distinguishes left from
    // right.
    const EarthField pole{60000.0, 90.0, 0.0};
    const Magnetisation induced{0.02};
    const std::vector<Body> dykes = {Body{forward::DykeShape{300.0, 40.0, 60.0, 90.0, forward::unlimited}, induced},
                                     Body{forward::DykeShape{300.0, 40.0, 60.0, 90.0, 150.0}, induced},
                                     Body{forward::SheetShape{300.0, 40.0, 2.0, 90.0, forward::unlimited}, induced},
                                     Body{forward::PolygonShape{{{270, 40}, {330, 40}, {330, 190}, {270, 190}}}, induced}};
    for (const Body& dyke : dykes) {
        const ForwardModel model({dyke}, pole, {});
        for (double u = 5.0; u < 500.0; u += 35.0) {
            const double left = model.at({300.0 - u}, Component::field);
            const double right = model.at({300.0 + u}, Component::field);
            // The tolerance is needed because the cosine of 90 degrees comes out near 6e-17
            // instead of 0, which leaves a trace of horizontal field.
            EXPECT_NEAR(left, right, 1e-12 * std::fabs(left)) << forward::kindName(dyke) << " at " << u;
        }
    }

    // Every body kind, with induced and remanent parts: the opposite magnetisation, the opposite field.
    const EarthField field{50000.0, 48.0, -7.0};
    const Magnetisation forwards{0.015, 1.2, -35.0, 160.0};
    // Susceptibility and remanent intensity change sign while the angles stay, so both parts of
    // the magnetisation reverse: the induced part goes from 750 to -750 nT along an unchanged
    // field direction.
    const Magnetisation backwards{-0.015, -1.2, -35.0, 160.0};
    const std::vector<forward::Shape> shapes = {forward::PolygonShape{{{0, 30}, {50, 45}, {20, 90}}},
                                                forward::SheetShape{0.0, 30.0, 3.0, 70.0, 100.0},
                                                forward::DykeShape{0.0, 30.0, 40.0, 110.0, forward::unlimited},
                                                forward::ContactShape{0.0, 30.0, 45.0, 1}};
    const std::vector<Station> stations = profile(-200.0, 200.0, 20.0, 1.0);
    for (const forward::Shape& shape : shapes) {
        for (const Component component : {Component::field, Component::dx, Component::dz}) {
            const std::vector<double> a = response({Body{shape, forwards}}, field, stations, component);
            const std::vector<double> b = response({Body{shape, backwards}}, field, stations, component);
            // The largest value of the profile sets the tolerance, so stations where the anomaly
            // is nearly zero are not held to an impossible standard.
            for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], -b[i], 1e-12 * largestMagnitude(a));
        }
    }
}

TEST(Units, KilometresAndMetresGiveTheSameField) {
    const EarthField field{55000.0, 65.0, 3.0};
    const Magnetisation m{0.02, 0.5, 30.0, 20.0};
    // Lengths are divided by the unit, whereas dips, magnetisation and the unlimited extent are
    // not. With a unit of 1000, the sheet at 600 m with its top at 50 m becomes one at 0.6 with
    // its top at 0.05.
    auto bodiesIn = [&](double unit) {
        return std::vector<Body>{
            Body{forward::PolygonShape{{{100 / unit, 80 / unit}, {260 / unit, 90 / unit}, {180 / unit, 300 / unit}}}, m},
            Body{forward::SheetShape{600 / unit, 50 / unit, 4 / unit, 75.0, forward::unlimited}, m},
            Body{forward::DykeShape{900 / unit, 120 / unit, 200 / unit, 100.0, 500 / unit}, m},
            Body{forward::ContactShape{1400 / unit, 150 / unit, 135.0, -1}, m}};
    };
    const std::vector<Station> metres = profile(0.0, 2000.0, 50.0, 30.0);
    std::vector<Station> kilometres = metres;
    // The middle member of each station is 0 in these profiles and needs no conversion.
    for (Station& s : kilometres) {
        s.along /= 1000.0;
        s.height /= 1000.0;
    }
    const std::vector<double> inMetres = response(bodiesIn(1.0), field, metres, Component::field);
    // The field does not depend on the unit because the area in the integral and the squared
    // distance below it scale alike. The contact tests this harder: a fixed reference length in
    // its logarithm would shift the field by a constant when the unit changes.
    const std::vector<double> inKilometres = response(bodiesIn(1000.0), field, kilometres, Component::field);
    EXPECT_LT(relativeDifference(inMetres, inKilometres), 1e-12);
    // A derivative per kilometre is a thousand times the derivative per metre.
    const std::vector<double> dxMetres = response(bodiesIn(1.0), field, metres, Component::dx);
    std::vector<double> dxKilometres = response(bodiesIn(1000.0), field, kilometres, Component::dx);
    for (double& v : dxKilometres) v /= 1000.0;
    EXPECT_LT(relativeDifference(dxMetres, dxKilometres), 1e-12);
}

TEST(Magnetisation, RemanenceAlongTheFieldActsAsSusceptibility) {
    // 1 A/m is mu0 * 1 A/m = 400 pi nT of magnetisation: the susceptibility 400 pi / F.
    const EarthField field{50000.0, 70.0, 15.0};
    const forward::Shape shape = forward::DykeShape{0.0, 60.0, 50.0, 80.0, 300.0};
    const std::vector<Station> stations = profile(-300.0, 300.0, 30.0);
    // The remanent direction, 70 and 15, repeats the field's inclination and declination; only
    // then can a susceptibility reproduce it.
    const std::vector<double> remanent =
        response({Body{shape, Magnetisation{0.0, 1.0, 70.0, 15.0}}}, field, stations, Component::field);
    // The susceptibility is about 0.0251, which times 50000 nT gives the same 1257 nT as 1 A/m.
    const std::vector<double> induced =
        response({Body{shape, Magnetisation{400.0 * pi / 50000.0}}}, field, stations, Component::field);
    EXPECT_LT(relativeDifference(induced, remanent), 1e-12);
}

TEST(Geometry, AnObliqueProfileSeesTheSectionShortened) {
    // A profile at 30 degrees to the strike: the section is the profile's geometry times sin 30.
    const EarthField field{50000.0, 60.0, 10.0};
    const Magnetisation m{0.02};
    // The angle between heading and strike is 60 degrees, so horizontal lengths shrink by sin 60,
    // about 0.866.
    const ProfileGeometry oblique{70.0, 10.0};           // profile heading 70, bodies striking 10
    const ProfileGeometry square{100.0, std::nullopt};   // the strike's normal itself
    const ForwardModel along({Body{forward::DykeShape{200.0, 50.0, 80.0, 90.0, 300.0}, m}}, field, oblique);
    const double c = std::sin(60.0 * radian);
    // The same dyke drawn directly in the section: its centre moves from 200 to about 173.2 and
    // its width from 80 to about 69.3. Top, extent and the upright dip are unaffected by the
    // obliquity.
    const ForwardModel section({Body{forward::DykeShape{200.0 * c, 50.0, 80.0 * c, 90.0, 300.0}, m}}, field, square);
    EXPECT_NEAR(along.obliquity(), c, 1e-15);
    EXPECT_NEAR(along.deckStrike(), 90.0, 1e-12);
    EXPECT_NEAR(section.deckStrike(), 90.0, 1e-12);
    for (double u = -100.0; u <= 500.0; u += 40.0) {
        EXPECT_NEAR(along.at({u}, Component::field), section.at({u * c}, Component::field), 1e-10);
        // Chain rule: moving 1 along the profile moves only c along the section axis, so the
        // derivative along the profile is c times the one in the section.
        EXPECT_NEAR(along.at({u}, Component::dx), c * section.at({u * c}, Component::dx), 1e-12);
        // A station 30 to the right of the profile is 30 cos 60 further along the section axis.
        EXPECT_NEAR(along.at({u, 30.0, 0.0}, Component::field), section.at({u * c + 15.0}, Component::field), 1e-10);
    }
    // A strike of 190 is parallel to a heading of 10, so every horizontal length would shrink to
    // zero. The model must refuse this on construction, even without bodies.
    EXPECT_THROW(ForwardModel({}, field, ProfileGeometry{10.0, 190.0}), forward::GeometryError);
}

TEST(Geometry, StationsInsideOrBelowTheTopGiveNoValue) {
    const EarthField field{50000.0, 60.0, 0.0};
    const Magnetisation m{0.02};
    // The square reaches from depth -10 to 10, so a sensor at height 0 can be inside it, and one
    // at height 10 can touch its upper corner.
    const ForwardModel polygon({Body{forward::PolygonShape{{{0, -10}, {20, -10}, {20, 10}, {0, 10}}}, m}}, field, {});
    EXPECT_TRUE(std::isnan(polygon.at({10.0}, Component::field)));   // inside
    EXPECT_TRUE(std::isnan(polygon.at({0.0, 0.0, 10.0}, Component::dx))); // on a vertex
    EXPECT_TRUE(std::isnan(polygon.at({20.0, 0.0, 0.0}, Component::field))); // on an edge
    // Level with the body but 10 beyond its side: a polygon excludes only its interior and
    // boundary, not everything below its top.
    EXPECT_TRUE(std::isfinite(polygon.at({30.0}, Component::field)));
    const ForwardModel dyke({Body{forward::DykeShape{0.0, 5.0, 10.0, 90.0, forward::unlimited}, m}}, field, {});
    // Height -5 is depth 5, exactly level with the top. The station is well to the side of the
    // dyke, yet its formula holds only strictly above the top.
    EXPECT_TRUE(std::isnan(dyke.at({40.0, 0.0, -5.0}, Component::field)));
}

// A station close to a long edge sees it under almost a straight angle, which rounding cannot
// tell from the station on it; the side of the edge is decided exactly.
TEST(Geometry, StationsNearLongEdgesAreOutsideUnlessTheyAreOnThem) {
    const EarthField field{50000.0, 60.0, 0.0};
    const Magnetisation m{0.01};
    const auto slab = [&](double halfWidth) {
        return ForwardModel({Body{forward::PolygonShape{{{-halfWidth, 50}, {halfWidth, 50}, {halfWidth, 100}, {-halfWidth, 100}}}, m}},
                            field, {});
    };
    const double hair = std::ldexp(1.0, -40);
    const double justRight = std::nextafter(1e6, 2e6), justLeft = std::nextafter(1e6, 0.0);
    struct Case {
        double halfWidth, along, depth; // the station's depth, 50 on the top edge
        bool outside;
    };
    const std::vector<Case> cases = {
        {5e14, 0.0, 0.0, true},          {5e14, 4e14, 49.0, true},   {1e6, 0.0, 50.0 - hair, true},
        {1e6, justRight, 75.0, true},   {1e6, 0.0, 50.0, false},    {1e6, 0.0, 50.0 + hair, false},
        {1e6, 1e6, 75.0, false},         {1e6, justLeft, 75.0, false}, {1e6, -1e6, 50.0, false},
    };
    for (const Case& c : cases) {
        const ForwardModel model = slab(c.halfWidth);
        for (const Component component : {Component::field, Component::dx, Component::dz}) {
            EXPECT_EQ(std::isfinite(model.at({c.along, 0.0, -c.depth}, component)), c.outside)
                << c.halfWidth << " " << c.along << " " << c.depth;
        }
        EXPECT_EQ(model.bodyExcluding({c.along, 0.0, -c.depth}).has_value(), !c.outside);
    }
    // The slab 1e15 wide seen from 50 above its top, against the sum in 60 digits: what is left
    // of the field where the edges' angles nearly cancel.
    EXPECT_NEAR(slab(5e14).at({0.0}, Component::field), 7.9577471545947668e-12, 1e-14);
}

// The field does not change when every length is scaled by a power of two, which doubles do
// exactly: near the largest double, where squares and differences overflow, it is computed as
// far below it.
TEST(Geometry, PolygonsNearTheLargestDoubleGiveTheFieldOfTheirScaledCopy) {
    const EarthField field{50000.0, 60.0, 10.0};
    const Magnetisation m{0.01, 1.0, -30.0, 20.0};
    const std::vector<Vertex> large = {{-1.7e308, 1.0}, {1.7e308, 1.0}, {1.7e308, 1.7e308}, {-1.7e308, 1.7e308}};
    std::vector<Vertex> scaled = large;
    for (Vertex& v : scaled) v = {std::ldexp(v.x, -1000), std::ldexp(v.z, -1000)};
    const ForwardModel big({Body{forward::PolygonShape{large}, m}}, field, {});
    const ForwardModel small({Body{forward::PolygonShape{scaled}, m}}, field, {});
    for (const double along : {-100.0, 0.0, 1e306}) {
        const Station far{along, 0.0, 0.0};
        const Station near{std::ldexp(along, -1000), 0.0, 0.0};
        const double f = small.at(near, Component::field);
        EXPECT_NEAR(big.at(far, Component::field), f, 1e-12 * std::fabs(f)) << along;
        for (const Component component : {Component::dx, Component::dz}) {
            const double d = small.at(near, component);
            EXPECT_NEAR(std::ldexp(big.at(far, component), 1000), d, 1e-12 * std::fabs(d)) << along;
        }
    }
}

TEST(Geometry, ManyStationsOnThreadsGiveWhatOneStationGives) {
    const EarthField field{50000.0, 60.0, 0.0};
    const ForwardModel model({Body{forward::PolygonShape{{{0, 30}, {50, 45}, {20, 90}}}, Magnetisation{0.01}}}, field, {});
    // Every half metre over 10 km gives 20001 stations, enough to be worth dividing among threads.
    const std::vector<Station> stations = profile(-5000.0, 5000.0, 0.5);
    const std::vector<double> values = model.along(stations, Component::field);
    // Equality is exact because each station's value must not depend on how the work was divided.
    // The stride samples 21 stations spread over the whole profile, starting with the first.
    for (std::size_t i = 0; i < stations.size(); i += 997) EXPECT_EQ(values[i], model.at(stations[i], Component::field));
}

} // namespace
