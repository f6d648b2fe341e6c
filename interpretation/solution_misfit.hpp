#pragma once

#include <optional>
#include <span>

#include "solutions/report_parser.hpp"
#include "solutions/solution_table.hpp"
#include "solutions/survey_deck.hpp"

namespace interpretation {

// Readings within this many depths of a solution's x0 are those its misfit is measured over:
// a source's anomaly reaches about that far, wider than most windows that find it.
inline constexpr double misfitReachInDepths = 2.5;

// How much of the readings about a solution its program's window model leaves unexplained. The
// model is that of the window fit: for edgefit (a u + b z) / (u^2 + z^2), u = x - x0, at depth z;
// for dyke the same from each top corner of a dyke of the solution's half-width, of opposite
// signs. It is taken at the solution's x0, depth and half-width over the readings within
// misfitReachInDepths depths of x0, with both amplitudes and a quadratic regional (over that
// span the fields of other sources curve) fitted by least squares. The misfit is the root of the
// ratio of the sum of squares it leaves to that the regional alone leaves: 0 where the model
// explains every reading, 1 where it explains nothing more than the regional. Both amplitudes
// are fitted, so that the misfit does not hang on the dip. None for fewer than 8 readings within
// reach, a depth not above 0, a dyke without a positive half-width, or readings the regional
// explains wholly.
std::optional<double> solutionMisfit(solutions::Program program, std::span<const double> positions,
                                     std::span<const double> values, double x0, double depth,
                                     std::optional<double> halfwidth = std::nullopt);

// Sets the misfit of each of `rows`, the table rows made from `report` in report order, on the
// profile of `deck`, from the report's own x0, depth and half-width: the depth the program saw
// below the deck's sensor, in the deck's positions.
void measureMisfits(std::span<solutions::Solution> rows, const solutions::Report& report,
                    const solutions::SurveyDeck& deck);

} // namespace interpretation
