/*
 * Recovers the survey window behind each reported solution by repeating the run's work. For one
 * span, keptWindows fits every window of the deck, screens the stored solutions with their window
 * numbers attached, and compares the survivors with the report's lines. attributeWindows does this
 * span by span and turns the window numbers into deck positions on the table rows. Report spans,
 * deck spans and rows are matched by order alone, so the three must run in step.
 */
#include "solutions/window_attribution.hpp"

#include <cmath>
#include <vector>

#include "driver/model_block.hpp"
#include "driver/screening.hpp"
#include "driver/window_fit.hpp"
#include "dyke/dyke_model.hpp"
#include "edgefit/edge_model.hpp"

namespace solutions {

namespace {

// Whether a report field (F12.3, rounded) shows `value`; asterisks show anything.
bool shows(const ReportValue& field, double value) {
    if (!field.number) return true;
    // Rounding to three decimals moves a value by at most 0.0005; the relative term absorbs binary
    // rounding. A field of 1234.568 shows 1234.5678 (0.0002 away) but not 1234.5687 (0.0007 away).
    return std::fabs(*field.number - value) <= 0.0005 + 1e-12 * std::fabs(value);
}

// The windows of the solutions that one span keeps, in report order; empty when the fit does
// not give the report's solutions again.
template <class Model>
std::vector<std::int64_t> keptWindows(const SurveyDeck& deck, std::int32_t span, const ReportSpan& reported) {
    constexpr std::int32_t npw = Model::pointsPerWindow;
    constexpr std::size_t stride = Model::valuesPerSolution;
    const auto points = static_cast<std::int64_t>(std::min(deck.positions.size(), deck.fieldValues.size()));
    // A window reaches (npw - 1) * span points past its first one. With 16 points, 7 points per
    // window and span 2 that leaves 16 - 12 = 4 windows, numbered 0 to 3. The product is formed in
    // 64 bits so that a large span cannot overflow.
    const std::int64_t windows = span < 0 ? 0 : points - static_cast<std::int64_t>(npw - 1) * span;
    if (windows < 1) return {};

    driver::ModelBlock block;
    block.rad = driver::degreeToRadian;
    block.totf = deck.totf;
    driver::setSurveyAngles(block, deck.inc, deck.str);
    // No operator: a window that would ask for one gives no estimate, as in a run whose
    // standard input is /dev/null.
    driver::DetachedConsole console;
    std::vector<double> fitted(static_cast<std::size_t>(windows) * stride);
    std::vector<driver::WindowOutcome> outcomes(static_cast<std::size_t>(windows));
    const driver::ProfileView profile{deck.positions.data(), deck.fieldValues.data(), points};
    driver::fitWindows<Model>(profile, span, 0, windows, block, console, &console, fitted.data(), outcomes.data());

    // The stored solutions with their window number as one more value, screened as the run does.
    std::vector<double> list;
    for (std::int64_t k = 0; k < windows; ++k) {
        if (outcomes[static_cast<std::size_t>(k)] != driver::WindowOutcome::stored) continue;
        const double* solution = fitted.data() + static_cast<std::size_t>(k) * stride;
        list.insert(list.end(), solution, solution + stride);
        // Screening drops entries, so a place in the list no longer tells the window; the number
        // has to travel with the solution. A double holds such whole numbers exactly up to 2^53,
        // so the cast back below loses nothing.
        list.push_back(static_cast<double>(k));
    }
    const std::size_t kept = driver::screenSolutions(list.data(), list.size() / (stride + 1), stride + 1, deck.tol);
    // One differing count or value gives up the whole span, because lines are paired by place and
    // a single shift would assign wrong windows to the rest.
    if (kept != reported.solutions.size()) return {};
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < kept; ++i) {
        const double* entry = list.data() + i * (stride + 1);
        const ReportSolution& line = reported.solutions[i];
        if (!shows(line.x0, entry[0]) || !shows(line.depth, entry[1])) return {};
        out.push_back(static_cast<std::int64_t>(entry[stride]));
    }
    return out;
}

} // namespace

std::size_t attributeWindows(std::span<Solution> rows, const Report& report, const SurveyDeck& deck) {
    std::size_t row = 0;
    std::size_t found = 0;
    const std::int32_t npw = pointsPerWindow(report.program);
    for (std::size_t j = 0; j < report.spans.size(); ++j) {
        const ReportSpan& reported = report.spans[j];
        const std::int32_t span = deck.spanAt(j);
        const std::vector<std::int64_t> windows = report.program == Program::edge
                                                      ? keptWindows<edgefit::EdgeModel>(deck, span, reported)
                                                      : keptWindows<dyke::DykeModel>(deck, span, reported);
        // row advances for solutions without a window too; otherwise the next span would write
        // into this span's rows.
        for (std::size_t i = 0; i < reported.solutions.size() && row < rows.size(); ++i, ++row) {
            if (windows.empty()) continue;
            const auto first = static_cast<std::size_t>(windows[i]);
            rows[row].windowFirst = deck.positions[first];
            // Stays within the deck because the last window number is points - (npw - 1) * span -
            // 1: with 16 points, 7 per window and span 2, window 3 ends at index 3 + 12 = 15.
            rows[row].windowLast = deck.positions[first + static_cast<std::size_t>(npw - 1) * static_cast<std::size_t>(span)];
            ++found;
        }
    }
    return found;
}

std::string unplacedWarning(const std::string& reportPath, std::size_t unplaced, std::size_t rows) {
    return reportPath + ": " + std::to_string(unplaced) + " of " + std::to_string(rows) +
           " solutions do not come again from the deck's windows (was the deck changed since the run?): "
           "--within-window keeps them";
}

} // namespace solutions
