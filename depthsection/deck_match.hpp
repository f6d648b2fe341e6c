#pragma once

#include "depthsection/report_parser.hpp"
#include "depthsection/survey_deck.hpp"

namespace depthsection {

// Checks that `report` was written from `deck`: its parameter line renders the deck's values,
// and its span blocks follow the deck's span list. Raises ReportFormatError at the line that
// does not fit.
void checkReportMatchesDeck(const Report& report, const SurveyDeck& deck);

} // namespace depthsection
