/*
 * Turns command-line options into FilterSettings and back into option text. The table in
 * filterOptions() gives the names, accepted values and order; readFilterSettings looks the options
 * up by name, and filterOptionValues walks the table and picks the matching field for each name.
 * These name lists are separate, so a new option needs an entry in the table, a line in the reader
 * and a branch in the writer. checkFilterSettings is the last step of reading and rejects
 * combinations that contradict each other.
 */
#include "solutions/filter_settings.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace solutions {

namespace {

using cli::OptionDefinition;

constexpr std::string_view reachDescription = "a distance or a percentage of depth (such as 50 or 10%)";

// The counts go into 32 bits; the messages say only their lower limit.
cli::Values count(std::int32_t least) {
    // The upper bound is what lets readFilterSettings narrow the parsed number to 32 bits without
    // overflow.
    cli::Values values = cli::integer({static_cast<double>(least), std::numeric_limits<std::int32_t>::max()});
    // Only limits of 0 and 1 have a wording; another limit would need its own.
    values.description = least == 1 ? "a whole number of 1 or more" : "a whole number of 0 or more";
    return values;
}

} // namespace

// Limits count by being set, not by their value, so a minimum of 0 still counts. Clustering alone
// drops nothing: it takes `cluster` and `clusteredOnly` together. The reaches do not count by
// themselves either, since they only shape a test that is switched on elsewhere.
bool FilterSettings::filters() const {
    return minDepth || maxDepth || belowGround || minGroundDepth || maxGroundDepth || minDip || maxDip || minHalfwidth ||
           maxHalfwidth || minSusc || maxSusc || positiveSusc || withinWindow || minDepthSteps || maxDepthSteps || maxMisfit || agreeCount > 0 ||
           (cluster && clusteredOnly);
}

const std::vector<FilterOption>& filterOptions() {
    const cli::Values reach = cli::numberOrPercent(cli::atLeast(0.0), reachDescription);
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The default texts are for display only and are not parsed here; they have to be
    // kept in step with the initial values in FilterSettings and Reach, such as 10% and 3.
    static const std::vector<FilterOption> options = {
        {{"--min-depth", "", OptionDefinition::value, "", "DEPTH", cli::number(cli::atLeast(0.0))}, "none"},
        {{"--max-depth", "", OptionDefinition::value, "", "DEPTH", cli::number(cli::positive())}, "none"},
        {{"--below-ground", "", OptionDefinition::flag}, "off"},
        {{"--min-ground-depth", "", OptionDefinition::value, "", "DEPTH", cli::number()}, "none"},
        {{"--max-ground-depth", "", OptionDefinition::value, "", "DEPTH", cli::number()}, "none"},
        {{"--min-dip", "", OptionDefinition::value, "", "ANGLE", cli::number()}, "none"},
        {{"--max-dip", "", OptionDefinition::value, "", "ANGLE", cli::number()}, "none"},
        {{"--min-halfwidth", "", OptionDefinition::value, "", "WIDTH", cli::number(cli::atLeast(0.0))}, "none"},
        {{"--max-halfwidth", "", OptionDefinition::value, "", "WIDTH", cli::number(cli::positive())}, "none"},
        {{"--min-susc", "", OptionDefinition::value, "", "VALUE", cli::number()}, "none"},
        {{"--max-susc", "", OptionDefinition::value, "", "VALUE", cli::number()}, "none"},
        {{"--positive-susc", "", OptionDefinition::flag}, "off"},
        {{"--within-window", "", OptionDefinition::flag}, "off"},
        {{"--min-depth-steps", "", OptionDefinition::value, "", "STEPS", cli::number(cli::atLeast(0.0))}, "none"},
        {{"--max-depth-steps", "", OptionDefinition::value, "", "STEPS", cli::number(cli::positive())}, "none"},
        {{"--max-misfit", "", OptionDefinition::value, "", "RATIO", cli::number(cli::atLeast(0.0))}, "none"},
        {{"--agree", "", OptionDefinition::value, "", "K", count(0)}, "0 (off)"},
        {{"--agree-dx", "", OptionDefinition::value, "", "REACH", reach}, "10%"},
        {{"--agree-dz", "", OptionDefinition::value, "", "REACH", reach}, "10%"},
        {{"--cluster", "", OptionDefinition::flag}, "off"},
        {{"--cluster-dx", "", OptionDefinition::value, "", "REACH", reach}, "10%"},
        {{"--cluster-dz", "", OptionDefinition::value, "", "REACH", reach}, "10%"},
        {{"--cluster-min", "", OptionDefinition::value, "", "N", count(1)}, "3"},
        {{"--clustered-only", "", OptionDefinition::flag}, "off"},
    };
    return options;
}

