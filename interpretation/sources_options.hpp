#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "interpretation/sources_table.hpp"
#include "solutions/filter_settings.hpp"

namespace interpretation {

// The options of the sources and features, as every program that offers them spells them: the
// flag --sources and the settings, each with the default the manual page states.
const std::vector<solutions::FilterOption>& sourceOptions();
std::vector<cli::OptionDefinition> sourceOptionDefinitions();

// The settings that the options of sourceOptionDefinitions() among `arguments` ask for; none
// without --sources. A setting without --sources, and --sources without --cluster (`clustering`),
// are refused. Raises cli::UsageError.
std::optional<SurveySourceSettings> readSourceSettings(const cli::Arguments& arguments, bool clustering);

// The settings' options with their values, as a command line gives them, the flag first: what
// a survey's page lists.
std::vector<std::pair<std::string, std::string>> sourceOptionValues(const SurveySourceSettings& settings);

} // namespace interpretation
