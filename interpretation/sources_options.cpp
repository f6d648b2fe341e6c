#include "interpretation/sources_options.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace interpretation {

namespace {

using solutions::FilterOption;
using solutions::OptionKind;

constexpr std::array options = {
    FilterOption{"--sources", OptionKind::flag, "", "", "off",
                 "read each line's clusters as sources and link them into features (with --cluster)"},
    FilterOption{"--source-reach", OptionKind::reach, "REACH", "position unit, or percent of depth", "100%",
                 "clusters this near each other along a line describe one anomaly"},
    FilterOption{"--feature-reach", OptionKind::nonNegative, "METRES", "metres", "100",
                 "how far from a feature's course a source on the next line may lie, plus --feature-reach-depth"},
    FilterOption{"--feature-reach-depth", OptionKind::nonNegative, "PERCENT", "percent of depth", "50",
                 "the part of that reach that grows with the sources' depth"},
    FilterOption{"--feature-bend", OptionKind::positive, "DEGREES", "degrees", "30",
                 "how far a feature may turn from its course at a line"},
    FilterOption{"--feature-lines", OptionKind::count, "N", "lines", "3", "lines a feature must cross"},
    FilterOption{"--feature-gap", OptionKind::count, "N", "lines", "1",
                 "lines in a row a feature may miss before it ends"},
};

std::optional<double> readNumber(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

[[noreturn]] void refuse(const FilterOption& option, std::string_view what, std::string_view value) {
    throw SourceOptionError(std::string(option.name) + " needs " + std::string(what) + ", not \"" + std::string(value) + "\"");
}

std::string numberText(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

} // namespace

std::span<const FilterOption> sourceOptions() { return options; }

const FilterOption* findSourceOption(std::string_view name) {
    for (const FilterOption& option : options) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

void applySourceOption(SurveySourceSettings& s, const FilterOption& option, std::string_view value) {
    const std::string_view name = option.name;
    if (option.kind == OptionKind::flag) return;
    if (name == "--source-reach") {
        const bool percent = !value.empty() && value.back() == '%';
        const std::optional<double> read = readNumber(percent ? value.substr(0, value.size() - 1) : value);
        if (!read || !(*read > 0.0)) refuse(option, "a positive distance or percentage of depth (such as 200 or 100%)", value);
        s.sources.reach = {*read, percent};
        return;
    }
    if (option.kind == OptionKind::count) {
        std::size_t count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        const std::size_t least = name == "--feature-lines" ? 2 : 0;
        if (value.empty() || error != std::errc{} || end != value.data() + value.size() || count < least || count > 1000000) {
            refuse(option, least == 2 ? "a whole number of 2 or more" : "a whole number of 0 or more", value);
        }
        (name == "--feature-lines" ? s.features.minLines : s.features.gap) = count;
        return;
    }
    const std::optional<double> read = readNumber(value);
    if (option.kind == OptionKind::positive && (!read || !(*read > 0.0))) refuse(option, "a positive number", value);
    if (!read || *read < 0.0) refuse(option, "a number of 0 or more", value);
    if (name == "--feature-reach") s.features.reach = *read;
    else if (name == "--feature-reach-depth") s.features.reachPercent = *read;
    else if (name == "--feature-bend") s.features.bend = *read;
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
