// The relations between a body's dip and the dip the programs report for it, measured by fitting
// windows of forward-model profiles (the profiles of magforward) over the bodies each window model
// is exact for, at dips all round and at effective inclinations of both signs.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/tests/survey_block.hpp"
#include "dyke/dyke_model.hpp"
#include "edgefit/edge_model.hpp"
#include "files/console.hpp"
#include "forward/anomaly.hpp"
#include "interpretation/body_dip.hpp"

namespace interpretation {
namespace {

using solutions::InputKind;
using solutions::Program;

constexpr double degree = 3.14159265358979323846 / 180.0;

// The exact bodies, 100 deep under position 500: on the field a thin sheet (edgefit) and two sheets
// of opposite magnetisation 40 apart (dyke); on a derivative a contact (edgefit) and a thick dyke
// 40 wide (dyke). `sign` is that of the susceptibility, or of the side of a contact: -1 puts its
// magnetised body towards smaller positions.
std::vector<forward::Body> exactBodies(Program program, InputKind input, double dip, int sign) {
    const forward::Magnetisation k{0.05 * sign};
    const forward::Magnetisation opposite{-0.05 * sign};
    if (program == Program::edge) {
        if (input == InputKind::field) return {{forward::SheetShape{500, 100, 1, dip, forward::unlimited}, k, 0}};
        return {{forward::ContactShape{500, 100, dip, sign}, forward::Magnetisation{0.05}, 0}};
    }
    if (input == InputKind::field) {
        return {{forward::SheetShape{480, 100, 1, dip, forward::unlimited}, k, 0},
                {forward::SheetShape{520, 100, 1, dip, forward::unlimited}, opposite, 0}};
    }
    return {{forward::DykeShape{500, 100, 40, dip, forward::unlimited}, k, 0}};
}

struct Fit {
    double dip;
    double susc;
    double x0;
    double depth;
};

struct Window {
    double centre = 500;
    double gap = 40;                                // between its points
    forward::ProfileGeometry geometry{0, std::nullopt}; // the bodies' strike perpendicular to the profile
};

// One window of the program over the bodies; none when the program drops it.
std::optional<Fit> reported(Program program, InputKind input, double inc, const std::vector<forward::Body>& bodies,
                            const Window& window = {}) {
    const forward::ForwardModel model(bodies, forward::EarthField{50000, inc, 0}, window.geometry);
    const forward::Component component = input == InputKind::dz   ? forward::Component::dz
                                         : input == InputKind::dx ? forward::Component::dx
                                                                  : forward::Component::field;
    const int points = program == Program::edge ? 6 : 10;
    std::vector<double> positions;
    std::vector<forward::Station> stations;
    for (int i = 0; i < points; ++i) {
        positions.push_back(window.centre + window.gap * (i - (points - 1) / 2.0));
        stations.push_back({positions.back(), 0.0, 0.0});
    }
    const std::vector<double> values = model.along(stations, component);
    driver::ModelBlock block = driver::testing::surveyBlock(inc, model.deckStrike(), 50000.0);
    files::ScriptedConsole console;
    if (program == Program::edge) {
        edgefit::edgeWindowSolution(positions.data(), values.data(), points, block, console);
    } else {
        dyke::dykeWindowSolution(positions.data(), values.data(), points, block, console);
    }
    if (block.nsol != 1) return std::nullopt;
    return Fit{block.dip, block.susc, block.x0, block.depth};
}

// -90 to 90, the representative of an angle modulo 180.
double quarterTurns(double a) { return a - 180.0 * std::round(a / 180.0); }

// How far apart two dips are as lines.
double lineGap(double a, double b) { return std::fabs(quarterTurns(a - b)); }

// The reported dip the manual pages give for a body of dip d at I' (`turn` 0 on the vertical
// derivative, 90 on the field and the horizontal derivative); none where the window is dropped.
std::optional<double> documentedDip(Program program, double d, double i, double turn, int sign) {
    if (program == Program::edge) return 2 * i - std::fabs(quarterTurns(2 * i - turn - d));
    // dyke: d + turn (and 180 more for a dyke less magnetic than its host) brought within 180 of
    // 2I', kept only between 0 and 180.
    double r = d + turn + (sign < 0 ? 180.0 : 0.0);
    r -= 360.0 * std::floor((r - (2 * i - 180.0)) / 360.0);
    if (!(r > 0.0 && r < 180.0)) return std::nullopt;
    return r;
}

TEST(ReportedDip, BodyDipsOfTheExactBodiesAtEveryDipAndInclination) {
    const double inclinations[] = {-60, -20, 10, 45, 60, 80, 90};
    for (const Program program : {Program::edge, Program::dyke}) {
        for (const InputKind input : {InputKind::field, InputKind::dx, InputKind::dz}) {
            for (const double inc : inclinations) {
                for (const int sign : {1, -1}) {
                    for (double d = 5; d < 180; d += 10) {
                        SCOPED_TRACE(std::string(solutions::programName(program)) + " on " +
                                     std::string(solutions::inputKindName(input)) + ", I' " + std::to_string(inc) +
                                     ", dip " + std::to_string(d) + ", sign " + std::to_string(sign));
                        const double turn = input == InputKind::dz ? 0.0 : 90.0;
                        const std::optional<Fit> fit = reported(program, input, inc, exactBodies(program, input, d, sign));
                        const std::optional<double> documented = documentedDip(program, d, inc, turn, sign);
                        ASSERT_EQ(fit.has_value(), documented.has_value());
                        if (!fit) continue;
                        EXPECT_NEAR(fit->x0, 500.0, 1e-6);
                        EXPECT_NEAR(fit->depth, 100.0, 1e-6);
                        EXPECT_NEAR(fit->dip, *documented, 1e-4);

                        // Decided always for dyke; for a thin sheet more magnetic than its host where
                        // sin(4I' - d) < 0; never for a contact, since none of these dips lies within a
                        // degree of a fold of edgefit's phase. Else the dip and its mirror image.
                        const double mirror = 4 * inc - d;
                        bool decided = true;
                        if (program == Program::edge) {
                            decided = input == InputKind::field && std::sin(mirror * degree) < 0.0;
                        }
                        // A sheet less magnetic than its host is taken for its mirror image.
                        const bool mirrored = program == Program::edge && input == InputKind::field && sign < 0;
                        const std::vector<double> dips = bodyDipCandidates(program, fit->dip, inc, input, fit->susc);
                        ASSERT_EQ(dips.size(), decided ? 1U : 2U);
                        if (decided) {
                            EXPECT_LT(lineGap(dips[0], mirrored ? mirror : d), 1e-4) << dips[0];
                        } else {
                            EXPECT_LT(std::fmin(lineGap(dips[0], d), lineGap(dips[1], d)), 1e-4) << dips[0] << ", " << dips[1];
                            EXPECT_LT(std::fmin(lineGap(dips[0], mirror), lineGap(dips[1], mirror)), 1e-4);
                        }
                    }
                }
            }
        }
    }
}

// On a profile oblique to the strike the model file's dip is the apparent dip along the profile:
// the programs report the steeper true dip of the section, tan(apparent) = tan(true) cos(phi) for
// the angle phi between profile and the strike's normal, and the depth over cos(phi).
TEST(ReportedDip, ObliqueProfilesGiveTheTrueDipOfTheApparentOne) {
    struct Case {
        double phi;
        double apparent;
        double dip; // reported
        double depth;
    };
    const Case cases[] = {{0, 60, 60, 100}, {30, 60, 63.434948822922, 115.470053837925},
                          {45, 60, 67.792345701403, 141.421356237310}, {60, 120, 106.102113752, 200}};
    for (const Case& c : cases) {
        const double tangent = std::tan(c.apparent * degree) / std::cos(c.phi * degree);
        EXPECT_NEAR(std::fmod(std::atan(tangent) / degree + 180.0, 180.0), c.dip, 1e-9) << "the relation at " << c.phi;
        Window window;
        window.geometry = {0, 90.0 - c.phi}; // the normal to the strike c.phi off the profile
        const std::optional<Fit> fit =
            reported(Program::edge, InputKind::dz, 60, {{forward::ContactShape{500, 100, c.apparent, 1}, forward::Magnetisation{0.05}, 0}}, window);
        ASSERT_TRUE(fit) << c.phi;
        EXPECT_NEAR(fit->dip, c.dip, 1e-4) << c.phi;
        EXPECT_NEAR(fit->depth, c.depth, 1e-6) << c.phi;
    }
}

// dyke's model is not exact for the total field of a thick dyke: along one anomaly its windows
// report dips all round, whatever the dyke's dip.
TEST(ReportedDip, AThickDykesFieldGivesDipsAllRound) {
    const std::vector<forward::Body> dyke = {
        {forward::DykeShape{500, 100, 100, 90, forward::unlimited}, forward::Magnetisation{0.05}, 0}};
    double lowest = 180;
    double highest = 0;
    for (double centre = 300; centre <= 700; centre += 10) {
        const std::optional<Fit> fit = reported(Program::dyke, InputKind::field, 60, dyke, {centre, 20});
        if (!fit) continue;
        lowest = std::fmin(lowest, fit->dip);
        highest = std::fmax(highest, fit->dip);
    }
    EXPECT_LT(lowest, 10);
    EXPECT_GT(highest, 170);
}

} // namespace
} // namespace interpretation
