#include "solutions/solution_filter.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <numeric>
#include <tuple>

#include "solutions/neighbour_index.hpp"

namespace solutions {

namespace {

constexpr std::string_view recordEnd = "\r\n";

// The rows of one line, segment, program and input: what one program made of one deck's profile.
using GroupKey = std::tuple<LineName, std::int32_t, int, int>;

std::map<GroupKey, std::vector<std::size_t>> keptGroups(const SolutionTable& table) {
    std::map<GroupKey, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const Solution& s = table.rows[i];
        if (!s.dropped) groups[{s.line, s.segment, static_cast<int>(s.program), static_cast<int>(s.input)}].push_back(i);
    }
    return groups;
}

std::optional<FilterRule> failedLimit(const Solution& s, const FilterSettings& f) {
    const MaybeNumber depth = s.depth;
    if (f.minDepth && !(depth && *depth >= *f.minDepth)) return FilterRule::minDepth;
    if (f.maxDepth && !(depth && *depth <= *f.maxDepth)) return FilterRule::maxDepth;
    if (f.belowGround && (!(depth && *depth > 0.0) || (s.groundDepth && *s.groundDepth < 0.0))) {
        return FilterRule::belowGround;
    }
    if (f.minGroundDepth && s.groundDepth && *s.groundDepth < *f.minGroundDepth) return FilterRule::minGroundDepth;
    if (f.maxGroundDepth && s.groundDepth && *s.groundDepth > *f.maxGroundDepth) return FilterRule::maxGroundDepth;
    const MaybeNumber dip = s.dip;
    if (f.minDip && !(dip && *dip >= *f.minDip)) return FilterRule::minDip;
    if (f.maxDip && !(dip && *dip <= *f.maxDip)) return FilterRule::maxDip;
    if (s.program == Program::dyke) {
        const MaybeNumber halfwidth = s.halfwidth;
        if (f.minHalfwidth && !(halfwidth && *halfwidth >= *f.minHalfwidth)) return FilterRule::minHalfwidth;
        if (f.maxHalfwidth && !(halfwidth && *halfwidth <= *f.maxHalfwidth)) return FilterRule::maxHalfwidth;
    }
    const MaybeNumber susc = s.susc;
    if (f.minSusc && !(susc && *susc >= *f.minSusc)) return FilterRule::minSusc;
    if (f.maxSusc && !(susc && *susc <= *f.maxSusc)) return FilterRule::maxSusc;
    if (f.positiveSusc && !(susc && *susc > 0.0)) return FilterRule::positiveSusc;
    if (f.withinWindow && s.windowFirst && s.windowLast) {
        const double low = std::min(*s.windowFirst, *s.windowLast);
        const double high = std::max(*s.windowFirst, *s.windowLast);
        if (!(s.x0 && *s.x0 >= low && *s.x0 <= high)) return FilterRule::withinWindow;
    }
    if (f.minDepthSteps && s.depthSteps && *s.depthSteps < *f.minDepthSteps) return FilterRule::minDepthSteps;
    if (f.maxDepthSteps && s.depthSteps && *s.depthSteps > *f.maxDepthSteps) return FilterRule::maxDepthSteps;
    if (f.maxMisfit && s.misfit && !(*s.misfit <= *f.maxMisfit)) return FilterRule::maxMisfit;
    return std::nullopt;
}

// Positions and depths of the rows of a group that have both, with a row height for the index.
struct PlacedRows {
    // Parallel to x and z: point p lies at x[p], z[p] and comes from table row rows[p].
    std::vector<std::size_t> rows;
    std::vector<double> x, z;
};

PlacedRows placed(const SolutionTable& table, const std::vector<std::size_t>& group, bool needPositiveDepth) {
    PlacedRows out;
    for (const std::size_t i : group) {
        const Solution& s = table.rows[i];
        if (!s.x0 || !s.depth) continue;
        // Reaches in percent of depth, and the logarithm in clusterGroup, need a depth above zero.
        if (needPositiveDepth && !(*s.depth > 0.0)) continue;
        out.rows.push_back(i);
        out.x.push_back(*s.x0);
        out.z.push_back(*s.depth);
    }
    return out;
}

// Needs at least one value; callers test for empty first. An even count gives the mean of the
// middle two: 1, 2, 4, 9 gives 3.
double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A row height that suits queries of reach `dz` around the typical depth of `z`.
double rowHeightFor(const Reach& dz, const std::vector<double>& z) {
    if (z.empty()) return 1.0;
    // This affects only speed, not results. If the reach comes out as zero or not finite,
    // NeighbourIndex uses 1.0 instead.
    return dz.at(std::fabs(medianOf(z)));
}

// Keeps a row only if at least agreeCount rows of other spans in its group lie within its reach.
// It counts rows, not spans, so two solutions of one other span count twice. The index is built
// before any row is dropped, so a row that fails here still supports its neighbours. The reach is
// taken at the row's own depth, so with percent reaches a deep row may find a shallow one that
// does not find it.
void markAgreement(SolutionTable& table, const FilterSettings& f, FilterSummary& summary) {
    const bool relative = f.agreeDx.percentOfDepth || f.agreeDz.percentOfDepth;
    std::vector<std::size_t> failing;
    std::vector<bool> agrees(table.rows.size(), false);
    for (const auto& [key, group] : keptGroups(table)) {
        const PlacedRows points = placed(table, group, false);
        const NeighbourIndex index(points.x, points.z, rowHeightFor(f.agreeDz, points.z));
        for (std::size_t p = 0; p < points.rows.size(); ++p) {
            const double z = points.z[p];
            const double dx = std::max(0.0, f.agreeDx.at(z));
            const double dz = std::max(0.0, f.agreeDz.at(z));
            // Without a positive depth a percent reach has no meaning, so the row finds no
            // agreement, though others may still count it.
            if (relative && !(z > 0.0)) continue;
            const std::int32_t span = table.rows[points.rows[p]].span;
            std::int32_t found = 0;
            // The point itself is visited too but shares its own span, so it does not count. The
            // search ends as soon as enough rows are found.
            index.forEachWithin(points.x[p], z, dx, dz, [&](std::size_t q) {
                if (table.rows[points.rows[q]].span != span) ++found;
                return found < f.agreeCount;
            });
            if (found >= f.agreeCount) agrees[points.rows[p]] = true;
        }
        for (const std::size_t i : group) {
            // Rows without x0 or depth were left out by placed(), so they fail here too.
            if (!agrees[i]) failing.push_back(i);
        }
    }
    for (const std::size_t i : failing) table.rows[i].dropped = FilterRule::agreement;
    summary.dropped[static_cast<std::size_t>(FilterRule::agreement)] += failing.size();
}

// Union-find over the points of one group.
class Components {
public:
    explicit Components(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }
    std::size_t root(std::size_t i) {
        while (parent_[i] != i) {
            // Pointing each visited entry at its grandparent shortens the path for later calls.
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void join(std::size_t a, std::size_t b) {
        a = root(a);
        b = root(b);
        // The smaller root wins, so the root of a component is its smallest point number.
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    std::vector<std::size_t> parent_;
};

// What orders solutions whatever order the rows came in.
using SolutionKey = std::tuple<std::optional<double>, std::optional<double>, std::int32_t, std::optional<double>,
                               std::optional<double>, std::optional<double>, std::int32_t>;

// An absent value sorts before any number. x0 and depth lead, and the report line comes last to
// separate solutions with equal values.
SolutionKey keyOf(const Solution& s) {
    return {s.x0, s.depth, s.span, s.dip, s.halfwidth, s.susc, s.reportLine};
}

// A member's value and the weight it counts by.
struct Weighted {
    double value;
    double weight;
};

// The value at which the weights below and above balance; the mean of the two values about
// the balance where it falls between them, so that equal weights give the plain median.
double weightedMedianOf(std::vector<Weighted> values) {
    // In one order whatever the members' order, so that the sums are too.
    std::sort(values.begin(), values.end(),
              [](const Weighted& a, const Weighted& b) { return std::tie(a.value, a.weight) < std::tie(b.value, b.weight); });
    double total = 0.0;
    for (const Weighted& v : values) total += v.weight;
    double below = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        below += values[i].weight;
        if (below * 2.0 == total && i + 1 < values.size()) return (values[i].value + values[i + 1].value) / 2.0;
        if (below * 2.0 > total) return values[i].value;
    }
    return values.back().value;
}

Spread spreadOf(std::vector<Weighted> values) {
    if (values.empty()) return {};
    const double median = weightedMedianOf(values);
    for (Weighted& v : values) v.value = std::fabs(v.value - median);
    return {median, weightedMedianOf(std::move(values))};
}

// A misfit below which solutions fit their readings as well as each other: it keeps a nearly
// exact fit of noise-free readings from outweighing all the others.
constexpr double closeFit = 0.005;

// How much each member counts in its cluster's values: all alike unless every member's misfit is
// measured; then by the inverse fourth power of its misfit, so that the solutions whose model
// explains the readings about them best give the cluster's place. A source's solutions spread
// most in depth where noise or the field of a neighbour shapes the windows that see it, and those
// are the windows whose models explain the readings about them worst.
std::vector<double> memberWeights(const SolutionTable& table, const std::vector<std::size_t>& members) {
    std::vector<double> weights(members.size(), 1.0);
    for (const std::size_t i : members) {
        if (!table.rows[i].misfit) return weights;
    }
    for (std::size_t k = 0; k < members.size(); ++k) {
        const double ratio = closeFit / std::max(closeFit, *table.rows[members[k]].misfit);
        weights[k] = (ratio * ratio) * (ratio * ratio);
    }
    return weights;
}

Cluster describeCluster(const SolutionTable& table, const std::vector<std::size_t>& members) {
    const Solution& first = table.rows[members.front()];
    Cluster c;
    c.line = first.line;
    c.segment = first.segment;
    c.program = first.program;
    c.input = first.input;
    c.count = members.size();
    const std::vector<double> weights = memberWeights(table, members);
    const auto collect = [&](auto get) {
        std::vector<Weighted> values;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::optional<double> v = get(table.rows[members[k]]);
            if (v) values.push_back({*v, weights[k]});
        }
        return values;
    };
    const auto medianOrNone = [](std::vector<Weighted> values) {
        return values.empty() ? std::nullopt : std::optional<double>(weightedMedianOf(std::move(values)));
    };
    c.x0 = spreadOf(collect([](const Solution& s) { return s.x0; }));
    c.depth = spreadOf(collect([](const Solution& s) { return s.depth; }));
    c.dip = spreadOf(collect([](const Solution& s) { return s.dip; }));
    if (c.program == Program::dyke) c.halfwidth = spreadOf(collect([](const Solution& s) { return s.halfwidth; }));
    c.susc = spreadOf(collect([](const Solution& s) { return s.susc; }));
    c.x = medianOrNone(collect([](const Solution& s) { return s.x; }));
    c.y = medianOrNone(collect([](const Solution& s) { return s.y; }));
    c.lon = medianOrNone(collect([](const Solution& s) { return s.lon; }));
    c.lat = medianOrNone(collect([](const Solution& s) { return s.lat; }));
    c.groundDepth = medianOrNone(collect([](const Solution& s) { return s.groundDepth; }));
    c.elevation = medianOrNone(collect([](const Solution& s) { return s.elevation; }));
    for (const std::size_t i : members) c.spans.push_back(table.rows[i].span);
    std::sort(c.spans.begin(), c.spans.end());
    c.spans.erase(std::unique(c.spans.begin(), c.spans.end()), c.spans.end());
    return c;
}

struct FoundCluster {
    Cluster cluster;
    std::vector<std::size_t> members;
    // Smallest key among the cluster's cores; it settles the order of clusters whose medians are
    // equal.
    SolutionKey smallest;
};

// The points of one group and the cluster reach about each: which points are neighbours.
class ClusterNeighbours {
public:
    ClusterNeighbours(const PlacedRows& points, const FilterSettings& f)
        : points_(points), f_(f), index_(points.x, points.z, rowHeightFor(f.clusterDz, points.z)) {}

