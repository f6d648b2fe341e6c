#include "solutions/filter_settings.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace solutions {

namespace {

constexpr std::string_view positionUnit = "position unit (m in a survey)";

constexpr std::array options = {
    FilterOption{"--min-depth", OptionKind::nonNegative, "DEPTH", positionUnit, "none",
                 "drop solutions shallower than DEPTH below the sensor"},
    FilterOption{"--max-depth", OptionKind::positive, "DEPTH", positionUnit, "none",
                 "drop solutions deeper than DEPTH below the sensor"},
    FilterOption{"--below-ground", OptionKind::flag, "", "", "off",
                 "drop solutions above the sensor, and above the ground where the flight height is known"},
    FilterOption{"--min-ground-depth", OptionKind::number, "DEPTH", positionUnit, "none",
                 "drop solutions shallower than DEPTH below the ground, where the flight height is known"},
    FilterOption{"--max-ground-depth", OptionKind::number, "DEPTH", positionUnit, "none",
                 "drop solutions deeper than DEPTH below the ground, where the flight height is known"},
    FilterOption{"--min-dip", OptionKind::number, "ANGLE", "degrees", "none", "drop solutions of a dip below ANGLE"},
    FilterOption{"--max-dip", OptionKind::number, "ANGLE", "degrees", "none", "drop solutions of a dip above ANGLE"},
    FilterOption{"--min-halfwidth", OptionKind::nonNegative, "WIDTH", positionUnit, "none",
                 "drop dyke solutions of a half-width below WIDTH"},
    FilterOption{"--max-halfwidth", OptionKind::positive, "WIDTH", positionUnit, "none",
                 "drop dyke solutions of a half-width above WIDTH"},
    FilterOption{"--min-susc", OptionKind::number, "VALUE", "susc as reported", "none",
                 "drop solutions of a susc below VALUE"},
    FilterOption{"--max-susc", OptionKind::number, "VALUE", "susc as reported", "none",
                 "drop solutions of a susc above VALUE"},
    FilterOption{"--positive-susc", OptionKind::flag, "", "", "off", "drop solutions of a susc of 0 or less"},
    FilterOption{"--within-window", OptionKind::flag, "", "", "off",
                 "drop solutions whose x0 lies outside the window that gave them"},
    FilterOption{"--min-depth-steps", OptionKind::nonNegative, "STEPS", "steps of the window", "none",
                 "drop solutions shallower than STEPS times their window's point spacing"},
    FilterOption{"--max-depth-steps", OptionKind::positive, "STEPS", "steps of the window", "none",
                 "drop solutions deeper than STEPS times their window's point spacing"},
    FilterOption{"--agree", OptionKind::count, "K", "solutions", "0 (off)",
                 "keep only solutions with K solutions of other spans within --agree-dx and --agree-dz"},
    FilterOption{"--agree-dx", OptionKind::reach, "REACH", "position unit, or percent of depth", "10%",
                 "horizontal reach of the agreement test"},
    FilterOption{"--agree-dz", OptionKind::reach, "REACH", "position unit, or percent of depth", "10%",
                 "vertical reach of the agreement test"},
    FilterOption{"--cluster", OptionKind::flag, "", "", "off",
                 "group the solutions of each line and program into clusters in (x0, depth)"},
    FilterOption{"--cluster-dx", OptionKind::reach, "REACH", "position unit, or percent of depth", "10%",
                 "horizontal reach between neighbours of a cluster"},
    FilterOption{"--cluster-dz", OptionKind::reach, "REACH", "position unit, or percent of depth", "10%",
                 "vertical reach between neighbours of a cluster"},
    FilterOption{"--cluster-min", OptionKind::count, "N", "solutions", "3",
                 "solutions within reach, itself included, that make a solution a cluster's core"},
    FilterOption{"--clustered-only", OptionKind::flag, "", "", "off", "drop solutions in no cluster (with --cluster)"},
};

[[noreturn]] void refuse(const FilterOption& option, std::string_view what, std::string_view value) {
    throw FilterOptionError(std::string(option.name) + " needs " + std::string(what) + ", not \"" + std::string(value) +
                            "\"");
}

std::optional<double> readNumber(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool FilterSettings::filters() const {
    return minDepth || maxDepth || belowGround || minGroundDepth || maxGroundDepth || minDip || maxDip || minHalfwidth ||
           maxHalfwidth || minSusc || maxSusc || positiveSusc || withinWindow || minDepthSteps || maxDepthSteps || agreeCount > 0 ||
           (cluster && clusteredOnly);
}

std::span<const FilterOption> filterOptions() { return options; }

const FilterOption* findFilterOption(std::string_view name) {
    for (const FilterOption& option : options) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

void applyFilterOption(FilterSettings& s, const FilterOption& option, std::string_view value) {
    double number = 0.0;
    std::int32_t count = 0;
    Reach reach;
    switch (option.kind) {
    case OptionKind::flag: break;
    case OptionKind::number: {
        const std::optional<double> read = readNumber(value);
        if (!read) refuse(option, "a number", value);
        number = *read;
        break;
    }
    case OptionKind::nonNegative: {
        const std::optional<double> read = readNumber(value);
        if (!read || *read < 0.0) refuse(option, "a number of 0 or more", value);
        number = *read;
        break;
    }
    case OptionKind::positive: {
        const std::optional<double> read = readNumber(value);
        if (!read || !(*read > 0.0)) refuse(option, "a positive number", value);
        number = *read;
        break;
    }
    case OptionKind::count: {
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        const std::int32_t least = option.name == "--cluster-min" ? 1 : 0;
        if (value.empty() || error != std::errc{} || end != value.data() + value.size() || count < least) {
            refuse(option, least == 1 ? "a whole number of 1 or more" : "a whole number of 0 or more", value);
        }
        break;
    }
    case OptionKind::reach: {
        const bool percent = !value.empty() && value.back() == '%';
        const std::optional<double> read = readNumber(percent ? value.substr(0, value.size() - 1) : value);
        if (!read || *read < 0.0) refuse(option, "a distance or a percentage of depth (such as 50 or 10%)", value);
        reach = {*read, percent};
        break;
    }
    }

    const std::string_view name = option.name;
    if (name == "--min-depth") s.minDepth = number;
    else if (name == "--max-depth") s.maxDepth = number;
    else if (name == "--below-ground") s.belowGround = true;
    else if (name == "--min-ground-depth") s.minGroundDepth = number;
    else if (name == "--max-ground-depth") s.maxGroundDepth = number;
    else if (name == "--min-dip") s.minDip = number;
    else if (name == "--max-dip") s.maxDip = number;
    else if (name == "--min-halfwidth") s.minHalfwidth = number;
    else if (name == "--max-halfwidth") s.maxHalfwidth = number;
    else if (name == "--min-susc") s.minSusc = number;
    else if (name == "--max-susc") s.maxSusc = number;
    else if (name == "--positive-susc") s.positiveSusc = true;
    else if (name == "--within-window") s.withinWindow = true;
    else if (name == "--min-depth-steps") s.minDepthSteps = number;
    else if (name == "--max-depth-steps") s.maxDepthSteps = number;
    else if (name == "--agree") s.agreeCount = count;
    else if (name == "--agree-dx") s.agreeDx = reach;
    else if (name == "--agree-dz") s.agreeDz = reach;
    else if (name == "--cluster") s.cluster = true;
    else if (name == "--cluster-dx") s.clusterDx = reach;
    else if (name == "--cluster-dz") s.clusterDz = reach;
    else if (name == "--cluster-min") s.clusterMin = count;
    else if (name == "--clustered-only") s.clusteredOnly = true;
}

namespace {

// The shortest decimal text that reads back as `value`.
std::string numberText(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string reachText(const Reach& reach) { return numberText(reach.value) + (reach.percentOfDepth ? "%" : ""); }

} // namespace

std::vector<std::pair<std::string, std::string>> filterOptionValues(const FilterSettings& s) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const FilterOption& option : options) {
        const std::string_view name = option.name;
        std::optional<std::string> value;
        const auto limit = [&](const std::optional<double>& v) {
            if (v) value = numberText(*v);
        };
        const auto flag = [&](bool on) {
            if (on) value = "";
        };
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

void checkFilterSettings(const FilterSettings& s) {
    const auto ordered = [](const std::optional<double>& low, const std::optional<double>& high, std::string_view what) {
        if (low && high && *low > *high) {
            throw FilterOptionError("--min-" + std::string(what) + " is greater than --max-" + std::string(what));
        }
    };
    ordered(s.minDepth, s.maxDepth, "depth");
    ordered(s.minGroundDepth, s.maxGroundDepth, "ground-depth");
    ordered(s.minDip, s.maxDip, "dip");
    ordered(s.minHalfwidth, s.maxHalfwidth, "halfwidth");
    ordered(s.minSusc, s.maxSusc, "susc");
    ordered(s.minDepthSteps, s.maxDepthSteps, "depth-steps");
    if (s.clusteredOnly && !s.cluster) throw FilterOptionError("--clustered-only needs --cluster");
}

} // namespace solutions
