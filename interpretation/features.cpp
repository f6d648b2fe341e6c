/*
 * Chains sources on neighbouring survey lines into elongated features and measures the strike,
 * length and depth of each chain. The lines are first merged by name, turned to one direction and
 * sorted across the survey, and each usable source is filed under the rank of its line. One sweep
 * over the ranks then extends, ages or ends the growing chains, and starts new ones from the
 * sources left over. Sources are handled by their index in the caller's span throughout, so a
 * chain is a list of indices in line order. Only after the sweep are short chains dropped and the
 * rest sorted, numbered and measured.
 */
#include "interpretation/features.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace interpretation {

namespace {

constexpr double degree = std::numbers::pi / 180.0;
// A line this far off the survey's direction (a tie line) crosses no feature.
constexpr double mostLineTurn = 45.0;
// The sources whose best line is a feature's course.
constexpr std::size_t courseSources = 4;

struct Vector {
    double x = 0.0, y = 0.0;
};
Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
Vector operator*(double s, Vector a) { return {s * a.x, s * a.y}; }
double dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y; }
// For unit vectors this is the sine of the angle from a to b, so it is 0 where they are parallel.
double cross(Vector a, Vector b) { return a.x * b.y - a.y * b.x; }
double length(Vector a) { return std::hypot(a.x, a.y); }
// A zero vector stays zero instead of dividing by 0; callers rely on that for lines without length
// and for sources at the same place.
Vector unit(Vector a) {
    const double l = length(a);
    return l > 0.0 ? Vector{a.x / l, a.y / l} : Vector{};
}

// A survey line taken in order across the survey: its middle and direction.
struct OrderedLine {
    std::string name;
    Vector middle;
    Vector direction;
    double offset = 0.0;
};

std::vector<OrderedLine> orderLines(std::span<const MapLine> lines) {
    std::map<std::string, std::vector<const MapLine*>> byName;
    for (const MapLine& line : lines) byName[line.line].push_back(&line);
    std::vector<OrderedLine> ordered;
    for (const auto& [name, parts] : byName) {
        OrderedLine line;
        line.name = name;
        Vector sum, along;
        for (const MapLine* part : parts) {
            const Vector start{part->startX, part->startY}, end{part->endX, part->endY};
            sum = sum + 0.5 * (start + end);
            const Vector d = end - start;
            // A segment that runs against the sum so far is flipped before it is added, since
            // opposite segments of one line would otherwise cancel out.
            along = along + (dot(d, along) < 0.0 ? -1.0 : 1.0) * d;
        }
        line.middle = (1.0 / static_cast<double>(parts.size())) * sum;
        line.direction = unit(along);
        // A line whose segments have no length has no direction to order it by, so it gets no rank
        // and its sources join no feature.
        if (length(line.direction) > 0.0) ordered.push_back(line);
    }
    if (ordered.empty()) return ordered;
    Vector mean;
    for (const OrderedLine& line : ordered) mean = mean + (dot(line.direction, ordered.front().direction) < 0.0 ? -1.0 : 1.0) * line.direction;
    mean = unit(mean);
    // Across the lines from south to north (from west to east across lines that run north-south).
    Vector across{-mean.y, mean.x};
    // The tolerance keeps rounding in a nearly zero y from choosing the sense. A mean of (-1, 0)
    // gives (0, -1), which is turned to (0, 1).
    if (across.y < -1e-9 || (std::fabs(across.y) <= 1e-9 && across.x < 0.0)) across = -1.0 * across;
    std::vector<OrderedLine> kept;
    for (OrderedLine& line : ordered) {
        if (std::fabs(dot(line.direction, mean)) < std::cos(mostLineTurn * degree)) continue;
        if (dot(line.direction, mean) < 0.0) line.direction = -1.0 * line.direction;
        // Measured from the first line by name, kept or not; only the differences between offsets
        // matter to the sort.
        line.offset = dot(line.middle - ordered.front().middle, across);
        kept.push_back(line);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const OrderedLine& a, const OrderedLine& b) { return a.offset < b.offset; });
    return kept;
}

