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

// The bodies that the window model of the estimate's program is exact for, at its position and
// depth, with its half-width and the dip of bodyDip (upright when none is reported): on the total
// field a thin sheet for an edge and two opposite sheets from a dyke's top corners; on the
// horizontal or vertical derivative a contact with its body towards larger positions and a thick
// dyke, both without bottom. The first body takes `susceptibility` (SI), the second sheet of a
// dyke its negative. On the vertical derivative the programs report x0, depth, dip and susc of
// those bodies exactly when 2I' - dip lies between 0 and 90 degrees (their phase angle is folded
// into that range), susc being the SI susceptibility divided by 4 pi.
std::vector<forward::Body> windowModelBodies(const SourceEstimate& estimate, double effectiveInclination,
                                             solutions::InputKind input, double susceptibility);

} // namespace interpretation
