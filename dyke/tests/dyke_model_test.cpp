#include "dyke/dyke_model.hpp"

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
    std::array<double, 10> x;
    std::array<double, 10> t;
};

// Points lie at 1, 3, ..., 19, so the fifth, the reference position, is 9. The field is evaluated
// before the shift is added, so a shifted window has the same values at moved positions.
Window sample(const std::function<double(double)>& field, double shift = 0.0) {
    Window w{};
    for (std::size_t i = 0; i < 10; ++i) {
        const double x = 1.0 + 2.0 * static_cast<double>(i);
        w.x[i] = x + shift;
        w.t[i] = field(x);
    }
    return w;
}

// An edge at depth 2 (the 4 is its square) with amplitudes 3 and 1, the constant term being 1
// times the depth.
double edge(double v) { return (3.0 * v + 2.0) / (v * v + 4.0); }
// Edges at 8.8 and 11.8 give centre 10.3 and half-width 1.5; the linear part is the regional
// trend.
double dykeField(double x) { return edge(x - 8.8) - edge(x - 11.8) + 0.5 + 0.02 * x; }

void solve(Window& w, ModelBlock& block, files::Console& console) {
    dyke::dykeWindowSolution(w.x.data(), w.t.data(), 10, block, console);
}

TEST(DykeWindowSolution, RecoversADyke) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    Window w = sample(dykeField);
    solve(w, block, console);
    EXPECT_EQ(block.nsol, 1);
    EXPECT_NEAR(block.x0, 10.3, 1e-7);
    EXPECT_NEAR(block.depth, 2.0, 1e-7);
    EXPECT_NEAR(block.halfwidth, 1.5, 1e-7);
    EXPECT_NEAR(block.phase, 71.5651, 1e-4);
    EXPECT_NEAR(block.dip, 48.4349, 1e-4);
    EXPECT_NEAR(block.susc, 4.2265e-5, 1e-8);
    EXPECT_TRUE(dyke::DykeModel::stores(block));
    EXPECT_EQ(w.x[4], 0.0) << "positions are left centred on the fifth point";
}

TEST(DykeWindowSolution, ExchangedEdgesFailTheDipTest) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    Window w = sample([](double x) { return edge(x - 11.8) - edge(x - 8.8) + 0.5 + 0.02 * x; });
    solve(w, block, console);
    EXPECT_EQ(block.nsol, 0);
    EXPECT_NEAR(block.dip, 228.4350, 1e-4);
    EXPECT_NEAR(block.phase, -1.8925, 1e-4);
    EXPECT_NEAR(block.depth, 2.0, 1e-7);
    EXPECT_NEAR(block.halfwidth, 1.5, 1e-7);
    EXPECT_NEAR(block.x0, 1.3, 1e-7);
    EXPECT_FALSE(dyke::DykeModel::stores(block));
}

TEST(DykeWindowSolution, TwoDepthsAtOnePositionHaveNoHalfWidth) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    Window w = sample([](double x) {
        const double v2 = (x - 10.0) * (x - 10.0);
        return 100.0 / ((v2 + 1.0) * (v2 + 9.0));
    });
    solve(w, block, console);
    EXPECT_EQ(block.nsol, 0);
    EXPECT_NEAR(block.depth, 2.0, 1e-7);
    EXPECT_NEAR(block.halfwidth, -1.0, 1e-7);
    EXPECT_NEAR(block.x0, 1.0, 1e-7);
}

TEST(DykeWindowSolution, ShiftingThePositionsShiftsOnlyThePosition) {
    files::ScriptedConsole console;
    ModelBlock plain = surveyBlock();
    ModelBlock shifted = surveyBlock();
    Window w = sample(dykeField);
    Window moved = sample(dykeField, 100.0);
    solve(w, plain, console);
    solve(moved, shifted, console);
    EXPECT_NEAR(shifted.x0 - plain.x0, 100.0, 1e-6);
    EXPECT_NEAR(shifted.depth, plain.depth, 1e-6);
    EXPECT_NEAR(shifted.halfwidth, plain.halfwidth, 1e-6);
    EXPECT_NEAR(shifted.dip, plain.dip, 1e-5);
    EXPECT_NEAR(shifted.susc, plain.susc, 1e-10);
}