    // The reach in position and in depth about a point at `depth`.
    std::pair<double, double> reachOf(double depth) const {
        return std::make_pair(std::max(0.0, f_.clusterDx.at(depth)), std::max(0.0, f_.clusterDz.at(depth)));
    }
    // Whether q is a neighbour of p, and how far it is in reaches (squared).
    std::optional<double> distance(std::size_t p, std::size_t q) const {
        const auto [dx, dz] = reachOf(std::min(points_.z[p], points_.z[q]));
        const double ex = std::fabs(points_.x[q] - points_.x[p]);
        const double ez = std::fabs(points_.z[q] - points_.z[p]);
        if (ex > dx || ez > dz) return std::nullopt;
        const double nx = dx > 0.0 ? ex / dx : 0.0;
        const double nz = dz > 0.0 ? ez / dz : 0.0;
        return nx * nx + nz * nz;
    }
    // Calls visit(q, squared distance in reaches) for every neighbour q of p, p itself included,
    // until visit returns false.
    template <class Visit>
    void forEach(std::size_t p, Visit&& visit) const {
        const auto [dxMax, dzMax] = reachOf(points_.z[p]);
        index_.forEachWithin(points_.x[p], points_.z[p], dxMax, dzMax, [&](std::size_t q) {
            const std::optional<double> d = distance(p, q);
            return !d || visit(q, *d);
        });
    }

private:
    const PlacedRows& points_;
    const FilterSettings& f_;
    const NeighbourIndex index_;
};

// Cells and bands are a little smaller than the reach, so that rounding never puts two points of
// a cell beyond reach of each other.
constexpr double cellMargin = 0.999;

std::int64_t clampedFloor(double value) {
    constexpr double limit = 4.0e18;
    const double cut = std::floor(value);
    return static_cast<std::int64_t>(std::max(-limit, std::min(limit, std::isfinite(cut) ? cut : limit)));
}

// Cells small enough that any two points of one are neighbours: a cell of clusterMin points
// makes all of them cores at once, and joins its cores without looking at each pair, so a
// dense spray costs no more than a sparse one. A cell is a band of depth (of a constant
// ratio of depths for reaches in percent) cut into columns as wide as the reach at the
// band's shallowest point; both a little smaller than the reach. Without usable cells every
// point is a cell of its own.
struct ClusterCells {
    using Key = std::pair<std::int64_t, std::int64_t>;
    struct Cell {
        Key key;
        std::size_t begin, end; // a run of `order`
    };

