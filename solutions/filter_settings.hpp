#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solutions {

// A distance given in position units (metres in a survey), or as a percentage of a depth.
struct Reach {
    double value = 10.0;
    bool percentOfDepth = true;

    // The distance at `depth`.
    double at(double depth) const { return percentOfDepth ? value / 100.0 * depth : value; }
};

// What the solution filter and the clusterer are asked to do. The defaults keep everything.
struct FilterSettings {
    std::optional<double> minDepth, maxDepth;             // below the sensor, position units
    bool belowGround = false;                             // drop solutions above the ground or the sensor
    std::optional<double> minGroundDepth, maxGroundDepth; // below the ground, position units
    std::optional<double> minDip, maxDip;                 // degrees
    std::optional<double> minHalfwidth, maxHalfwidth;     // position units, dyke solutions only
    std::optional<double> minSusc, maxSusc;
    bool positiveSusc = false;
    bool withinWindow = false; // x0 between the first and last position of the solution's window
    // The depth the program saw, in steps of the solution's window (the distance between its
    // points): too few steps and noise throws the fit, too many and the points miss the anomaly.
    std::optional<double> minDepthSteps, maxDepthSteps;
    std::int32_t agreeCount = 0; // keep only solutions with this many of other spans near them; 0: off
    Reach agreeDx, agreeDz;
    bool cluster = false;
    Reach clusterDx, clusterDz;
    std::int32_t clusterMin = 3; // solutions within reach, itself included, that make a cluster's core
    bool clusteredOnly = false;  // drop solutions in no cluster

    // Whether any rule may drop a solution.
    bool filters() const;
};

// How an option's value is read.
enum class OptionKind {
    flag,        // no value
    number,      // any finite number
    nonNegative, // a number of 0 or more
    positive,    // a number above 0
    count,       // a whole number of 0 or more
    reach,       // a number of 0 or more, or a percentage such as 10%
};

// One option of the filter and the clusterer, as every program that offers them spells it.
struct FilterOption {
    std::string_view name;        // "--min-depth"
    OptionKind kind;
    std::string_view valueName;   // "DEPTH"; empty for a flag
    std::string_view unit;        // "position unit", "degrees", "percent of depth"...
    std::string_view defaultText; // "none", "10%"...
    std::string_view description; // one line
};

// The option table: the one place for the names, units and defaults.
std::span<const FilterOption> filterOptions();
// The entry of `name` ("--min-depth"), or null.
const FilterOption* findFilterOption(std::string_view name);

// A value that an option does not take, with the message to show.
class FilterOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets `option` in `settings` from `value` (ignored for flags). Raises FilterOptionError.
void applyFilterOption(FilterSettings& settings, const FilterOption& option, std::string_view value);

// The options that act in `settings`, in the option table's order, each with its value as it is
// given on a command line ("" for a flag): limits and flags that are set, and the reaches and
// counts of the agreement test and the clusterer when those run. Read back with
// applyFilterOption, they give the same settings.
std::vector<std::pair<std::string, std::string>> filterOptionValues(const FilterSettings& settings);

// Refuses settings that contradict themselves: a minimum above its maximum, --clustered-only
// without --cluster. Raises FilterOptionError.
void checkFilterSettings(const FilterSettings& settings);

} // namespace solutions
