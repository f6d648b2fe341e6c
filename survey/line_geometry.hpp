#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "survey/projection.hpp"

namespace survey {

// The straight best fit of a line's readings (total least squares: the principal axis of the
// points' scatter), directed from the first reading of the data towards the last.
struct LineFit {
    Point centre;
    Point direction; // unit vector
};
LineFit fitLine(const std::vector<Point>& points);

// Angle in degrees (0 to 90) between the straight fits of the first and the last third of the
// points: how much the line bends. 0 for fewer than 6 points.
double bendAngle(const std::vector<Point>& points);

// The readings placed on the distance axis.
struct PlacedLine {
    Point origin;        // map point of distance 0, on the best-fit line
    Point lineDirection; // unit vector of the best-fit line
    Point axisDirection; // unit vector of the distance axis
    double maxOffset = 0.0;          // largest distance of a reading from the best-fit line
    std::vector<std::size_t> order;  // reading indices in order along the axis
    std::vector<double> distances;   // their distances, ascending, the first 0
};

// Places `points` on the axis `axis` (unit vector; the line's own direction when absent). With
// an axis oblique to the line, distance is the coordinate along the axis, so that the origin
// plus lineDirection * d / (lineDirection . axis) is the point on the line at distance d.
PlacedLine placeOnAxis(const std::vector<Point>& points, const LineFit& fit, std::optional<Point> axis);

// Half-open index ranges [first, last) of `distances` (ascending) between gaps wider than
// `gapFactor` times the median spacing.
struct Range {
    std::size_t first = 0;
    std::size_t last = 0;
};
std::vector<Range> splitAtGaps(const std::vector<double>& distances, double gapFactor);

// Median of the differences between neighbours in distances[first, last); 0 for fewer than two.
double medianSpacing(const std::vector<double>& distances, Range range);

// Even positions from the first distance in steps of `spacing` up to the last, and values
// interpolated linearly at them. Positions are first + k * spacing.
std::vector<double> evenPositions(double first, double last, double spacing);
std::vector<double> interpolate(const std::vector<double>& distances, const std::vector<double>& values,
                                const std::vector<double>& at);

// Azimuth of a map direction, degrees clockwise from the grid's north, in [0, 360).
double gridAzimuth(Point direction);
// A unit map vector at grid azimuth `degrees`.
Point directionOfAzimuth(double degrees);
// An angle brought into [0, 360).
double normalizedDegrees(double degrees);

// The span (a step in profile points, 1 or more) whose window of `gaps` steps covers `window`
// metres at `spacing`: the smallest span with span * gaps * spacing >= window, give or take
// 0.01% of the window for rounding.
std::int32_t spanForWindow(double window, int gaps, double spacing);

} // namespace survey
