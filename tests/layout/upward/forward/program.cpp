// The formats magforward shares with the survey tools.
#include "solutions/line_record.hpp"
#include "solutions/survey_deck.hpp"
