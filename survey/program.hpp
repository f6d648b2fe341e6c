#pragma once

#include <string>
#include <vector>

#include "survey/messages.hpp"

namespace survey {

// One run of magsurvey on the arguments after its name ("decks DATA --out DIR ..."); returns
// the exit status. Failures are one line "magsurvey: ..." on standard error and status 1.
int runMagsurvey(const std::vector<std::string>& arguments, Messages& messages);

} // namespace survey
