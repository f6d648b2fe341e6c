#pragma once

#include <optional>

#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"

namespace interpretation {

// The effective inclination I' of a deck's inc and str, in degrees, as the programs take it.
double effectiveInclination(double inc, double str);

// The dip of the body a reported dip stands for, in degrees from the direction of increasing
// position, downward (below 90 the body goes down towards larger positions).
//
// The programs report a dip as 2I' minus the phase angle of the anomaly, I' the effective
// inclination in degrees. Each window model is the vertical derivative of its body (a contact
// for edgefit, a thick dyke for dyke): on that input the reported dip is the body's. The field
// and its horizontal derivative are turned 90 degrees in phase from it, so on them the body's dip
// is 90 less (a thin sheet for edgefit, two sheets of opposite magnetisation from a dyke's top
// corners for dyke; checked with magforward). edgefit keeps only the size of the phase, so its
// dip fits the body's dip and a mirror image of it; on the field the sign of `susc` tells them
// apart for a body magnetised along the field (a positive susceptibility) where it can, and
// otherwise the one between 2I' - 90 and 2I' is taken.
double bodyDip(solutions::Program program, double reportedDip, double effectiveInclination,
               solutions::InputKind input, std::optional<double> susc = std::nullopt);

} // namespace interpretation
