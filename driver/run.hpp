#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "driver/model_block.hpp"
#include "driver/screening.hpp"
#include "driver/session.hpp"
#include "files/run_error.hpp"
#include "solver/console.hpp"

namespace driver {

// A model plugs into the run with:
//   static constexpr std::string_view program;        name in messages and error reports
//   static constexpr std::int32_t pointsPerWindow;    window size and order of its system
//   static constexpr int valuesPerSolution;           values of a stored solution (x0, depth first)
//   static constexpr StatementLines statementLines;   count and solution lines of the report
//   explicit Model(solver::Console&);
//   void solveWindow(double* positions, double* fieldValues, ModelBlock&);
//   static bool stores(const ModelBlock&);            the store test after a window
//   static void record(const ModelBlock&, double* solution);
template <class Model>
int run(std::vector<std::string> arguments, solver::Console& console) {
    constexpr std::int32_t npw = Model::pointsPerWindow;
    constexpr std::size_t stride = Model::valuesPerSolution;

    Session session(Model::program, std::move(arguments), console, Model::statementLines);
    Model model(console);
    try {
        session.readDeck();
        const auto npts = static_cast<std::int64_t>(session.points());
        const double* positions = session.positions();
        const double* fieldValues = session.fieldValues();
        ModelBlock& block = session.block();

        // Room for one solution per window of the densest span, allocated once.
        std::vector<double> solutions(static_cast<std::size_t>(npts) * stride);
        std::array<double, npw> windowPositions{};
        std::array<double, npw> windowFieldValues{};

        for (std::int32_t j = 0; j < session.spanCount(); ++j) {
            const std::int32_t span = session.span(j);
            block.nsol = 0;
            const std::int64_t last = npts - static_cast<std::int64_t>(npw - 1) * span;
            std::size_t stored = 0;
            for (std::int64_t k = 0; k < last; ++k) {
                for (std::int32_t l = 0; l < npw; ++l) {
                    const auto point = static_cast<std::size_t>(k + static_cast<std::int64_t>(l) * span);
                    windowPositions[static_cast<std::size_t>(l)] = positions[point];
                    windowFieldValues[static_cast<std::size_t>(l)] = fieldValues[point];
                }
                model.solveWindow(windowPositions.data(), windowFieldValues.data(), block);
                if (Model::stores(block)) {
                    Model::record(block, solutions.data() + stored * stride);
                    ++stored;
                }
            }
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