// Windows fitted together, side by side in the solver's lanes, each get the bits they get alone;
// a zero field value in any of them sends them all back to be fitted alone, in order.
TEST(DykeWindowsTogether, EachWindowGetsTheBitsItGetsAlone) {
    constexpr int together = dyke::windowsTogether;
    for (const int zeroIn : {-1, together - 1}) {
        SCOPED_TRACE(zeroIn);
        files::ScriptedConsole console("\n");
        Window windows[together], alone[together];
        ModelBlock blocks[together], aloneBlocks[together];
        double* x[together];
        const double* t[together];
        ModelBlock* b[together];
        for (int w = 0; w < together; ++w) {
            windows[w] = alone[w] = sample(dykeField, 0.37 * w);
            if (w == zeroIn) windows[w].t[6] = alone[w].t[6] = 0.0;
            blocks[w] = aloneBlocks[w] = surveyBlock();
            x[w] = windows[w].x.data();
            t[w] = windows[w].t.data();
            b[w] = &blocks[w];
            solve(alone[w], aloneBlocks[w], console);
        }
        const bool fitted = dyke::dykeWindowsTogether(x, t, b, dyke::inclinationRatio(blocks[0]));
        ASSERT_EQ(fitted, zeroIn < 0);
        if (!fitted) continue;
        for (int w = 0; w < together; ++w) {
            SCOPED_TRACE(w);
            EXPECT_EQ(blocks[w].nsol, aloneBlocks[w].nsol);
            for (const auto field : {&ModelBlock::x0, &ModelBlock::depth, &ModelBlock::halfwidth, &ModelBlock::dip,
                                     &ModelBlock::susc, &ModelBlock::phase}) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(blocks[w].*field),
                          std::bit_cast<std::uint64_t>(aloneBlocks[w].*field));
            }
            EXPECT_EQ(windows[w].x, alone[w].x);
        }
    }
}

TEST(DykeWindowSolution, ZeroFieldValuePausesAndRejects) {
    files::ScriptedConsole console("\n");
    ModelBlock block = surveyBlock();
    Window w = sample(dykeField);
    w.t[6] = -0.0;
    solve(w, block, console);
    EXPECT_EQ(console.output(), "singular matrix.\r\n");
    EXPECT_EQ(block.nsol, 0);
    EXPECT_TRUE(std::isnan(block.depth));
    EXPECT_FALSE(dyke::DykeModel::stores(block));
}

TEST(DykeWindowSolution, OnePointWindowFailsAtTheHalfWidth) {
    files::ScriptedConsole console;
    ModelBlock block = surveyBlock();
    Window w{};
    w.x.fill(7.0);
    w.t.fill(dykeField(7.0));
    solve(w, block, console);
    EXPECT_EQ(block.nsol, 0);
    EXPECT_EQ(block.depth, 0.0);
    EXPECT_EQ(block.halfwidth, 0.0);
    EXPECT_TRUE(console.output().empty());
}

TEST(DykeWindowSolution, WindowsWithoutAnEstimateAreRejected) {
    // With inc 0 the dip is minus the phase: the exchanged edges pass the dip test there.
    const auto exchanged = [](double x) { return edge(x - 11.8) - edge(x - 8.8) + 0.5 + 0.02 * x; };
    struct Case {
        double inc, totf;
        double (*field)(double);
    };
    for (const Case& c : {Case{0.0, 50000.0, +exchanged}, Case{60.0, 0.0, dykeField}}) {
        files::ScriptedConsole console;
        ModelBlock block = surveyBlock(c.inc, 0.0, c.totf);
        Window w = sample(c.field);
        solve(w, block, console);
        EXPECT_EQ(block.nsol, 0) << c.inc << " " << c.totf;
        EXPECT_TRUE(std::isnan(block.depth)) << c.inc << " " << c.totf;
    }
}

TEST(DykeStoreTest, EveryPartIsStrict) {
    struct Case {
        double depth, halfwidth, dip;
        bool stored;
    };
    // The limits 0 and 180 are themselves refused. Comparisons with NaN are false, so a window
    // marked as without an estimate is not stored either.
    for (const Case& c : {Case{2, 1.5, 48, true}, Case{0, 1.5, 48, false}, Case{2, 0, 48, false},
                          Case{2, -1, 48, false}, Case{2, 1.5, 0, false}, Case{2, 1.5, 180, false},
                          Case{2, 1.5, 179.999, true}, Case{NAN, 1.5, 48, false}}) {
        ModelBlock block;
        block.depth = c.depth;
        block.halfwidth = c.halfwidth;
        block.dip = c.dip;
        EXPECT_EQ(dyke::DykeModel::stores(block), c.stored) << c.depth << " " << c.halfwidth << " " << c.dip;
    }
}

} // namespace
