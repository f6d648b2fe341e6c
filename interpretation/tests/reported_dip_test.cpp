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
};

// One window of the program over the body, its points 40 apart about position 500; none when the
// program drops it.
std::optional<Fit> reported(Program program, InputKind input, double inc, const std::vector<forward::Body>& bodies) {
    const forward::ForwardModel model(bodies, forward::EarthField{50000, inc, 0}, forward::ProfileGeometry{0, std::nullopt});
    const forward::Component component = input == InputKind::dz   ? forward::Component::dz
                                         : input == InputKind::dx ? forward::Component::dx
                                                                  : forward::Component::field;
    const int points = program == Program::edge ? 6 : 10;
    std::vector<double> positions;
    std::vector<forward::Station> stations;
    for (int i = 0; i < points; ++i) {
        positions.push_back(500.0 + 40.0 * (i - (points - 1) / 2.0));
        stations.push_back({positions.back(), 0.0, 0.0});
    }
    const std::vector<double> values = model.along(stations, component);
    driver::ModelBlock block = driver::testing::surveyBlock(inc, 0.0, 50000.0);
    files::ScriptedConsole console;
    if (program == Program::edge) {
        edgefit::edgeWindowSolution(positions.data(), values.data(), points, block, console);
    } else {
        dyke::dykeWindowSolution(positions.data(), values.data(), points, block, console);
    }
    if (block.nsol != 1) return std::nullopt;
    EXPECT_NEAR(block.x0, 500.0, 1e-6);
    EXPECT_NEAR(block.depth, 100.0, 1e-6);
    return Fit{block.dip, block.susc};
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

} // namespace
} // namespace interpretation
