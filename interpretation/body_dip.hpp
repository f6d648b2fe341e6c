#pragma once

#include <optional>
#include <vector>

#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"

namespace interpretation {

// The effective inclination I' of a deck's inc and str, in degrees, as the programs take it.
double effectiveInclination(double inc, double str);

// The dips of the bodies a reported dip can stand for, in degrees from 0 up to 180, measured from
// the direction of increasing position, downward (below 90 the body goes down towards larger
// positions): one where the reported dip decides the dip, the two mirror images where it does not.
//
// The programs report a dip r as 2I' minus the phase angle of the anomaly, I' the effective
// inclination in degrees, and each window model is exact for bodies of its own: for dyke a thick
// dyke on either derivative and two sheets of opposite magnetisation from its top corners on the
// field; for edgefit a contact on either derivative and a thin sheet on the field. dyke keeps the
// whole phase, so its dip is decided: r on the vertical derivative, r - 90 on the others (modulo
// 180: a dyke less magnetic than its host dips the other way). edgefit keeps only the size of the
// phase, so its r fits a dip d and its mirror image 4I' - d about 2I' (modulo 180): r and 4I' - r
// on the vertical derivative, r - 90 and 4I' - 90 - r on the others. The two are one where the
// phase was 0 or 90 degrees (within a degree). On the field the sign of `susc` tells them apart
// for a sheet more magnetic than its host where the two would give it different signs; a
// contact's more magnetic side may be either, so its susc tells nothing of its dip.
std::vector<double> bodyDipCandidates(solutions::Program program, double reportedDip, double effectiveInclination,
                                      solutions::InputKind input, std::optional<double> susc = std::nullopt);

// The one dip of bodyDipCandidates; none where the reported dip leaves two.
std::optional<double> bodyDip(solutions::Program program, double reportedDip, double effectiveInclination,
                              solutions::InputKind input, std::optional<double> susc = std::nullopt);

} // namespace interpretation
