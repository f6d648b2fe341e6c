#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "driver/model_block.hpp"
#include "driver/screening.hpp"
#include "driver/session.hpp"
#include "driver/window_fit.hpp"
#include "files/run_error.hpp"
#include "solver/console.hpp"

namespace driver {

// A model plugs into the run with:
//   static constexpr std::string_view program;        name in messages and error reports
//   static constexpr std::int32_t pointsPerWindow;    window size and order of its system
//   static constexpr int valuesPerSolution;           values of a stored solution (x0, depth first)
//   static constexpr StatementLines statementLines;   count and solution lines of the report
//   explicit Model(solver::Console&);               the console that a pause for the operator uses
//   void solveWindow(double* positions, double* fieldValues, ModelBlock&);
//   static bool stores(const ModelBlock&);            the store test after a window
//   static void record(const ModelBlock&, double* solution);
template <class Model>
int run(std::vector<std::string> arguments, solver::Console& console,
        unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()))) {
    constexpr std::size_t stride = Model::valuesPerSolution;

    Session session(Model::program, std::move(arguments), console, Model::statementLines);
    try {
        session.readDeck();
        const auto npts = static_cast<std::int64_t>(session.points());
        ModelBlock& block = session.block();

        // Room for one solution and one outcome per window of the densest span, allocated once.
        std::vector<double> solutions(static_cast<std::size_t>(npts) * stride);
        std::vector<WindowOutcome> outcomes(static_cast<std::size_t>(npts));
        const ProfileView profile{session.positions(), session.fieldValues(), npts};

        for (std::int32_t j = 0; j < session.spanCount(); ++j) {
            const std::int32_t span = session.span(j);
            block.nsol = 0;
            const std::size_t stored = fitSpan<Model>(profile, span, block, console, threads, solutions, outcomes);
            const std::size_t kept = screenSolutions(solutions.data(), stored, stride, session.tolerance());
            session.writeSpan(span, solutions.data(), kept, Model::valuesPerSolution);
        }
        return session.finish();
    } catch (const files::RunError& error) {
        return session.fail(error);
    } catch (const std::bad_alloc&) {
        return session.fail(files::RunError::plain("profile", "not enough memory for the run"));
    }
}

} // namespace driver