    bool usable = false;
    std::vector<Key> cellOf;
    std::vector<std::size_t> order;             // points of a cell together, sorted by x
    std::map<std::int64_t, double> shallowest;  // depth of the shallowest point of each band
    std::vector<Cell> cells;

    double columnWidth(std::int64_t band, const ClusterNeighbours& neighbours) const {
        const auto found = shallowest.find(band);
        return found == shallowest.end() ? 0.0 : cellMargin * neighbours.reachOf(found->second).first;
    }
    // The first cell at or after `key`.
    std::size_t cellAt(const Key& key) const {
        return static_cast<std::size_t>(std::lower_bound(cells.begin(), cells.end(), key,
                                                         [](const Cell& cell, const Key& k) { return cell.key < k; }) -
                                        cells.begin());
    }
};

ClusterCells clusterCells(const PlacedRows& points, const FilterSettings& f, const ClusterNeighbours& neighbours) {
    const std::size_t n = points.rows.size();
    const bool percentDz = f.clusterDz.percentOfDepth;
    const double bandStep =
        percentDz ? cellMargin * std::log1p(f.clusterDz.value / 100.0) : cellMargin * f.clusterDz.value;
    ClusterCells grid;
    grid.usable = std::isfinite(bandStep) && bandStep > 0.0 && f.clusterDx.value > 0.0 && std::isfinite(f.clusterDx.value);
    grid.cellOf.resize(n);
    grid.order.resize(n);
    std::iota(grid.order.begin(), grid.order.end(), std::size_t{0});
    if (grid.usable) {
        std::vector<std::int64_t> band(n);
        for (std::size_t p = 0; p < n; ++p) {
            band[p] = clampedFloor((percentDz ? std::log(points.z[p]) : points.z[p]) / bandStep);
            const auto [at, inserted] = grid.shallowest.emplace(band[p], points.z[p]);
            if (!inserted) at->second = std::min(at->second, points.z[p]);
        }
        for (std::size_t p = 0; p < n; ++p) {
            const double width = grid.columnWidth(band[p], neighbours);
            grid.cellOf[p] = {band[p], width > 0.0 ? clampedFloor(points.x[p] / width) : static_cast<std::int64_t>(p)};
        }
        std::sort(grid.order.begin(), grid.order.end(), [&](std::size_t a, std::size_t b) {
            return grid.cellOf[a] != grid.cellOf[b] ? grid.cellOf[a] < grid.cellOf[b] : points.x[a] < points.x[b];
        });
    }
    for (std::size_t at = 0; at < n;) {
        std::size_t next = at + 1;
        while (grid.usable && next < n && grid.cellOf[grid.order[next]] == grid.cellOf[grid.order[at]]) ++next;
        grid.cells.push_back({grid.cellOf[grid.order[at]], at, next});
        at = next;
    }
    return grid;
}

// The points with at least clusterMin neighbours, themselves included.
std::vector<bool> corePoints(const ClusterCells& grid, const FilterSettings& f, const ClusterNeighbours& neighbours) {
    std::vector<bool> core(grid.order.size(), false);
    for (const ClusterCells::Cell& cell : grid.cells) {
        const bool full = grid.usable && cell.end - cell.begin >= static_cast<std::size_t>(f.clusterMin);
        for (std::size_t at = cell.begin; at < cell.end; ++at) {
            const std::size_t p = grid.order[at];
            if (full) {
                core[p] = true;
                continue;
            }
            std::int64_t count = 0;
            neighbours.forEach(p, [&](std::size_t, double) { return ++count < f.clusterMin; });
            core[p] = count >= f.clusterMin;
        }
    }
    return core;
}

// Joins every two cores in reach of each other into one component.
void joinCores(const PlacedRows& points, const ClusterCells& grid, const std::vector<bool>& core,
               const ClusterNeighbours& neighbours, Components& components) {
    const std::size_t n = points.rows.size();
    if (!grid.usable) {
        for (std::size_t p = 0; p < n; ++p) {
            if (!core[p]) continue;
            neighbours.forEach(p, [&](std::size_t q, double) {
                if (core[q]) components.join(p, q);
                return true;
            });
        }
        return;
    }
    const std::vector<ClusterCells::Cell>& cells = grid.cells;
    // Cores of one cell are neighbours of each other.
    std::vector<std::vector<std::size_t>> cores(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
        for (std::size_t at = cells[c].begin; at < cells[c].end; ++at) {
            if (core[grid.order[at]]) cores[c].push_back(grid.order[at]);
        }
        for (std::size_t k = 1; k < cores[c].size(); ++k) components.join(cores[c][0], cores[c][k]);
    }
    // Two cells are joined by any pair of their cores in reach. A neighbour lies at most two
    // bands away (bands are a little thinner than the reach), in the columns that the
    // cell's x range widened by its widest reach covers.
    const auto joinIfInReach = [&](const std::vector<std::size_t>& from, const std::vector<std::size_t>& to) {
        for (const std::size_t p : from) {
            const double reach = neighbours.reachOf(points.z[p]).first;
            auto at = std::lower_bound(to.begin(), to.end(), points.x[p] - reach,
                                       [&](std::size_t q, double x) { return points.x[q] < x; });
            for (; at != to.end() && points.x[*at] <= points.x[p] + reach; ++at) {
                if (neighbours.distance(p, *at)) {
                    components.join(p, *at);
                    return;
                }
            }
        }
    };
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (cores[c].empty()) continue;
        const double low = points.x[cores[c].front()];
        const double high = points.x[cores[c].back()];
        double deepest = 0.0;
        for (const std::size_t p : cores[c]) deepest = std::max(deepest, points.z[p]);
        const double reach = neighbours.reachOf(deepest).first;
        for (std::int64_t b = cells[c].key.first - 2; b <= cells[c].key.first + 2; ++b) {
            const double width = grid.columnWidth(b, neighbours);
            if (!(width > 0.0)) continue;
            const ClusterCells::Key last{b, clampedFloor((high + reach) / width)};
            for (std::size_t d = grid.cellAt({b, clampedFloor((low - reach) / width)}); d < cells.size() && cells[d].key <= last;
                 ++d) {
                if (d <= c || cores[d].empty() || components.root(cores[c][0]) == components.root(cores[d][0])) continue;
                joinIfInReach(cores[c], cores[d]);
            }
        }
    }
}

// The rows of each component, known by the smallest key of its cores, which no row order
// changes: its cores, and every other point that has a core among its neighbours, given to the
// nearest such core's component.
std::map<SolutionKey, std::vector<std::size_t>> componentMembers(const SolutionTable& table, const PlacedRows& points,
                                                                 const std::vector<bool>& core,
                                                                 const ClusterNeighbours& neighbours,
                                                                 Components& components) {
    const std::size_t n = points.rows.size();
    std::map<std::size_t, SolutionKey> componentKey;
    for (std::size_t p = 0; p < n; ++p) {
        if (!core[p]) continue;
        const SolutionKey key = keyOf(table.rows[points.rows[p]]);
        const auto [at, inserted] = componentKey.emplace(components.root(p), key);
        if (!inserted && key < at->second) at->second = key;
    }
    std::map<SolutionKey, std::vector<std::size_t>> members;
    for (std::size_t p = 0; p < n; ++p) {
        if (core[p]) {
            members[componentKey[components.root(p)]].push_back(points.rows[p]);
            continue;
        }
        std::optional<std::pair<double, SolutionKey>> best;
        neighbours.forEach(p, [&](std::size_t q, double distance) {
            if (!core[q]) return true;
            std::pair<double, SolutionKey> candidate{distance, componentKey[components.root(q)]};
            if (!best || candidate < *best) best = std::move(candidate);
            return true;
        });
        if (best) members[best->second].push_back(points.rows[p]);
    }
    return members;
}

// Clusters one group: its cores (points with clusterMin neighbours) joined when in reach of each
// other, each other point given to the nearest core in reach, components of fewer than
// clusterMin rows left out.
void clusterGroup(const SolutionTable& table, const std::vector<std::size_t>& group, const FilterSettings& f,
                  std::vector<FoundCluster>& found) {
    const bool relative = f.clusterDx.percentOfDepth || f.clusterDz.percentOfDepth;
    const PlacedRows points = placed(table, group, relative);
    const std::size_t n = points.rows.size();
    if (n == 0) return;
    const ClusterNeighbours neighbours(points, f);
    const ClusterCells grid = clusterCells(points, f, neighbours);
    const std::vector<bool> core = corePoints(grid, f, neighbours);
    Components components(n);
    joinCores(points, grid, core, neighbours, components);
    for (auto& [key, rows] : componentMembers(table, points, core, neighbours, components)) {
        if (rows.size() < static_cast<std::size_t>(f.clusterMin)) continue;
        FoundCluster c{describeCluster(table, rows), std::move(rows), key};
        found.push_back(std::move(c));
    }
}

std::string mapCell(const std::optional<double>& value) { return value ? roundedText(*value, metreDecimals) : std::string(); }

// Medians and deviations of report values, which the reports give to 3 decimals (3 significant
// digits for susc): enough digits for a mean of two and for the deviations from it, without the
// binary noise of the subtraction ("5.081", not "5.080999999999904").
constexpr int clusterDecimals = 5;

std::string fixedCell(const std::optional<double>& value) { return value ? roundedText(*value, clusterDecimals) : std::string(); }

std::string suscCell(const std::optional<double>& value) {
    if (!value) return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", *value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

// The number a cell's text gives, for the GIS layer to hold what the CSV table writes.
std::optional<double> cellNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}


std::string spansText(const std::vector<std::int32_t>& spans) {
    std::string out;
    for (const std::int32_t span : spans) {
        if (!out.empty()) out += ' ';
        out += std::to_string(span);
    }
    return out;
}

} // namespace

