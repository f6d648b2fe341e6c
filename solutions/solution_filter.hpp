#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solutions/filter_settings.hpp"
#include "solutions/gis_writer.hpp"
#include "solutions/solution_table.hpp"

namespace solutions {

// A median and the median absolute deviation from it (not scaled), of the values known.
struct Spread {
    std::optional<double> median;
    std::optional<double> mad;
};

// A group of solutions of one line, segment, program and input that lie close in (x0, depth).
struct Cluster {
    std::int64_t id = 0; // from 1, in the order of line, segment, program, input, x0, depth
    std::string line;
    std::int32_t segment = 0;
    Program program = Program::edge;
    InputKind input = InputKind::field;
    std::size_t count = 0;
    Spread x0, depth, dip, halfwidth, susc;
    std::optional<double> x, y, lon, lat, groundDepth, elevation; // (weighted) medians of the members'
    std::vector<std::int32_t> spans; // the spans its members come from, ascending
};

inline constexpr std::size_t filterRuleCount = static_cast<std::size_t>(FilterRule::clusteredOnly) + 1;

// The option of a rule ("--min-depth", "--agree").
std::string_view ruleOption(FilterRule rule);

// What the filter did.
struct FilterSummary {
    std::size_t solutions = 0;
    std::array<std::size_t, filterRuleCount> dropped{}; // by rule
    std::size_t kept = 0;
    std::size_t clusters = 0;
    std::size_t clustered = 0; // kept solutions in a cluster
};

struct FilterResult {
    FilterSummary summary;
    std::vector<Cluster> clusters; // in id order
};

// Marks every solution of `table` that a rule drops (Solution::dropped, the first rule it fails)
// and, with settings.cluster, sets the cluster of every kept solution in one, in this order:
// - the limits, each on its own value: a solution whose value is asterisks fails the limits of
//   that value; ground-depth limits apply only where the depth below the ground is known, the
//   half-width limits only to dyke solutions, --within-window only where the window is known,
//   --max-misfit only where the misfit is measured;
// - agreement: a solution is kept when at least settings.agreeCount solutions of the same line,
//   segment, program and input but another span, kept by the limits, lie within agreeDx and agreeDz
//   of it (reaches in percent are of its depth);
// - clustering, per line, segment, program and input, of the solutions kept so far: two solutions are
//   neighbours when both |dx| <= clusterDx and |dz| <= clusterDz (reaches in percent are of the
//   shallower depth); a solution with at least clusterMin neighbours, itself included, is a core;
//   neighbouring cores form one cluster, and a solution that is no core joins the cluster of its
//   nearest core neighbour. Clusters of fewer than clusterMin solutions are dissolved. A
//   cluster's medians weigh its members by their misfit where all of theirs is measured.
// The result does not depend on the order of the rows. Rows never move.
FilterResult filterSolutions(SolutionTable& table, const FilterSettings& settings);

// "1040 solutions: 300 kept; dropped 12 by --min-depth, 728 by --agree; 9 clusters hold 280"
std::string summaryLine(const FilterSummary& summary, bool clustered);

// Cluster table columns: line, segment, program, input (with `inputColumn`, as a survey writes
// it), cluster, count, x0, x, y, depth, x0_mad, depth_mad, dip_mad, halfwidth_mad, susc_mad, dip, halfwidth, susc, spans (span values
// separated by blanks). A header row, CR LF record ends. Medians and deviations of the report's
// values are written to 5 decimals (6 significant digits for susc) without trailing zeros; x, y to
// the millimetre, as the solution table writes them.
std::string clusterCsvText(const std::vector<Cluster>& clusters, bool inputColumn);

// The clusters as a layer of points at their median x, y, with the columns of the CSV table and
// the values it writes; halfwidth_mad is hwidth_mad where the format's names are shorter.
GisLayer clusterLayer(const std::vector<Cluster>& clusters, std::string name = "clusters");
// The same, reading `clusters` only when the layer is written: they may be gathered until then.
GisLayer clusterLayer(std::shared_ptr<const std::vector<Cluster>> clusters, std::string name = "clusters");

} // namespace solutions