// The direction of the line that fits the points best (their principal axis), pointing from
// the first towards the last.
Vector bestDirection(const std::vector<Vector>& points) {
    Vector centre;
    for (const Vector& p : points) centre = centre + p;
    centre = (1.0 / static_cast<double>(points.size())) * centre;
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const Vector& p : points) {
        const Vector d = p - centre;
        sxx += d.x * d.x;
        syy += d.y * d.y;
        sxy += d.x * d.y;
    }
    // Half the angle of the doubled covariance gives the axis of largest spread: for (0, 0) and
    // (1, 1), sxx = syy = sxy = 0.5, so atan2(1, 0) is 90 degrees and the axis lies at 45.
    const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    Vector direction{std::cos(angle), std::sin(angle)};
    if (dot(direction, points.back() - points.front()) < 0.0) direction = -1.0 * direction;
    return direction;
}

// A chain still being extended: firstLine is a rank in the ordered lines, and misses counts the
// lines in a row without a source, going back to 0 at each link.
struct Growing {
    SourceKind kind = SourceKind::sheet;
    std::vector<std::size_t> sources;
    std::size_t firstLine = 0;
    std::size_t misses = 0;
};

} // namespace

std::vector<Feature> linkFeatures(std::span<const PlacedSource> sources, std::span<const MapLine> lines,
                                  const FeatureSettings& settings) {
    const std::vector<OrderedLine> ordered = orderLines(lines);
    std::map<std::string, std::size_t> rankOf;
    for (std::size_t r = 0; r < ordered.size(); ++r) rankOf.emplace(ordered[r].name, r);
    std::vector<std::vector<std::size_t>> onLine(ordered.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto rank = rankOf.find(sources[i].line);
        if (rank != rankOf.end() && std::isfinite(sources[i].x) && std::isfinite(sources[i].y)) onLine[rank->second].push_back(i);
    }
    const auto at = [&](std::size_t i) { return Vector{sources[i].x, sources[i].y}; };

    std::vector<Growing> growing, ended;
    for (std::size_t r = 0; r < ordered.size(); ++r) {
        const OrderedLine& line = ordered[r];
        struct Pair {
            double distance;
            std::size_t feature, source;
        };
        // Every admissible link to this line is gathered before one is made, so the indices into
        // `growing` hold until the links are applied.
        std::vector<Pair> pairs;
        for (std::size_t f = 0; f < growing.size(); ++f) {
            const Growing& feature = growing[f];
            const Vector last = at(feature.sources.back());
            // Where the feature's course meets this line: straight across from a lone source, or
            // along the course where it crosses the line at a fair angle.
            Vector reached = line.middle + dot(last - line.middle, line.direction) * line.direction;
            std::optional<Vector> course;
            if (feature.sources.size() >= 2) {
                std::vector<Vector> points;
                const std::size_t first = feature.sources.size() > courseSources ? feature.sources.size() - courseSources : 0;
                for (std::size_t k = first; k < feature.sources.size(); ++k) points.push_back(at(feature.sources[k]));
                course = bestDirection(points);
                const double crossing = cross(*course, line.direction);
                // A sine of 0.2 is about 11.5 degrees. Below that the crossing point runs far off
                // along the line, so the point straight across is kept.
                if (std::fabs(crossing) > 0.2) {
                    // Solves cross(last + t course - middle, direction) = 0. With last (0, 0),
                    // course (0, 1), middle (50, 100) and direction (1, 0), t = -100 / -1 = 100
                    // and the feature reaches (0, 100).
                    const double t = cross(line.middle - last, line.direction) / crossing;
                    reached = last + t * *course;
                }
            }
            for (const std::size_t s : onLine[r]) {
                if (sources[s].kind != feature.kind) continue;
                const Vector p = at(s);
                const double distance = length(p - reached);
                const double depth = 0.5 * (sources[s].depth + sources[feature.sources.back()].depth);
                // With the default settings, depths of 80 and 120 allow 100 + 0.5 * 100 = 150
                // metres. The negated test also turns away a depth that is NaN, so none gets into
                // the sort of a linked feature's depths.
                if (!(distance <= settings.reach + settings.reachPercent / 100.0 * depth)) continue;
                if (course) {
                    const Vector step = unit(p - last);
                    // Rounding can take the product of two unit vectors just past 1, where acos
                    // gives NaN, hence the clamp. A source exactly at the last one has a zero step
                    // and counts as a turn of 90 degrees.
                    const double turn = std::acos(std::clamp(dot(step, *course), -1.0, 1.0)) / degree;
                    if (!(turn <= settings.bend)) continue;
                }
                pairs.push_back({distance, f, s});
            }
        }
        // Taking the links from the shortest up settles rivalry for a source or a feature; equal
        // distances keep the order in which they were gathered.
        std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
        std::vector<bool> featureTaken(growing.size(), false);
        std::map<std::size_t, bool> sourceTaken;
        for (const Pair& pair : pairs) {
            if (featureTaken[pair.feature] || sourceTaken[pair.source]) continue;
            featureTaken[pair.feature] = true;
            sourceTaken[pair.source] = true;
            growing[pair.feature].sources.push_back(pair.source);
            growing[pair.feature].misses = 0;
        }
        std::vector<Growing> still;
        for (std::size_t f = 0; f < growing.size(); ++f) {
            // The count goes up only for a feature that took nothing here. With a gap of 1 the
            // first miss leaves it growing and a second in a row ends it.
            if (!featureTaken[f] && ++growing[f].misses > settings.gap) ended.push_back(std::move(growing[f]));
            else still.push_back(std::move(growing[f]));
        }
        growing = std::move(still);
        // New chains start only after the links and misses are settled, so none is charged a miss
        // on its own first line and no chain holds two sources of one line.
        for (const std::size_t s : onLine[r]) {
            if (!sourceTaken[s]) growing.push_back({sources[s].kind, {s}, r, 0});
        }
    }
    // Chains still growing after the last line end here, whatever their misses.
    ended.insert(ended.end(), std::make_move_iterator(growing.begin()), std::make_move_iterator(growing.end()));

    // These point into `ended`, which must not change from here on.
    std::vector<const Growing*> kept;
    for (const Growing& g : ended) {
        // A strike and a length need two points, so a minLines of 0 or 1 works as 2.
        if (g.sources.size() >= std::max<std::size_t>(settings.minLines, 2)) kept.push_back(&g);
    }
    // In the order they start: by line, then along it.
    const auto along = [&](const Growing* g) { return dot(at(g->sources.front()), ordered[g->firstLine].direction); };
    std::stable_sort(kept.begin(), kept.end(), [&](const Growing* a, const Growing* b) {
        return a->firstLine != b->firstLine ? a->firstLine < b->firstLine : along(a) < along(b);
    });
    std::vector<Feature> features;
    for (const Growing* g : kept) {
        Feature feature;
        feature.id = static_cast<std::int64_t>(features.size()) + 1;
        feature.kind = g->kind;
        feature.sources = g->sources;
        feature.lines = g->sources.size();
        std::vector<Vector> points;
        std::vector<double> depths;
        for (const std::size_t s : g->sources) {
            points.push_back(at(s));
            depths.push_back(sources[s].depth);
        }
        const Vector direction = bestDirection(points);
        // With x first, atan2 gives the angle clockwise from north.
        double strike = std::atan2(direction.x, direction.y) / degree;
        // Both senses of a line fold to one strike: (-1, 1) gives -45, then 315, then 135, and (1,
        // -1) gives 135 as well.
        strike = std::fmod(strike + 360.0, 180.0);
        feature.strike = strike;
        // The straight distance between the end sources, not the path through those between.
        feature.length = length(points.back() - points.front());
        std::sort(depths.begin(), depths.end());
        const std::size_t m = depths.size();
        feature.depth = m % 2 == 1 ? depths[m / 2] : 0.5 * (depths[m / 2 - 1] + depths[m / 2]);
        feature.depthMin = depths.front();
        feature.depthMax = depths.back();
        features.push_back(std::move(feature));
    }
    return features;
}

} // namespace interpretation
