/*
 * Fits a straight line to map points, places them along a distance axis, and splits and resamples
 * the result. fitLine gives the centre and direction that placeOnAxis needs; its ascending
 * distances are what splitAtGaps, medianSpacing and interpolate expect. The functions keep no
 * state between calls.
 */
#include "survey/line_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace survey {

namespace {

constexpr double pi = 3.14159265358979323846;

// Principal axis of a 2x2 scatter: the angle theta with tan(2 theta) = 2 sxy / (sxx - syy).
Point principalAxis(const std::vector<Point>& points, std::size_t first, std::size_t last, Point& centre) {
    const double count = static_cast<double>(last - first);
    double mx = 0.0;
    double my = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        mx += points[i].x;
        my += points[i].y;
    }
    mx /= count;
    my /= count;
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        const double dx = points[i].x - mx;
        const double dy = points[i].y - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    centre = {mx, my};
    // atan2 copes with sxx equal to syy and picks the long axis: for points running due north, sxx
    // and sxy are 0, atan2(0, negative) is pi, and theta is 90 degrees.
    const double theta = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    Point direction{std::cos(theta), std::sin(theta)};
    // An axis has two senses; the step from the first to the last point decides which one is
    // returned.
    const double along = (points[last - 1].x - points[first].x) * direction.x + (points[last - 1].y - points[first].y) * direction.y;
    if (along < 0.0) direction = {-direction.x, -direction.y};
    return direction;
}

} // namespace

LineFit fitLine(const std::vector<Point>& points) {
    LineFit fit;
    if (points.empty()) return fit;
    fit.direction = principalAxis(points, 0, points.size(), fit.centre);
    return fit;
}

double bendAngle(const std::vector<Point>& points) {
    if (points.size() < 6) return 0.0;
    const std::size_t third = points.size() / 3;
    Point ignored;
    const Point head = principalAxis(points, 0, third, ignored);
    const Point tail = principalAxis(points, points.size() - third, points.size(), ignored);
    // The absolute value ignores the sense of the fits, so the angle stays within 0 to 90; min
    // keeps rounding above 1 from giving NaN in acos.
    const double cosine = std::min(1.0, std::fabs(head.x * tail.x + head.y * tail.y));
    return std::acos(cosine) * 180.0 / pi;
}

PlacedLine placeOnAxis(const std::vector<Point>& points, const LineFit& fit, std::optional<Point> axis) {
    PlacedLine placed;
    placed.lineDirection = fit.direction;
    placed.axisDirection = axis ? *axis : fit.direction;
    const Point u = placed.lineDirection;
    const Point n = placed.axisDirection;
    std::vector<double> coordinate(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].x - fit.centre.x;
        const double dy = points[i].y - fit.centre.y;
        coordinate[i] = dx * n.x + dy * n.y;
        // The cross product with the unit vector u is the distance at right angles to the fitted
        // line, even when the axis is oblique.
        placed.maxOffset = std::max(placed.maxOffset, std::fabs(dx * u.y - dy * u.x));
    }
    placed.order.resize(points.size());
    std::iota(placed.order.begin(), placed.order.end(), std::size_t{0});
    // Stable, so readings with equal coordinates stay in data order.
    std::stable_sort(placed.order.begin(), placed.order.end(),
                     [&](std::size_t a, std::size_t b) { return coordinate[a] < coordinate[b]; });
    const double start = points.empty() ? 0.0 : coordinate[placed.order.front()];
    placed.distances.reserve(points.size());
    for (const std::size_t i : placed.order) placed.distances.push_back(coordinate[i] - start);
    // The point on the line whose axis coordinate is `start`.
    const double along = start / (u.x * n.x + u.y * n.y);
    // With u = (0.6, 0.8), n = (0, 1) and start = -80, along is -100 and the origin lies (-60,
    // -80) from the centre. The axis must not be perpendicular to the line, or the divisor is 0.
    placed.origin = {fit.centre.x + u.x * along, fit.centre.y + u.y * along};
    return placed;
}