std::string_view ruleOption(FilterRule rule) {
    switch (rule) {
    case FilterRule::minDepth: return "--min-depth";
    case FilterRule::maxDepth: return "--max-depth";
    case FilterRule::belowGround: return "--below-ground";
    case FilterRule::minGroundDepth: return "--min-ground-depth";
    case FilterRule::maxGroundDepth: return "--max-ground-depth";
    case FilterRule::minDip: return "--min-dip";
    case FilterRule::maxDip: return "--max-dip";
    case FilterRule::minHalfwidth: return "--min-halfwidth";
    case FilterRule::maxHalfwidth: return "--max-halfwidth";
    case FilterRule::minSusc: return "--min-susc";
    case FilterRule::maxSusc: return "--max-susc";
    case FilterRule::positiveSusc: return "--positive-susc";
    case FilterRule::withinWindow: return "--within-window";
    case FilterRule::minDepthSteps: return "--min-depth-steps";
    case FilterRule::maxDepthSteps: return "--max-depth-steps";
    case FilterRule::maxMisfit: return "--max-misfit";
    case FilterRule::agreement: return "--agree";
    case FilterRule::clusteredOnly: return "--clustered-only";
    }
    return "";
}

FilterResult filterSolutions(SolutionTable& table, const FilterSettings& f) {
    FilterResult result;
    FilterSummary& summary = result.summary;
    summary.solutions = table.rows.size();
    for (Solution& s : table.rows) {
        s.dropped.reset();
        s.cluster.reset();
        s.dropped = failedLimit(s, f);
        if (s.dropped) ++summary.dropped[static_cast<std::size_t>(*s.dropped)];
    }
    if (f.agreeCount > 0) markAgreement(table, f, summary);

    if (f.cluster) {
        std::vector<FoundCluster> found;
        for (const auto& [key, group] : keptGroups(table)) clusterGroup(table, group, f, found);
        std::sort(found.begin(), found.end(), [](const FoundCluster& a, const FoundCluster& b) {
            return std::tie(a.cluster.line, a.cluster.segment, a.cluster.program, a.cluster.input, a.cluster.x0.median,
                            a.cluster.depth.median, a.smallest) < std::tie(b.cluster.line, b.cluster.segment,
                                                                            b.cluster.program, b.cluster.input,
                                                                            b.cluster.x0.median, b.cluster.depth.median,
                                                                            b.smallest);
        });
        for (std::size_t k = 0; k < found.size(); ++k) {
            const auto id = static_cast<std::int64_t>(k + 1);
            found[k].cluster.id = id;
            for (const std::size_t i : found[k].members) table.rows[i].cluster = static_cast<std::int32_t>(id);
            summary.clustered += found[k].members.size();
            result.clusters.push_back(std::move(found[k].cluster));
        }
        summary.clusters = result.clusters.size();
        if (f.clusteredOnly) {
            for (Solution& s : table.rows) {
                if (s.dropped || s.cluster) continue;
                s.dropped = FilterRule::clusteredOnly;
                ++summary.dropped[static_cast<std::size_t>(FilterRule::clusteredOnly)];
            }
        }
    }
    for (const Solution& s : table.rows) {
        if (!s.dropped) ++summary.kept;
    }
    return result;
}

