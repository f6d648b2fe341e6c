#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.hpp"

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
    // What a solution's window model may leave unexplained of the readings about it (0 to 1, see
    // interpretation::solutionMisfit); set, the misfits are measured and weigh the clusters'
    // members. Solutions whose misfit is not measured are kept.
    std::optional<double> maxMisfit;
    std::int32_t agreeCount = 0; // keep only solutions with this many of other spans near them; 0: off
    Reach agreeDx, agreeDz;
    bool cluster = false;
    Reach clusterDx, clusterDz;
    std::int32_t clusterMin = 3; // solutions within reach, itself included, that make a cluster's core
    bool clusteredOnly = false;  // drop solutions in no cluster

    // Whether any rule may drop a solution.
    bool filters() const;
};

// One option of the filter and the clusterer, as every program that offers them spells it.
struct FilterOption {
    cli::OptionDefinition definition;
    std::string_view defaultText; // "none", "10%", as the manual page states it
};

// The option table: the one place for the names, values and defaults.
const std::vector<FilterOption>& filterOptions();
// Their definitions, for a command that takes them.
std::vector<cli::OptionDefinition> filterOptionDefinitions();

// The settings that the options of filterOptionDefinitions() among `arguments` ask for, over
// `defaults` (a program's own, where they differ from the table's), checked with
// checkFilterSettings. Raises cli::UsageError.
FilterSettings readFilterSettings(const cli::Arguments& arguments, const FilterSettings& defaults = {});

// The options that act in `settings`, in the option table's order, each with its value as it is
// given on a command line ("" for a flag): limits and flags that are set, and the reaches and
// counts of the agreement test and the clusterer when those run. Read back with
// readFilterSettings, they give the same settings.
std::vector<std::pair<std::string, std::string>> filterOptionValues(const FilterSettings& settings);

// Refuses settings that contradict themselves: a minimum above its maximum, --clustered-only
// without --cluster. Raises cli::UsageError.
void checkFilterSettings(const FilterSettings& settings);

} // namespace solutions