double medianSpacing(const std::vector<double>& distances, Range range) {
    if (range.last - range.first < 2) return 0.0;
    std::vector<double> steps;
    steps.reserve(range.last - range.first - 1);
    for (std::size_t i = range.first + 1; i < range.last; ++i) steps.push_back(distances[i] - distances[i - 1]);
    const std::size_t middle = steps.size() / 2;
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(middle), steps.end());
    const double upper = steps[middle];
    if (steps.size() % 2 == 1) return upper;
    // nth_element leaves the smaller half in front, unsorted, so its maximum is the other middle
    // value: steps 10, 30, 10, 20 give 10 and 20, median 15.
    const double lower = *std::max_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(middle));
    return 0.5 * (lower + upper);
}

std::vector<Range> splitAtGaps(const std::vector<double>& distances, double gapFactor) {
    std::vector<Range> ranges;
    if (distances.empty()) return ranges;
    const double limit = gapFactor * medianSpacing(distances, {0, distances.size()});
    std::size_t first = 0;
    for (std::size_t i = 1; i < distances.size(); ++i) {
        // Distances 0, 10, 20, 60, 70 with factor 3 have a limit of 30 and give [0, 3) and [3, 5).
        // With a median of 0 any positive step would count as a gap, so nothing is split.
        if (limit > 0.0 && distances[i] - distances[i - 1] > limit) {
            ranges.push_back({first, i});
            first = i;
        }
    }
    ranges.push_back({first, distances.size()});
    return ranges;
}

std::vector<double> evenPositions(double first, double last, double spacing) {
    std::vector<double> positions;
    // Written as a negation so that NaN is refused too.
    if (!(spacing > 0.0)) return positions;
    // A hair of tolerance keeps the last reading when (last - first) is a whole number of steps.
    const auto steps = static_cast<std::size_t>(std::floor((last - first) / spacing * (1.0 + 1e-12)));
    positions.reserve(steps + 1);
    for (std::size_t k = 0; k <= steps; ++k) positions.push_back(first + static_cast<double>(k) * spacing);
    return positions;
}

std::vector<double> interpolate(const std::vector<double>& distances, const std::vector<double>& values,
                                const std::vector<double>& at) {
    std::vector<double> out;
    out.reserve(at.size());
    // j never moves back, so `at` must ascend.
    std::size_t j = 0;
    for (const double d : at) {
        while (j + 2 < distances.size() && distances[j + 1] < d) ++j;
        if (distances.size() == 1) {
            out.push_back(values[0]);
            continue;
        }
        const double d0 = distances[j];
        const double d1 = distances[j + 1];
        // Positions before the first distance take its value; equal neighbours are caught here
        // before they could divide by 0.
        if (d1 == d0 || d <= d0) {
            out.push_back(values[j]);
        } else if (d >= d1) {
            out.push_back(values[j + 1]);
        } else {
            const double t = (d - d0) / (d1 - d0);
            out.push_back(values[j] + t * (values[j + 1] - values[j]));
        }
    }
    return out;
}

double normalizedDegrees(double degrees) {
    double out = std::fmod(degrees, 360.0);
    if (out < 0.0) out += 360.0;
    // A tiny negative angle plus 360 can round to 360 itself, which must become 0.
    if (out >= 360.0) out -= 360.0;
    return out;
}

// x comes first in atan2, so the angle runs clockwise from north: east (1, 0) gives 90.
double gridAzimuth(Point direction) { return normalizedDegrees(std::atan2(direction.x, direction.y) * 180.0 / pi); }

Point directionOfAzimuth(double degrees) {
    const double radians = degrees * pi / 180.0;
    return {std::sin(radians), std::cos(radians)};
}

std::int32_t spanForWindow(double window, int gaps, double spacing) {
    const double steps = window / (static_cast<double>(gaps) * spacing);
    // Relative slack, so that a window of k steps is not pushed to k + 1 by rounding, nor by
    // positions projected from longitude and latitude, which come out a few millionths short.
    const double span = std::ceil(steps * (1.0 - 1e-4));
    // A window of 100 with 4 gaps at spacing 10 is 2.5 steps, so span 3. NaN and windows of 0 or
    // less give 1, and the cap below keeps the conversion in range.
    if (!(span >= 1.0)) return 1;
    if (span > 1e9) return 1000000000;
    return static_cast<std::int32_t>(span);
}

} // namespace survey
