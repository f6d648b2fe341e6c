#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpretation/sources_table.hpp"
#include "solutions/filter_settings.hpp"

namespace interpretation {

// The options of the sources and features, as every program that offers them spells them: the
// flag --sources and the settings (the filter's option entries serve to describe them).
std::span<const solutions::FilterOption> sourceOptions();
const solutions::FilterOption* findSourceOption(std::string_view name);

// A value that an option does not take, with the message to show.
class SourceOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets `option` in `settings` from `value` (ignored for the flag). Raises SourceOptionError.
void applySourceOption(SurveySourceSettings& settings, const solutions::FilterOption& option, std::string_view value);

// The settings' options with their values, as a command line gives them, the flag first: what
// a survey's page lists.
std::vector<std::pair<std::string, std::string>> sourceOptionValues(const SurveySourceSettings& settings);

} // namespace interpretation
