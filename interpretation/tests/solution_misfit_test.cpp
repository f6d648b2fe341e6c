#include "interpretation/solution_misfit.hpp"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "forward/anomaly.hpp"

namespace interpretation {
namespace {

using solutions::Program;

// A profile every 10 m from 0 to 1000, the sensor 100 m above the bodies' tops.
struct Profile {
    std::vector<double> positions, values;
};

// The bodies' anomaly, each of its susceptibility, and a curved regional.
Profile profileOf(const std::vector<std::pair<forward::Shape, double>>& shapes, forward::Component component,
                  double regional = 0.0) {
    Profile p;
    std::vector<forward::Station> stations;
    for (int i = 0; i <= 100; ++i) {
        p.positions.push_back(10.0 * i);
        stations.push_back({10.0 * i, 0.0, 0.0});
    }
    std::vector<forward::Body> bodies;
    for (const auto& [shape, susceptibility] : shapes) bodies.push_back({shape, forward::Magnetisation{susceptibility}, 0});
    const forward::ForwardModel model(bodies, forward::EarthField{50000, 60, 0}, forward::ProfileGeometry{0, std::nullopt});
    p.values = model.along(stations, component);
    // A curved regional, as a neighbour's field is over the span measured.
    for (std::size_t i = 0; i < p.values.size(); ++i) {
        const double x = p.positions[i] / 1000.0;
        p.values[i] += regional * (3.0 + 2.0 * x - 5.0 * x * x);
    }
    return p;
}

// The body each program's window model is exact for explains its readings at the solution's
// place, whatever the curve of a regional; the same model deeper or aside does not.
TEST(SolutionMisfit, TheWindowModelsExplainTheirOwnBodies) {
    struct Case {
        Program program;
        std::vector<std::pair<forward::Shape, double>> shapes;
        forward::Component component;
        std::optional<double> halfwidth;
    };
    const Case cases[] = {
        {Program::edge, {{forward::SheetShape{500, 100, 1, 60, forward::unlimited}, 0.05}}, forward::Component::field,
         std::nullopt},
        {Program::edge, {{forward::ContactShape{500, 100, 90, 1}, 0.05}}, forward::Component::dz, std::nullopt},
        {Program::dyke, {{forward::DykeShape{500, 100, 60, 120, forward::unlimited}, 0.05}}, forward::Component::dz, 30.0},
        // Two sheets of opposite magnetisation from a dyke's top corners.
        {Program::dyke,
         {{forward::SheetShape{470, 100, 1, 45, forward::unlimited}, 0.05},
          {forward::SheetShape{530, 100, 1, 45, forward::unlimited}, -0.05}},
         forward::Component::field, 30.0},
    };
    for (const Case& c : cases) {
        const std::string_view program = solutions::programName(c.program);
        for (const double regional : {0.0, 20.0}) {
            const Profile p = profileOf(c.shapes, c.component, regional);
            const std::optional<double> exact = solutionMisfit(c.program, p.positions, p.values, 500, 100, c.halfwidth);
            ASSERT_TRUE(exact) << program;
            EXPECT_LT(*exact, 2e-3) << program << " regional " << regional;
            const std::optional<double> deeper = solutionMisfit(c.program, p.positions, p.values, 500, 130, c.halfwidth);
            const std::optional<double> aside = solutionMisfit(c.program, p.positions, p.values, 530, 100, c.halfwidth);
            ASSERT_TRUE(deeper && aside) << program;
            EXPECT_GT(*deeper, 10.0 * *exact + 0.02) << program;
            EXPECT_GT(*aside, 10.0 * *exact + 0.02) << program;
        }
    }
}

TEST(SolutionMisfit, NoiseIsNotExplained) {
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    Profile p = profileOf({}, forward::Component::field);
    for (double& v : p.values) v = noise(random);
    for (const Program program : {Program::edge, Program::dyke}) {
        const std::optional<double> misfit = solutionMisfit(program, p.positions, p.values, 500, 100, 30.0);
        ASSERT_TRUE(misfit);
        EXPECT_GT(*misfit, 0.8) << solutions::programName(program);
        EXPECT_LE(*misfit, 1.0);
    }
}

// No misfit without a source below the sensor, a dyke's width, 8 readings within 2.5 depths,
// or anything beyond the regional; unsorted positions give the sorted ones' misfit.
TEST(SolutionMisfit, MeasuredOnlyWhereTheReadingsTellSomething) {
    const Profile p = profileOf({{forward::SheetShape{500, 100, 1, 60, forward::unlimited}, 0.05}}, forward::Component::field);
    struct Case {
        Program program;
        double x0, depth;
        std::optional<double> halfwidth;
    };
    const Case none[] = {
        {Program::edge, 500, 0, std::nullopt},   {Program::edge, 500, -50, std::nullopt},
        {Program::dyke, 500, 100, std::nullopt}, {Program::dyke, 500, 100, 0.0},
        {Program::edge, 3000, 100, std::nullopt}, // beyond the profile
        {Program::edge, 500, 10, std::nullopt},   // 5 readings within 25 m
    };
    for (const Case& c : none) {
        EXPECT_FALSE(solutionMisfit(c.program, p.positions, p.values, c.x0, c.depth, c.halfwidth)) << c.x0 << " " << c.depth;
    }
    const std::vector<double> level(p.positions.size(), 12.5);
    EXPECT_FALSE(solutionMisfit(Program::edge, p.positions, level, 500, 100));
    EXPECT_TRUE(solutionMisfit(Program::edge, p.positions, p.values, 500, 16)); // 9 readings

    Profile noisy = p;
    for (std::size_t i = 0; i < noisy.values.size(); ++i) noisy.values[i] += (i % 3 == 0 ? 0.5 : -0.25);
    Profile reversed = noisy;
    std::reverse(reversed.positions.begin(), reversed.positions.end());
    std::reverse(reversed.values.begin(), reversed.values.end());
    const std::optional<double> sorted = solutionMisfit(Program::edge, noisy.positions, noisy.values, 480, 110);
    const std::optional<double> unsorted = solutionMisfit(Program::edge, reversed.positions, reversed.values, 480, 110);
    ASSERT_TRUE(sorted && unsorted);
    EXPECT_NEAR(*sorted, *unsorted, 1e-12);
}

// Each row gets the misfit of its report line on the deck, none where the report gave asterisks.
TEST(SolutionMisfit, RowsTakeTheirReportLinesMisfit) {
    const Profile p = profileOf({{forward::SheetShape{500, 100, 1, 60, forward::unlimited}, 0.05}}, forward::Component::field);
    solutions::SurveyDeck deck;
    deck.positions = p.positions;
    deck.fieldValues = p.values;
    solutions::Report report;
    report.program = Program::edge;
    report.spans.resize(2);
    report.spans[0].solutions.resize(1);
    report.spans[0].solutions[0].x0.number = 500.0;
    report.spans[0].solutions[0].depth.number = 100.0;
    report.spans[1].solutions.resize(2);
    report.spans[1].solutions[0].x0.number = 520.0; // its depth in asterisks
    report.spans[1].solutions[1].x0.number = 530.0;
    report.spans[1].solutions[1].depth.number = 100.0;
    std::vector<solutions::Solution> rows(3);
    rows[1].misfit = 0.5; // of an earlier measure
    measureMisfits(rows, report, deck);
    EXPECT_EQ(rows[0].misfit, solutionMisfit(Program::edge, deck.positions, deck.fieldValues, 500, 100));
    EXPECT_FALSE(rows[1].misfit);
    EXPECT_EQ(rows[2].misfit, solutionMisfit(Program::edge, deck.positions, deck.fieldValues, 530, 100));
    EXPECT_GT(*rows[2].misfit, *rows[0].misfit);
}

} // namespace
} // namespace interpretation
