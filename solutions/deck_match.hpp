#pragma once

#include "solutions/report_parser.hpp"
#include "solutions/survey_deck.hpp"

namespace solutions {

// Checks that `report` was written from `deck`: its parameter line renders the deck's values,
// and its span blocks follow the deck's span list. Raises ReportFormatError at the line that
// does not fit.
void checkReportMatchesDeck(const Report& report, const SurveyDeck& deck);

} // namespace solutions
