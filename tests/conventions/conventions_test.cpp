// The conventions the manual pages state for str, dip, depth and susc, measured by fitting
// windows of synthetic profiles over two-dimensional bodies of known geometry and
// susceptibility. The profiles come from a forward model of their own: the field of an induced,
// uniformly magnetised body as the sum of its line dipoles, integrated in closed form, with
// derivatives taken numerically from the total field.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "driver/tests/survey_block.hpp"
#include "dyke/dyke_model.hpp"
#include "edgefit/edge_model.hpp"
#include "interpretation/body_dip.hpp"
#include "solutions/line_record.hpp"

namespace {

using Complex = std::complex<double>;
constexpr double degree = std::numbers::pi / 180.0;

// The survey: the main field (intensity in nT, inclination and declination in degrees) and the
// bodies' strike, given by the azimuth of the direction perpendicular to it (towards which the
// bodies' dips are measured).
struct Survey {
    double intensity = 50000.0;
    double inclination = 60.0;
    double declination = 0.0;
    double normalAzimuth = 0.0;
};

// The main field's direction within the vertical plane perpendicular to strike, as the complex
// number (horizontal part along the normal) + i (downward part).
Complex fieldInSection(const Survey& survey) {
    const double inc = survey.inclination * degree;
    return {std::cos(inc) * std::cos((survey.declination - survey.normalAzimuth) * degree), std::sin(inc)};
}

// The edge of a body that fills everything beyond its face: the face runs from (x0, top) down
// at `dip` degrees from the normal direction, to a depth far below any window, and the body lies
// on the normal direction's side of it. SI susceptibility `k`.
struct Contact {
    double x0;
    double top;
    double dip;
    double k;
};

constexpr double bottom = 1e7;

// Total-field anomaly (nT) at section position x and depth z (positive downward; the profile is
// at z = 0) of a contact. A line dipole of moment m (complex, per unit length) at complex
// distance w = (x - xi) + i(z - zeta) from the point gives field components Bx - iBz =
// mu0 m / (2 pi w^2); integrated over the body, in xi first, then along the face.
double contactField(const Survey& survey, const Contact& c, double x, double z) {
    const Complex f = fieldInSection(survey);
    const Complex face = std::polar(1.0, c.dip * degree);
    const double length = (bottom - c.top) / std::sin(c.dip * degree);
    const Complex w0(x - c.x0, z - c.top);
    const Complex integral = std::sin(c.dip * degree) / face * (std::log(w0 - length * face) - std::log(w0));
    return c.k * survey.intensity / (2.0 * std::numbers::pi) * (f * f * integral).real();
}

// A profile: the total field, or one of its derivatives, along the line.
using Profile = std::function<double(double x, double z)>;

constexpr double step = 1e-3; // of the numerical derivatives, in the unit of the positions

double verticalDerivative(const Profile& field, double x) { // positive downward
    return (field(x, step) - field(x, -step)) / (2.0 * step);
}
double horizontalDerivative(const Profile& field, double x) {
    return (field(x + step, 0.0) - field(x - step, 0.0)) / (2.0 * step);
}

struct Estimate {
    double x0;
    double depth;
    double dip;
    double susc;
    double halfwidth = 0.0;
    bool counted = true; // false: the program drops the window (x0 then lies about the window's centre)
};

// Fits one window, as the programs do, to the values sampled at `positions`, for a deck with
// `str` and the survey's inclination and intensity.
// `mustCount`: expect the program to keep the window; otherwise it may drop it and the estimate
// is what the fit found before.
Estimate fitEdge(const Survey& survey, double str, std::array<double, 6> positions, const std::function<double(double)>& values,
                 bool mustCount = true) {
    std::array<double, 6> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = values(positions[i]);
    driver::ModelBlock block = driver::testing::surveyBlock(survey.inclination, str, survey.intensity);
    files::ScriptedConsole console;
    edgefit::edgeWindowSolution(positions.data(), t.data(), 6, block, console);
    if (mustCount) {
        EXPECT_EQ(block.nsol, 1) << "the window is counted";
    }
    return {block.x0, block.depth, block.dip, block.susc, 0.0, block.nsol == 1};
}

Estimate fitDyke(const Survey& survey, double str, std::array<double, 10> positions, const std::function<double(double)>& values,
                 bool mustCount = true) {
    std::array<double, 10> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = values(positions[i]);
    driver::ModelBlock block = driver::testing::surveyBlock(survey.inclination, str, survey.intensity);
    files::ScriptedConsole console;
    dyke::dykeWindowSolution(positions.data(), t.data(), 10, block, console);
    if (mustCount) {
        EXPECT_EQ(block.nsol, 1) << "the window is counted";
    }
    return {block.x0, block.depth, block.dip, block.susc, block.halfwidth, block.nsol == 1};
}

template <std::size_t N>
std::array<double, N> evenPositions(double first, double gap) {
    std::array<double, N> x{};
    for (std::size_t i = 0; i < N; ++i) x[i] = first + gap * static_cast<double>(i);
    return x;
}

const double kOver4Pi = 0.01 / (4.0 * std::numbers::pi);

void expectGeometry(const Estimate& e, double x0, double depth, double tolerance = 1e-6) {
    EXPECT_NEAR(e.x0, x0, tolerance * std::abs(x0));
    EXPECT_NEAR(e.depth, depth, tolerance * depth);
}

// The effective inclination the programs use: tan I' = tan I / cos str.
double effectiveInclination(double inc, double str) {
    return std::atan(std::tan(inc * degree) / std::cos(str * degree)) / degree;
}

TEST(Conventions, EdgeOnTheVerticalDerivativeOfAContactGivesItsDipAndKOver4Pi) {
    const Survey survey; // inc 60, line along the normal: I' = I, 2I' = 120
    // Dips on both sides of vertical, with 0 <= 2I' - dip <= 90.
    for (const double dip : {30.0, 45.0, 90.0, 105.0}) {
        SCOPED_TRACE(dip);
        const Contact contact{103.0, 20.0, dip, 0.01};
        const Profile field = [&](double x, double z) { return contactField(survey, contact, x, z); };
        const Estimate e = fitEdge(survey, 0.0, evenPositions<6>(70.0, 13.0), [&](double x) { return verticalDerivative(field, x); });
        expectGeometry(e, 103.0, 20.0);
        EXPECT_NEAR(e.dip, dip, 1e-5);
        EXPECT_NEAR(e.susc, kOver4Pi, 1e-5 * kOver4Pi);

        // The more magnetic side towards decreasing position: the field of the rest of the layer
        // below the top, which is the contact's field negated.
        const Estimate other = fitEdge(survey, 0.0, evenPositions<6>(70.0, 13.0), [&](double x) { return -verticalDerivative(field, x); });
        expectGeometry(other, 103.0, 20.0);
        EXPECT_NEAR(other.dip, dip, 1e-5);
        EXPECT_NEAR(other.susc, -kOver4Pi, 1e-5 * kOver4Pi);
    }
}

TEST(Conventions, DykeOnTheVerticalDerivativeOfAThickDykeGivesItsDipAndKOver4Pi) {
    const Survey survey;
    // The dyke fills the space between two parallel faces, 16 apart, with tops at one depth.
    for (const double dip : {45.0, 60.0, 90.0, 135.0}) {
        SCOPED_TRACE(dip);
        const Contact near{95.0, 20.0, dip, 0.01};
        const Contact far{111.0, 20.0, dip, 0.01};
        const Profile field = [&](double x, double z) {
            return contactField(survey, near, x, z) - contactField(survey, far, x, z);
        };
        const Estimate e = fitDyke(survey, 0.0, evenPositions<10>(40.0, 12.0), [&](double x) { return verticalDerivative(field, x); });
        expectGeometry(e, 103.0, 20.0);
        EXPECT_NEAR(e.halfwidth, 8.0, 1e-5);
        EXPECT_NEAR(e.dip, dip, 1e-5);
        EXPECT_NEAR(e.susc, kOver4Pi, 1e-5 * kOver4Pi);
    }
}

TEST(Conventions, OnAThinSheetOrAHorizontalDerivativeOnlyPositionAndDepthHold) {
    const Survey survey; // 2I' = 120
    struct Case {
        double dip;
        double edgeDip; // 2I' - |2I' - dip - 90|
    };
    for (const Case c : {Case{20.0, 110.0}, Case{45.0, 105.0}, Case{90.0, 60.0}}) {
        SCOPED_TRACE(c.dip);
        const Contact contact{103.0, 20.0, c.dip, 0.01};
        const Profile field = [&](double x, double z) { return contactField(survey, contact, x, z); };
        const Estimate slope = fitEdge(survey, 0.0, evenPositions<6>(70.0, 13.0), [&](double x) { return horizontalDerivative(field, x); });
        expectGeometry(slope, 103.0, 20.0);
        EXPECT_NEAR(slope.dip, c.edgeDip, 1e-5);

        // A sheet 0.01 thick: the total field has the shape of the contact's horizontal derivative.
        const Contact near{103.0 - 0.005, 20.0, c.dip, 0.01};
        const Contact far{103.0 + 0.005, 20.0, c.dip, 0.01};
        const Estimate sheet = fitEdge(survey, 0.0, evenPositions<6>(70.0, 13.0), [&](double x) {
            return contactField(survey, near, x, 0.0) - contactField(survey, far, x, 0.0);
        });
        expectGeometry(sheet, 103.0, 20.0, 1e-5);
        EXPECT_NEAR(sheet.dip, c.edgeDip, 1e-4);
        // A susceptibility times the thickness across the sheet, negative while 2I' - dip < 90.
        const double across = 0.01 * std::sin(c.dip * degree);
        const double sign = 120.0 - c.dip < 90.0 ? -1.0 : 1.0;
        const double sheetSusc = sign * 0.01 * across / (4.0 * std::numbers::pi * std::sin(c.edgeDip * degree));
        EXPECT_NEAR(sheet.susc, sheetSusc, 1e-4 * std::abs(sheetSusc));
    }
    // dyke, on the horizontal derivative of a thick dyke: the dip 90 degrees more.
    const Contact near{95.0, 20.0, 45.0, 0.01};
    const Contact far{111.0, 20.0, 45.0, 0.01};
    const Profile field = [&](double x, double z) { return contactField(survey, near, x, z) - contactField(survey, far, x, z); };
    const Estimate e = fitDyke(survey, 0.0, evenPositions<10>(40.0, 12.0), [&](double x) { return horizontalDerivative(field, x); });
    expectGeometry(e, 103.0, 20.0);
    EXPECT_NEAR(e.dip, 135.0, 1e-5);
}

TEST(Conventions, SuscScalesWithTheUnitOfThePositions) {
    const Survey survey;
    const Contact contact{103.0, 20.0, 60.0, 0.01};
    const Profile edgeField = [&](double x, double z) { return contactField(survey, contact, x, z); };
    const Contact near{95.0, 20.0, 60.0, 0.01};
    const Contact far{111.0, 20.0, 60.0, 0.01};
    const Profile dykeField = [&](double x, double z) { return contactField(survey, near, x, z) - contactField(survey, far, x, z); };
    // The same field values (nT per metre) at the same places, the positions written in km.
    const auto inKm = [](auto positions) {
        for (double& x : positions) x /= 1000.0;
        return positions;
    };
    const std::array<double, 6> edgeMetres = evenPositions<6>(70.0, 13.0);
    const std::array<double, 10> dykeMetres = evenPositions<10>(40.0, 12.0);
    const auto edgeValues = [&](double x) { return verticalDerivative(edgeField, x); };
    const auto edgeValuesKm = [&](double km) { return verticalDerivative(edgeField, km * 1000.0); };
    const auto dykeValues = [&](double x) { return verticalDerivative(dykeField, x); };
    const auto dykeValuesKm = [&](double km) { return verticalDerivative(dykeField, km * 1000.0); };

    const Estimate edgeM = fitEdge(survey, 0.0, edgeMetres, edgeValues);
    const Estimate edgeKm = fitEdge(survey, 0.0, inKm(edgeMetres), edgeValuesKm);
    expectGeometry(edgeKm, 0.103, 0.020);
    EXPECT_NEAR(edgeKm.dip, edgeM.dip, 1e-6);
    EXPECT_NEAR(edgeKm.susc * 1000.0, edgeM.susc, 1e-6 * edgeM.susc);

    const Estimate dykeM = fitDyke(survey, 0.0, dykeMetres, dykeValues);
    const Estimate dykeKm = fitDyke(survey, 0.0, inKm(dykeMetres), dykeValuesKm);
    expectGeometry(dykeKm, 0.103, 0.020);
    EXPECT_NEAR(dykeKm.susc * 1000.0, dykeM.susc, 1e-5 * dykeM.susc);
}

TEST(Conventions, StrIsTheNormalToStrikeFromMagneticNorth) {
    // A line running north (positions increasing northwards) across bodies striking east-west,
    // where the declination is 25.4 degrees east.
    Survey survey;
    survey.declination = 25.4;
    survey.normalAzimuth = 0.0;
    const Contact contact{103.0, 20.0, 60.0, 0.01};
    const Profile field = [&](double x, double z) { return contactField(survey, contact, x, z); };
    const auto values = [&](double x) { return verticalDerivative(field, x); };
    for (const double str : {-25.4, 25.4}) {
        SCOPED_TRACE(str);
        const Estimate e = fitEdge(survey, str, evenPositions<6>(70.0, 13.0), values);
        expectGeometry(e, 103.0, 20.0);
        EXPECT_NEAR(e.dip, 60.0, 1e-5);
        EXPECT_NEAR(e.susc, kOver4Pi, 1e-5 * kOver4Pi);
    }
    // Leaving the declination out takes I' for I and moves the dip by 2(I' - I).
    const Estimate north = fitEdge(survey, 0.0, evenPositions<6>(70.0, 13.0), values);
    EXPECT_NEAR(north.dip, 60.0 - 2.0 * (effectiveInclination(60.0, 25.4) - 60.0), 1e-4);

    // The same line with positions increasing southwards: the dip is still read from the north
    // end (60), not from the direction of increasing position (120).
    const Profile reversed = [&](double s, double z) { return contactField(survey, contact, -s, z); };
    const Estimate south = fitEdge(survey, 25.4, evenPositions<6>(-135.0, 13.0), [&](double s) {
        return verticalDerivative(reversed, s);
    });
    expectGeometry(south, -103.0, 20.0);
    EXPECT_NEAR(south.dip, 60.0, 1e-5);
}

TEST(Conventions, AnObliqueLineStretchesPositionsDepthsAndSusc) {
    Survey survey;
    survey.declination = 25.4;
    survey.normalAzimuth = 0.0;
    const Contact contact{103.0, 20.0, 60.0, 0.01};
    // The line runs at 30 degrees to the normal, 60 to the strike: a distance s along it moves
    // s cos 30 along the normal.
    const double alongNormal = std::cos(30.0 * degree);
    const double stretch = 1.0 / std::sin(60.0 * degree);
    const Profile field = [&](double s, double z) { return contactField(survey, contact, s * alongNormal, z); };
    const Estimate e = fitEdge(survey, -25.4, evenPositions<6>(70.0 * stretch, 13.0 * stretch), [&](double s) {
        return verticalDerivative(field, s);
    });
    expectGeometry(e, 103.0 * stretch, 20.0 * stretch);
    EXPECT_NEAR(e.dip, 60.0, 1e-5);
    EXPECT_NEAR(e.susc, kOver4Pi * stretch, 1e-5 * kOver4Pi);
}

// A thin sheet, 0.01 thick across, as the difference of two contacts.
double sheetField(const Survey& survey, double x0, double top, double dip, double x, double z) {
    const double half = 0.005 / std::sin(dip * degree);
    return contactField(survey, {x0 - half, top, dip, 0.01}, x, z) - contactField(survey, {x0 + half, top, dip, 0.01}, x, z);
}

TEST(Conventions, ADeckRunTheOtherWayIsCarriedIntoTheSurveysFrameAsTheForwardDeckReports) {
    // Each body, in the survey's frame (positions increasing towards magnetic north, I' = inc),
    // is fitted on the deck that runs that way and on the deck that runs the other way (positions
    // -x, str 180, I' = -inc, dx changing sign); the second, carried into the survey's frame by
    // its line record, must read as the first, and its dips must hold the body's.
    enum class Body { contact, sheet, thickDyke, sheetPair };
    struct Case {
        solutions::Program program;
        solutions::InputKind input;
        Body body;
    };
    using solutions::InputKind;
    using solutions::Program;
    const Case cases[] = {
        {Program::edge, InputKind::dz, Body::contact},  {Program::edge, InputKind::dx, Body::contact},
        {Program::edge, InputKind::field, Body::sheet}, {Program::dyke, InputKind::dz, Body::thickDyke},
        {Program::dyke, InputKind::dx, Body::thickDyke}, {Program::dyke, InputKind::field, Body::sheetPair},
    };
    for (const Case& c : cases) {
        for (const double inc : {-80.0, -60.0, -30.0, -10.0, 10.0, 30.0, 60.0, 80.0}) {
            for (const double dip : {35.0, 70.0, 100.0, 145.0}) {
                SCOPED_TRACE(testing::Message() << solutions::inputKindName(c.input) << " of body " << static_cast<int>(c.body)
                                                << (c.program == Program::edge ? " (edgefit)" : " (dyke)") << " at inc "
                                                << inc << ", dip " << dip);
                Survey survey;
                survey.inclination = inc;
                const Profile field = [&](double x, double z) {
                    switch (c.body) {
                    case Body::contact: return contactField(survey, {103.0, 20.0, dip, 0.01}, x, z);
                    case Body::sheet: return sheetField(survey, 103.0, 20.0, dip, x, z);
                    case Body::thickDyke:
                        return contactField(survey, {95.0, 20.0, dip, 0.01}, x, z) - contactField(survey, {111.0, 20.0, dip, 0.01}, x, z);
                    case Body::sheetPair: return sheetField(survey, 95.0, 20.0, dip, x, z) - sheetField(survey, 111.0, 20.0, dip, x, z);
                    }
                    return 0.0;
                };
                const Profile turned = [&](double s, double z) { return field(-s, z); };
                const auto values = [&](const Profile& profile) {
                    return [&, profile](double x) {
                        switch (c.input) {
                        case InputKind::field: return profile(x, 0.0);
                        case InputKind::dx: return horizontalDerivative(profile, x);
                        case InputKind::dz: return verticalDerivative(profile, x);
                        }
                        return 0.0;
                    };
                };
                Estimate forward{};
                Estimate other{};
                if (c.program == Program::edge) {
                    forward = fitEdge(survey, 0.0, evenPositions<6>(70.0, 13.0), values(field), false);
                    other = fitEdge(survey, 180.0, evenPositions<6>(-135.0, 13.0), values(turned), false);
                } else {
                    forward = fitDyke(survey, 0.0, evenPositions<10>(40.0, 12.0), values(field), false);
                    other = fitDyke(survey, 180.0, evenPositions<10>(-148.0, 12.0), values(turned), false);
                }
                solutions::LineRecord record;
                record.input = c.input;
                record.str = 180.0;
                record.reversed = 0.0;
                const double turnedInclination = solutions::deckInclination(inc, 180.0);
                const double dipThere = record.surveyDip(c.program, other.dip, turnedInclination);
                const double suscThere = record.surveySusc(c.program, other.susc, other.dip, turnedInclination);
                if (other.counted) {
                    EXPECT_NEAR(record.surveyPosition(other.x0), 103.0, 1e-4);
                }
                if (c.program == Program::edge) {
                    EXPECT_NEAR(dipThere, forward.dip, 1e-4);
                } else {
                    // dyke's dip is one of the two turns of its phase; the forward deck's window may
                    // give it a turn lower, where the program drops it.
                    EXPECT_NEAR(std::remainder(dipThere - forward.dip, 360.0), 0.0, 1e-4);
                }
                // Where a dip's sine nears 0, susc is a ratio of rounding errors.
                if (std::fabs(std::sin(forward.dip * degree)) > 0.1 && std::fabs(std::sin(other.dip * degree)) > 0.1) {
                    EXPECT_NEAR(suscThere, forward.susc, 1e-4 * std::fabs(forward.susc));
                }
                const std::vector<double> dips =
                    interpretation::bodyDipCandidates(c.program, dipThere, effectiveInclination(inc, 0.0), c.input, suscThere);
                const bool holdsTheBodysDip = std::any_of(dips.begin(), dips.end(), [&](double d) {
                    return std::fabs(std::remainder(d - dip, 180.0)) < 1e-4;
                });
                EXPECT_TRUE(holdsTheBodysDip) << dips.front() << (dips.size() > 1 ? " or another" : " alone");
            }
        }
    }
}

} // namespace
