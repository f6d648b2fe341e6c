#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forward/body.hpp"
#include "forward/line_stations.hpp"

namespace forward {

// A value with 17 significant digits, the shortest form that reads back as the same double
// (trailing zeros dropped): the exact window fits amplify the smallest rounding of the field.
std::string exactNumber(double value);

// The parameter, span-count and span records of a deck.
struct DeckHeader {
    double totf = 0.0;
    double inc = 0.0;
    double str = 0.0;
    std::vector<std::int64_t> spans;
    double tol = 0.0;
};

// A deck that edgefit and dyke read: the three records, then one "position value" line per
// station in the given order; stations that dropped out are left out.
std::string deckText(const DeckHeader& header, const std::vector<LineStation>& stations, const std::vector<double>& values);

// Line data: a header row "line,x,y,field,height", then one row per station with its map
// position; a dropped-out reading's field is `dummy`. LF line ends.
std::string lineDataText(std::string_view line, const std::vector<LineStation>& stations,
                         const std::vector<double>& values, std::string_view dummy);

// The bodies' outlines: a header row "body,kind,line,vertex,x,z,cut", then one row per vertex
// (body and vertex numbered from 1, line of the model file, cut 1 for a vertex on a cut drawn at
// the limits for a body without end). LF line ends.
std::string outlineText(const std::vector<Body>& bodies, const OutlineLimits& limits);

} // namespace forward
