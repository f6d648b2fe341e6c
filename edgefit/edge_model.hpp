#pragma once

#include <cstdint>
#include <string_view>

#include "driver/model_block.hpp"
#include "driver/session.hpp"
#include "files/console.hpp"

namespace edgefit {

// Fits the edge model exactly to one window of `npw` (at most 6) points and reports the
// estimate through the block: counted (nsol advanced; x0, depth, dip, susc set) or rejected
// (nsol unchanged; depth negative or not a number). Overwrites `positions` with the positions
// relative to the window's third point.
void edgeWindowSolution(double* positions, const double* fieldValues, std::int32_t npw, driver::ModelBlock& block,
                        files::Console& console);

// sin I / sin I', from the block's inclinations: the same for every window of a run.
double inclinationRatio(const driver::ModelBlock& block);

// How many windows edgeWindowsTogether fits at once: two groups of vector lanes, whose steps
// overlap (measured faster than one group at this order).
inline constexpr int windowsTogether = 8;

// Fits windows of 6 points together, each exactly as edgeWindowSolution does, with its estimate
// in its own block; `rho` is inclinationRatio of the blocks. Returns false, having counted and
// estimated nothing, when a system has a row of zeros: the windows are then to be fitted alone.
bool edgeWindowsTogether(double* const (&positions)[windowsTogether], const double* const (&fieldValues)[windowsTogether],
                         driver::ModelBlock* const (&blocks)[windowsTogether], double rho);

// The edge model as the run uses it.
class EdgeModel {
public:
    static constexpr std::string_view program = "edgefit";
    static constexpr std::int32_t pointsPerWindow = 6;
    static constexpr int valuesPerSolution = 4; // x0, depth, dip, susc
    static constexpr driver::StatementLines statementLines{89, 91};

    explicit EdgeModel(files::Console& console) : console_(console) {}

    void solveWindow(double* positions, double* fieldValues, driver::ModelBlock& block) {
        edgeWindowSolution(positions, fieldValues, pointsPerWindow, block, console_);
    }
    static constexpr int windowsTogether = edgefit::windowsTogether;
    // Several windows at once, as edgeWindowsTogether; the blocks share their inclinations.
    bool solveWindows(double* const (&positions)[windowsTogether], const double* const (&fieldValues)[windowsTogether],
                      driver::ModelBlock* const (&blocks)[windowsTogether]) {
        return edgeWindowsTogether(positions, fieldValues, blocks, ratio_.of(*blocks[0]));
    }
    static bool stores(const driver::ModelBlock& block) { return block.depth > 0.0; }
    static void record(const driver::ModelBlock& block, double* solution) {
        solution[0] = block.x0;
        solution[1] = block.depth;
        solution[2] = block.dip;
        solution[3] = block.susc;
    }

private:
    files::Console& console_;
    driver::RunConstant<inclinationRatio> ratio_;
};

} // namespace edgefit
