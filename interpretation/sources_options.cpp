/*
 * Holds the command-line options of the sources and features in one table, and turns parsed
 * arguments into settings and settings back into option text. sourceOptionDefinitions gives a
 * parser the table's definitions, readSourceSettings then looks the parsed values up by name, and
 * sourceOptionValues writes settings out under those names. The names are spelled out separately
 * in all three places, so a new option needs an entry in the table, the reader and the writer.
 */
#include "interpretation/sources_options.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace interpretation {

namespace {

using cli::OptionDefinition;

// Without a format, to_chars writes the shortest text that reads back as the same double, whatever
// the locale: 100.0 gives "100" and 0.5 gives "0.5". That text is at most 24 characters, so 32 are
// enough.
std::string numberText(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

const std::vector<solutions::FilterOption>& sourceOptions() {
    // Built once, on the first call, so the returned reference stays valid. readSourceSettings
    // does not consult the default texts: a setting without a value keeps its struct's initial
    // one, as SourceSettings' reach keeps 100 percent, so both must agree.
    static const std::vector<solutions::FilterOption> options = {
        {{"--sources", "", OptionDefinition::flag}, "off"},
        {{"--source-reach", "", OptionDefinition::value, "", "REACH",
          cli::numberOrPercent(cli::positive(), "a positive distance or percentage of depth (such as 200 or 100%)")},
         "100%"},
        {{"--feature-reach", "", OptionDefinition::value, "", "METRES", cli::number(cli::atLeast(0.0))}, "100"},
        {{"--feature-reach-depth", "", OptionDefinition::value, "", "PERCENT", cli::number(cli::atLeast(0.0))}, "50"},
        {{"--feature-bend", "", OptionDefinition::value, "", "DEGREES", cli::number(cli::positive())}, "30"},
        {{"--feature-lines", "", OptionDefinition::value, "", "N", cli::integer(cli::atLeast(2))}, "3"},
        {{"--feature-gap", "", OptionDefinition::value, "", "N", cli::integer(cli::atLeast(0))}, "1"},
    };
    return options;
}

std::vector<OptionDefinition> sourceOptionDefinitions() {
    std::vector<OptionDefinition> definitions;
    for (const solutions::FilterOption& option : sourceOptions()) definitions.push_back(option.definition);
    return definitions;
}

std::optional<SurveySourceSettings> readSourceSettings(const cli::Arguments& arguments, bool clustering) {
    const bool asked = arguments.has("--sources");
    for (const solutions::FilterOption& option : sourceOptions()) {
        // The loop also meets --sources itself, but that entry cannot match while `asked` is
        // false.
        if (!asked && arguments.has(option.definition.name)) throw cli::UsageError(option.definition.name + " needs --sources");
    }
    if (!asked) return std::nullopt;
    if (!clustering) throw cli::UsageError("--sources needs --cluster");
    SurveySourceSettings s;
    if (const auto reach = arguments.numberOrPercent("--source-reach")) s.sources.reach = {reach->value, reach->percent};
    if (const auto reach = arguments.number("--feature-reach")) s.features.reach = *reach;
    if (const auto percent = arguments.number("--feature-reach-depth")) s.features.reachPercent = *percent;
    if (const auto bend = arguments.number("--feature-bend")) s.features.bend = *bend;
    // The casts to an unsigned type rely on the table's lower bounds, 2 here and 0 for the gap; a
    // negative number would become a huge count.
    if (const auto lines = arguments.integer("--feature-lines")) s.features.minLines = static_cast<std::size_t>(*lines);
    if (const auto gap = arguments.integer("--feature-gap")) s.features.gap = static_cast<std::size_t>(*gap);
    return s;
}

std::vector<std::pair<std::string, std::string>> sourceOptionValues(const SurveySourceSettings& s) {
    const solutions::Reach& reach = s.sources.reach;
    return {{"--sources", ""},
            {"--source-reach", numberText(reach.value) + (reach.percentOfDepth ? "%" : "")},
            {"--feature-reach", numberText(s.features.reach)},
            {"--feature-reach-depth", numberText(s.features.reachPercent)},
            {"--feature-bend", numberText(s.features.bend)},
            {"--feature-lines", std::to_string(s.features.minLines)},
            {"--feature-gap", std::to_string(s.features.gap)}};
}

} // namespace interpretation