// Copies the definitions in table order and leaves the default texts behind.
std::vector<OptionDefinition> filterOptionDefinitions() {
    std::vector<OptionDefinition> definitions;
    for (const FilterOption& option : filterOptions()) definitions.push_back(option.definition);
    return definitions;
}

// Values from `defaults` survive an absent option only for the misfit limit, the counts and the
// reaches. The other limits and the flags are assigned straight from the arguments, so leaving one
// out clears it whatever `defaults` held.
FilterSettings readFilterSettings(const cli::Arguments& arguments, const FilterSettings& defaults) {
    FilterSettings s = defaults;
    // Number and unit are replaced together: "50" over a default of 10% gives 50 position units,
    // not 50%.
    const auto reach = [&](std::string_view name, Reach& into) {
        if (const auto quantity = arguments.numberOrPercent(name)) into = {quantity->value, quantity->percent};
    };
    const auto count = [&](std::string_view name, std::int32_t& into) {
        if (const auto number = arguments.integer(name)) into = static_cast<std::int32_t>(*number);
    };
    s.minDepth = arguments.number("--min-depth");
    s.maxDepth = arguments.number("--max-depth");
    s.belowGround = arguments.has("--below-ground");
    s.minGroundDepth = arguments.number("--min-ground-depth");
    s.maxGroundDepth = arguments.number("--max-ground-depth");
    s.minDip = arguments.number("--min-dip");
    s.maxDip = arguments.number("--max-dip");
    s.minHalfwidth = arguments.number("--min-halfwidth");
    s.maxHalfwidth = arguments.number("--max-halfwidth");
    s.minSusc = arguments.number("--min-susc");
    s.maxSusc = arguments.number("--max-susc");
    s.positiveSusc = arguments.has("--positive-susc");
    s.withinWindow = arguments.has("--within-window");
    s.minDepthSteps = arguments.number("--min-depth-steps");
    s.maxDepthSteps = arguments.number("--max-depth-steps");
    // Unlike the limits above, assigned only when given, so that a program's own default stays.
    if (const auto misfit = arguments.number("--max-misfit")) s.maxMisfit = *misfit;
    count("--agree", s.agreeCount);
    reach("--agree-dx", s.agreeDx);
    reach("--agree-dz", s.agreeDz);
    s.cluster = arguments.has("--cluster");
    reach("--cluster-dx", s.clusterDx);
    reach("--cluster-dz", s.clusterDz);
    count("--cluster-min", s.clusterMin);
    s.clusteredOnly = arguments.has("--clustered-only");
    // Checked after merging, so a contradiction that comes partly from `defaults` is refused as
    // well.
    checkFilterSettings(s);
    return s;
}

