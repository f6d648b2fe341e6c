/*
 * Sorts the points by depth row and then by x, and finds by binary search where a given row and x
 * fall in that order. The comparisons of the sort and of lowerBound must stay alike, and queries
 * must take their rows from rowOf, or the search would skip points.
 */
#include "solutions/neighbour_index.hpp"

#include <algorithm>
#include <cmath>

namespace solutions {

NeighbourIndex::NeighbourIndex(const std::vector<double>& x, const std::vector<double>& z, double rowHeight)
    : rowHeight_(std::isfinite(rowHeight) && rowHeight > 0.0 ? rowHeight : 1.0) {
    entries_.reserve(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) entries_.push_back({rowOf(z[i]), x[i], z[i], i});
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.row != b.row ? a.row < b.row : a.x < b.x;
    });
}

std::int64_t NeighbourIndex::rowOf(double z) const {
    // Rows far beyond any depth are clamped; the query's exact test still decides.
    constexpr double limit = 4.0e18;
    const double row = std::floor(z / rowHeight_);
    // The negated test also catches NaN, which lands in the lowest row instead of reaching an
    // undefined cast.
    if (!(row > -limit)) return static_cast<std::int64_t>(-limit);
    // The limit leaves room for the row + 1 that forEachWithin asks for.
    if (!(row < limit)) return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(row);
}

std::size_t NeighbourIndex::lowerBound(std::int64_t row, double x) const {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(row, x),
                                        [](const Entry& e, const std::pair<std::int64_t, double>& key) {
                                            return e.row != key.first ? e.row < key.first : e.x < key.second;
                                        });
    return static_cast<std::size_t>(found - entries_.begin());
}

} // namespace solutions
