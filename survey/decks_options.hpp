#pragma once

#include <string>
#include <vector>

#include "survey/command_line.hpp"
#include "survey/decks.hpp"

namespace survey {

// The options of `magsurvey decks` (also taken by `magsurvey all`).
std::vector<OptionDefinition> decksOptionDefinitions();
// Reads them; `data` and `out` come from the caller's operands. Raises UsageError.
DecksOptions readDecksOptions(const Arguments& arguments, const std::string& data);

} // namespace survey