// Gives a line such as "120 solutions: 85 kept; dropped 30 by --min-depth, 5 by --agree; 4
// clusters hold 60". Rules that dropped nothing are left out.
std::string summaryLine(const FilterSummary& summary, bool clustered) {
    const auto plural = [](std::size_t n, std::string_view word) {
        return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
    };
    std::string out = plural(summary.solutions, "solution") + ": " + std::to_string(summary.kept) + " kept";
    std::string drops;
    // The counter is cast to a rule, so the enumerators must run from 0 without gaps up to
    // filterRuleCount.
    for (std::size_t r = 0; r < filterRuleCount; ++r) {
        if (summary.dropped[r] == 0) continue;
        drops += drops.empty() ? "; dropped " : ", ";
        drops += std::to_string(summary.dropped[r]) + " by " + std::string(ruleOption(static_cast<FilterRule>(r)));
    }
    out += drops;
    if (clustered) {
        out += "; " + plural(summary.clusters, "cluster") + (summary.clusters == 1 ? " holds " : " hold ") +
               std::to_string(summary.clustered);
    }
    return out;
}

std::string clusterCsvText(const std::vector<Cluster>& clusters, bool inputColumn) {
    std::string out = inputColumn ? "line,segment,program,input,cluster,count," : "line,segment,program,cluster,count,";
    out += "x0,x,y,depth,x0_mad,depth_mad,dip_mad,halfwidth_mad,susc_mad,dip,halfwidth,susc,spans";
    out.append(recordEnd);
    for (const Cluster& c : clusters) {
        appendCsvField(out, c.line);
        out += ',';
        appendCsvField(out, c.segment > 0 ? std::to_string(c.segment) : std::string());
        out += ',';
        out.append(programName(c.program));
        if (inputColumn) out.append(",").append(inputKindName(c.input));
        for (const std::string& cell :
             {std::to_string(c.id), std::to_string(c.count), fixedCell(c.x0.median), mapCell(c.x),
              mapCell(c.y), fixedCell(c.depth.median), fixedCell(c.x0.mad), fixedCell(c.depth.mad),
              fixedCell(c.dip.mad), fixedCell(c.halfwidth.mad), suscCell(c.susc.mad), fixedCell(c.dip.median),
              fixedCell(c.halfwidth.median), suscCell(c.susc.median), spansText(c.spans)}) {
            out += ',';
            appendCsvField(out, cell);
        }
        out.append(recordEnd);
    }
    return out;
}

