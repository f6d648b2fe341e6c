#pragma once

#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"
#include "solutions/survey_deck.hpp"

namespace solutions {

// A segment's report and deck carried from the deck's frame into the survey's, as its line
// record describes them (LineRecord::surveyPosition and the rest): positions, depths, dips and
// susc values of the solutions, each spelled again as the report spells it (a field too wide
// for it becomes asterisks, its number kept). `inc` is the deck's inclination (the same in both
// frames; the record holds its str). Unchanged when the deck is in the survey's frame. An
// edgefit dip given as asterisks leaves its susc as the program reported it.
Report reportInSurveyFrame(const Report& report, const LineRecord& record, double inc);

// The profile in the survey's frame: the positions mirrored into ascending order, str turned
// round with them and, on the horizontal derivative, the values' sign too. The values stay those
// of the deck, continued upward when it was.
SurveyDeck deckInSurveyFrame(const SurveyDeck& deck, const LineRecord& record);

// The azimuth (from grid north) of increasing survey position.
double surveyAzimuth(const LineRecord& record);

} // namespace solutions
