#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace solutions {

// Points in (x, z) for box queries: the points are sorted by row (z cut into bands of a fixed
// height) and by x within a row, so a query visits only the rows its box reaches and, in each,
// only the run of points inside the box's x range. Building is a sort; a query costs a binary
// search per occupied row plus the points it returns.
class NeighbourIndex {
public:
    // `rowHeight` is a typical vertical reach of the queries; any positive value gives the same
    // answers, a fitting one gives them fastest.
    NeighbourIndex(const std::vector<double>& x, const std::vector<double>& z, double rowHeight);

    // Calls visit(j) for every point j with |x[j] - x0| <= dx and |z[j] - z0| <= dz, in no set
    // order, until visit returns false.
    template <class Visit>
    void forEachWithin(double x0, double z0, double dx, double dz, Visit&& visit) const {
        const std::int64_t lastRow = rowOf(z0 + dz);
        std::size_t at = lowerBound(rowOf(z0 - dz), x0 - dx);
        while (at < entries_.size() && entries_[at].row <= lastRow) {
            const Entry& entry = entries_[at];
            if (entry.x > x0 + dx) {
                at = lowerBound(entry.row + 1, x0 - dx);
                continue;
            }
            if (entry.x < x0 - dx) { // a later row, reached from one with nothing in the box
                at = lowerBound(entry.row, x0 - dx);
                continue;
            }
            if (entry.z >= z0 - dz && entry.z <= z0 + dz && !visit(entry.index)) return;
            ++at;
        }
    }

private:
    struct Entry {
        std::int64_t row;
        double x;
        double z;
        std::size_t index;
    };
    std::int64_t rowOf(double z) const;
    std::size_t lowerBound(std::int64_t row, double x) const;

    double rowHeight_;
    std::vector<Entry> entries_;
};

} // namespace solutions