namespace {

using Number = std::optional<double>;

// One field of the cluster layer: a number or a text of a cluster.
struct ClusterField {
    std::string name;
    GisFieldType type;
    std::function<Number(const Cluster&)> number;
    std::function<std::string(const Cluster&)> text;
    std::string shortName = {};
};

// The values the CSV table writes, so that both give one number.
Number fixedNumber(const Number& value) { return cellNumber(fixedCell(value)); }
Number suscNumber(const Number& value) { return cellNumber(suscCell(value)); }
Number mapNumber(const Number& value) { return value ? Number(rounded(*value, metreDecimals)) : std::nullopt; }

const std::vector<ClusterField>& clusterFields() {
    using T = GisFieldType;
    static const std::vector<ClusterField> fields = {
        {"line", T::text, {}, [](const Cluster& c) { return c.line; }},
        {"segment", T::integer, [](const Cluster& c) { return c.segment > 0 ? Number(c.segment) : std::nullopt; }, {}},
        {"program", T::text, {}, [](const Cluster& c) { return std::string(programName(c.program)); }},
        {"input", T::text, {}, [](const Cluster& c) { return std::string(inputKindName(c.input)); }},
        {"cluster", T::integer, [](const Cluster& c) { return Number(static_cast<double>(c.id)); }, {}},
        {"count", T::integer, [](const Cluster& c) { return Number(static_cast<double>(c.count)); }, {}},
        {"x0", T::real, [](const Cluster& c) { return fixedNumber(c.x0.median); }, {}},
        {"x", T::real, [](const Cluster& c) { return mapNumber(c.x); }, {}},
        {"y", T::real, [](const Cluster& c) { return mapNumber(c.y); }, {}},
        {"depth", T::real, [](const Cluster& c) { return fixedNumber(c.depth.median); }, {}},
        {"x0_mad", T::real, [](const Cluster& c) { return fixedNumber(c.x0.mad); }, {}},
        {"depth_mad", T::real, [](const Cluster& c) { return fixedNumber(c.depth.mad); }, {}},
        {"dip_mad", T::real, [](const Cluster& c) { return fixedNumber(c.dip.mad); }, {}},
        // A Shapefile's field names hold 10 characters.
        {"halfwidth_mad", T::real, [](const Cluster& c) { return fixedNumber(c.halfwidth.mad); }, {}, "hwidth_mad"},
        {"susc_mad", T::real, [](const Cluster& c) { return suscNumber(c.susc.mad); }, {}},
        {"dip", T::real, [](const Cluster& c) { return fixedNumber(c.dip.median); }, {}},
        {"halfwidth", T::real, [](const Cluster& c) { return fixedNumber(c.halfwidth.median); }, {}},
        {"susc", T::real, [](const Cluster& c) { return suscNumber(c.susc.median); }, {}},
        {"spans", T::text, {}, [](const Cluster& c) { return spansText(c.spans); }},
    };
    return fields;
}

// The clusters, read when the layer is written.
class ClusterFeatures : public GisFeatureSource {
public:
    explicit ClusterFeatures(std::shared_ptr<const std::vector<Cluster>> clusters) : clusters_(std::move(clusters)) {}
    bool next() override { return ++at_ < clusters_->size(); }
    bool point(double& x, double& y) const override {
        const Cluster& c = (*clusters_)[at_];
        if (!c.x || !c.y) return false;
        x = *mapNumber(c.x);
        y = *mapNumber(c.y);
        return true;
    }
    Number number(std::size_t field) const override { return clusterFields()[field].number((*clusters_)[at_]); }
    void text(std::size_t field, std::string& out) const override { out.append(clusterFields()[field].text((*clusters_)[at_])); }

private:
    std::shared_ptr<const std::vector<Cluster>> clusters_;
    std::size_t at_ = static_cast<std::size_t>(-1);
};

} // namespace

GisLayer clusterLayer(std::shared_ptr<const std::vector<Cluster>> clusters, std::string name) {
    GisLayer layer;
    layer.name = std::move(name);
    for (const ClusterField& field : clusterFields()) layer.fields.push_back({field.name, field.type, {}, {}, field.shortName});
    layer.source = std::make_shared<ClusterFeatures>(std::move(clusters));
    return layer;
}

GisLayer clusterLayer(const std::vector<Cluster>& clusters, std::string name) {
    return clusterLayer(std::make_shared<const std::vector<Cluster>>(clusters), std::move(name));
}

} // namespace solutions
