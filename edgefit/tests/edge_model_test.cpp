#include "edgefit/edge_model.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "driver/tests/survey_block.hpp"

namespace {

using driver::ModelBlock;

using driver::testing::surveyBlock;

struct Window {
    std::array<double, 6> x;
    std::array<double, 6> t;
};

Window sample(const std::array<double, 6>& positions, const std::function<double(double)>& field) {
    Window w{positions, {}};
    for (std::size_t i = 0; i < 6; ++i) w.t[i] = field(positions[i]);
    return w;
}

// An edge at 3.3 with squared depth 4, p1 = 5, p0 = 4 and a constant trend of 1. In estimate, w =
// (4 / 2) / 5 = 0.4, so theta = atan(2.5), about 68.1986 degrees; the dip of 51.8014 expected
// below is 120 minus that.
double edgeField(double x) { return (5.0 * (x - 3.3) + 4.0) / ((x - 3.3) * (x - 3.3) + 4.0) + 1.0; }

const std::array<double, 6> evenPositions{0, 2, 4, 6, 8, 10};

TEST(EdgeWindowSolution, RecoversAnEdge) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    Window w = sample(evenPositions, edgeField);
    edgefit::edgeWindowSolution(w.x.data(), w.t.data(), 6, block, console);
    EXPECT_EQ(block.nsol, 1);
    EXPECT_NEAR(block.x0, 3.3, 1e-9);
    EXPECT_NEAR(block.depth, 2.0, 1e-9);
    EXPECT_NEAR(block.dip, 51.8014, 1e-4);
    EXPECT_NEAR(block.susc, 6.8525e-5, 1e-8);
    EXPECT_EQ(w.x[2], 0.0) << "positions are left centred on the third point";
    EXPECT_TRUE(console.output().empty());
}

TEST(EdgeWindowSolution, RegionalSlopeChangesOnlyTheAmplitudes) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    Window w = sample(evenPositions, [](double x) { return edgeField(x) + 0.05 * x; });
    edgefit::edgeWindowSolution(w.x.data(), w.t.data(), 6, block, console);
    EXPECT_EQ(block.nsol, 1);
    EXPECT_NEAR(block.x0, 3.3, 1e-9);
    EXPECT_NEAR(block.depth, 2.0, 1e-9);
    EXPECT_NEAR(block.dip, 50.9024, 1e-4);
    EXPECT_NEAR(block.susc, 7.0993e-5, 1e-8);
}

TEST(EdgeWindowSolution, NegativeSquaredDepthRejectsAndKeepsTheLastEstimate) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    block.dip = 12.5;
    block.susc = 0.25;
    Window w = sample({-4, -2, 0, 2, 4, 6}, [](double x) { return 1.0 / (x * x - 1.0); });
    edgefit::edgeWindowSolution(w.x.data(), w.t.data(), 6, block, console);
    EXPECT_EQ(block.nsol, 0);
    EXPECT_NEAR(block.depth, -1.0, 1e-9);
    EXPECT_NEAR(block.x0, 0.0, 1e-9);
    EXPECT_EQ(block.dip, 12.5);
    EXPECT_EQ(block.susc, 0.25);
}

TEST(EdgeWindowSolution, ShiftingThePositionsShiftsOnlyThePosition) {
    files::ScriptedConsole console;
    ModelBlock plain = surveyBlock();
    ModelBlock shifted = surveyBlock();
    Window w = sample(evenPositions, edgeField);
    Window moved = w;
    for (double& x : moved.x) x += 1000.0;
    edgefit::edgeWindowSolution(w.x.data(), w.t.data(), 6, plain, console);
    edgefit::edgeWindowSolution(moved.x.data(), moved.t.data(), 6, shifted, console);
    EXPECT_NEAR(shifted.x0 - plain.x0, 1000.0, 1e-9);
    EXPECT_NEAR(shifted.depth, plain.depth, 1e-9);
    EXPECT_NEAR(shifted.dip, plain.dip, 1e-9);
    EXPECT_NEAR(shifted.susc, plain.susc, 1e-12);
}

// Windows fitted together, side by side in the solver's lanes, each get the bits they get alone.
TEST(EdgeWindowsTogether, EachWindowGetsTheBitsItGetsAlone) {
    constexpr int together = edgefit::windowsTogether;
    files::ScriptedConsole console;
    Window windows[together], alone[together];
    ModelBlock blocks[together], aloneBlocks[together];
    double* x[together];
    const double* t[together];
    ModelBlock* b[together];
    for (int w = 0; w < together; ++w) {
        std::array<double, 6> positions = evenPositions;
        for (double& p : positions) p += 0.37 * w;
        windows[w] = alone[w] = sample(positions, edgeField);
        blocks[w] = aloneBlocks[w] = surveyBlock();
        x[w] = windows[w].x.data();
        t[w] = windows[w].t.data();
        b[w] = &blocks[w];
        edgefit::edgeWindowSolution(alone[w].x.data(), alone[w].t.data(), 6, aloneBlocks[w], console);
    }
    ASSERT_TRUE(edgefit::edgeWindowsTogether(x, t, b, edgefit::inclinationRatio(blocks[0])));
    for (int w = 0; w < together; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(blocks[w].nsol, aloneBlocks[w].nsol);
        for (const auto field : {&ModelBlock::x0, &ModelBlock::depth, &ModelBlock::dip, &ModelBlock::susc}) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(blocks[w].*field), std::bit_cast<std::uint64_t>(aloneBlocks[w].*field));
        }
        EXPECT_EQ(windows[w].x, alone[w].x);
    }
}

TEST(EdgeWindowSolution, ZeroFieldValueNeedsNoOperator) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    Window w = sample(evenPositions, edgeField);
    w.t[1] = 0.0;
    edgefit::edgeWindowSolution(w.x.data(), w.t.data(), 6, block, console);
    EXPECT_TRUE(console.output().empty());
}

// Windows that the steps give no estimate for are rejected like a negative squared depth.
TEST(EdgeWindowSolution, WindowsWithoutAnEstimateAreRejected) {
    struct Case {
        const char* name;
        double inc, totf;
        bool onePoint;
    };
    for (const Case& c : {Case{"span 0", 60.0, 50000.0, true}, Case{"inc 0", 0.0, 50000.0, false},
                          Case{"totf 0", 60.0, 0.0, false}}) {
        files::ScriptedConsole console;
        ModelBlock block = surveyBlock(c.inc, 0.0, c.totf);
        Window w = sample(evenPositions, edgeField);
        if (c.onePoint) {
            w.x.fill(4.0);
            w.t.fill(edgeField(4.0));
        }
        edgefit::edgeWindowSolution(w.x.data(), w.t.data(), 6, block, console);
        EXPECT_EQ(block.nsol, 0) << c.name;
        EXPECT_TRUE(std::isnan(block.depth)) << c.name;
        EXPECT_FALSE(edgefit::EdgeModel::stores(block)) << c.name;
    }
}

} // namespace
