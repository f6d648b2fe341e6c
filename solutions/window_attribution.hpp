#pragma once

#include <span>
#include <string>

#include "solutions/report_parser.hpp"
#include "solutions/solution_table.hpp"
#include "solutions/survey_deck.hpp"

namespace solutions {

// Finds the window that gave each solution of `report` by fitting the windows of every span of
// `deck` again, with the model of the program that wrote it, and screening them as the program
// does; sets windowFirst and windowLast (the positions of the window's first and last point) of
// `rows`, the table rows made from `report` in report order. A span whose solutions the fit does
// not give again (another build, a deck edited since) keeps its windows unknown. Returns how
// many rows got their window.
std::size_t attributeWindows(std::span<Solution> rows, const Report& report, const SurveyDeck& deck);

// The warning for a report of `rows` solutions of which `unplaced` got no window: the limit to
// their windows cannot judge them and keeps them.
std::string unplacedWarning(const std::string& reportPath, std::size_t unplaced, std::size_t rows);

} // namespace solutions
