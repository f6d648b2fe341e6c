#pragma once

#include <optional>
#include <vector>

#include "forward/body.hpp"
#include "interpretation/body_dip.hpp"
#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"

namespace interpretation {

// A source estimate as the programs report it, or the medians of a cluster of them.
struct SourceEstimate {
    solutions::Program program = solutions::Program::edge;
    double x0 = 0.0;
    double depth = 0.0;              // below the sensor
    std::optional<double> dip;       // degrees, as reported
    std::optional<double> halfwidth; // dyke solutions only
    std::optional<double> susc;
};

// The dips the bodies of an estimate may take: the bodyDipCandidates of its reported dip, or
// upright when none is reported.
std::vector<double> windowModelDips(const SourceEstimate& estimate, double effectiveInclination,
                                    solutions::InputKind input);

// The bodies that the window model of the estimate's program is exact for, at its position and
// depth, with its half-width, dipping `dip` degrees (one of windowModelDips): on the total field a
// thin sheet for an edge and two opposite sheets from a dyke's top corners; on the horizontal or
// vertical derivative a contact with its body towards larger positions and a thick dyke, both
// without bottom. The first body takes `susceptibility` (SI), the second sheet of a dyke its
// negative. On the vertical derivative the programs report x0, depth and dip of those bodies
// exactly (edgefit's dip where 2I' - dip lies between 0 and 90 degrees, since it folds its phase
// angle into that range), and susc as the SI susceptibility divided by 4 pi.
std::vector<forward::Body> windowModelBodies(const SourceEstimate& estimate, solutions::InputKind input, double dip,
                                             double susceptibility);

} // namespace interpretation