namespace {

// The shortest decimal text that reads back as `value`.
std::string numberText(double value) {
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so 32 are enough. to_chars writes no terminator, hence the string is built from the end
    // pointer.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Keeps the unit readable on the way back: a value of 10 as a percentage gives "10%", and 50 as a
// distance gives "50".
std::string reachText(const Reach& reach) { return numberText(reach.value) + (reach.percentOfDepth ? "%" : ""); }

} // namespace

std::vector<std::pair<std::string, std::string>> filterOptionValues(const FilterSettings& s) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const FilterOption& option : filterOptions()) {
        const std::string_view name = option.definition.name;
        // Unset means the option is left out. An empty text is still a value, which is how a flag
        // that is on gets listed.
        std::optional<std::string> value;
        // Tests whether the limit is set, not whether it is nonzero, so a minimum of 0 is listed
        // as "0".
        const auto limit = [&](const std::optional<double>& v) {
            if (v) value = numberText(*v);
        };
        const auto flag = [&](bool on) {
            if (on) value = "";
        };
        // Where a branch also asks for the agreement count or the clusterer, a failed condition
        // falls through the remaining names and leaves the value unset. With an agreement count of
        // 0, for example, a changed --agree-dx is not listed. A table entry without a branch here
        // is left out silently too.
        if (name == "--min-depth") limit(s.minDepth);
        else if (name == "--max-depth") limit(s.maxDepth);
        else if (name == "--below-ground") flag(s.belowGround);
        else if (name == "--min-ground-depth") limit(s.minGroundDepth);
        else if (name == "--max-ground-depth") limit(s.maxGroundDepth);
        else if (name == "--min-dip") limit(s.minDip);
        else if (name == "--max-dip") limit(s.maxDip);
        else if (name == "--min-halfwidth") limit(s.minHalfwidth);
        else if (name == "--max-halfwidth") limit(s.maxHalfwidth);
        else if (name == "--min-susc") limit(s.minSusc);
        else if (name == "--max-susc") limit(s.maxSusc);
        else if (name == "--positive-susc") flag(s.positiveSusc);
        else if (name == "--within-window") flag(s.withinWindow);
        else if (name == "--min-depth-steps") limit(s.minDepthSteps);
        else if (name == "--max-depth-steps") limit(s.maxDepthSteps);
        else if (name == "--max-misfit") limit(s.maxMisfit);
        else if (name == "--agree" && s.agreeCount > 0) value = std::to_string(s.agreeCount);
        else if (name == "--agree-dx" && s.agreeCount > 0) value = reachText(s.agreeDx);
        else if (name == "--agree-dz" && s.agreeCount > 0) value = reachText(s.agreeDz);
        else if (name == "--cluster") flag(s.cluster);
        else if (name == "--cluster-dx" && s.cluster) value = reachText(s.clusterDx);
        else if (name == "--cluster-dz" && s.cluster) value = reachText(s.clusterDz);
        else if (name == "--cluster-min" && s.cluster) value = std::to_string(s.clusterMin);
        else if (name == "--clustered-only") flag(s.clusteredOnly);
        if (value) values.emplace_back(std::string(name), *value);
    }
    return values;
}

// Throws at the first contradiction found, so a message names one problem at a time.
void checkFilterSettings(const FilterSettings& s) {
    // Compares only when both limits are set, and lets equal ones pass: 50 and 50 is a valid
    // range. `what` is the part of the option name after --min- or --max-, since the message is
    // put together from it.
    const auto ordered = [](const std::optional<double>& low, const std::optional<double>& high, std::string_view what) {
        if (low && high && *low > *high) {
            throw cli::UsageError("--min-" + std::string(what) + " is greater than --max-" + std::string(what));
        }
    };
    ordered(s.minDepth, s.maxDepth, "depth");
    ordered(s.minGroundDepth, s.maxGroundDepth, "ground-depth");
    ordered(s.minDip, s.maxDip, "dip");
    ordered(s.minHalfwidth, s.maxHalfwidth, "halfwidth");
    ordered(s.minSusc, s.maxSusc, "susc");
    ordered(s.minDepthSteps, s.maxDepthSteps, "depth-steps");
    // Without the clusterer, filters() would ignore this flag, so the request is refused instead
    // of having no effect.
    if (s.clusteredOnly && !s.cluster) throw cli::UsageError("--clustered-only needs --cluster");
}

} // namespace solutions
