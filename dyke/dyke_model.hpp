#pragma once

#include <cstdint>
#include <string_view>

#include "driver/model_block.hpp"
#include "driver/session.hpp"
#include "files/console.hpp"

namespace dyke {

// Fits the dyke model exactly to one window of `npw` (at most 10) points, each equation
// weighted by the square of its field value, and reports the estimate through the block:
// counted (nsol advanced; x0, depth, halfwidth, dip, susc, phase set) or rejected (nsol
// unchanged, the field tested last holding the failing value). Overwrites `positions` with the
// positions relative to the window's fifth point.
void dykeWindowSolution(double* positions, const double* fieldValues, std::int32_t npw, driver::ModelBlock& block,
                        files::Console& console);

// sin I / sin I', from the block's inclinations: the same for every window of a run.
double inclinationRatio(const driver::ModelBlock& block);

// How many windows dykeWindowsTogether fits at once: one group of vector lanes (two groups,
// whose code is twice as long, measured slower at this order).
inline constexpr int windowsTogether = 4;

// Fits windows of 10 points together, each exactly as dykeWindowSolution does, with its estimate
// in its own block; `rho` is inclinationRatio of the blocks. Returns false, having counted and
// estimated nothing and shown no pause, when a system has a row of zeros: the windows are then
// to be fitted alone.
bool dykeWindowsTogether(double* const (&positions)[windowsTogether], const double* const (&fieldValues)[windowsTogether],
                         driver::ModelBlock* const (&blocks)[windowsTogether], double rho);

// The dyke model as the run uses it.
class DykeModel {
public:
    static constexpr std::string_view program = "dyke";
    static constexpr std::int32_t pointsPerWindow = 10;
    static constexpr int valuesPerSolution = 5; // x0, depth, dip, halfwidth, susc
    static constexpr driver::StatementLines statementLines{96, 98};

    explicit DykeModel(files::Console& console) : console_(console) {}

    void solveWindow(double* positions, double* fieldValues, driver::ModelBlock& block) {
        dykeWindowSolution(positions, fieldValues, pointsPerWindow, block, console_);
    }
    static constexpr int windowsTogether = dyke::windowsTogether;
    // Several windows at once, as dykeWindowsTogether; the blocks share their inclinations.
    bool solveWindows(double* const (&positions)[windowsTogether], const double* const (&fieldValues)[windowsTogether],
                      driver::ModelBlock* const (&blocks)[windowsTogether]) {
        return dykeWindowsTogether(positions, fieldValues, blocks, ratio_.of(*blocks[0]));
    }
    static bool stores(const driver::ModelBlock& block) {
        return block.depth > 0.0 && block.halfwidth > 0.0 && block.dip > 0.0 && block.dip < 180.0;
    }
    static void record(const driver::ModelBlock& block, double* solution) {
        solution[0] = block.x0;
        solution[1] = block.depth;
        solution[2] = block.dip;
        solution[3] = block.halfwidth;
        solution[4] = block.susc;
    }

private:
    files::Console& console_;
    driver::RunConstant<inclinationRatio> ratio_;
};

} // namespace dyke
