#include "solutions/neighbour_index.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace solutions {
namespace {

// Every box query visits exactly the points in the box, whatever the row height: a point of a
// later row that lies left of the box is not in it, however close its depth.
TEST(NeighbourIndex, VisitsExactlyThePointsInTheBox) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(0.0, 1000.0);
    std::uniform_real_distribution<double> down(0.0, 100.0);
    std::vector<double> x, z;
    for (int i = 0; i < 400; ++i) {
        x.push_back(along(random));
        z.push_back(down(random));
    }
    x.push_back(0.0); // far left, one row below the query at (1000, 50.5)
    z.push_back(51.2);
    x.push_back(1000.0);
    z.push_back(50.5);
    for (const double rowHeight : {0.3, 1.0, 4.0, 25.0}) {
        const NeighbourIndex index(x, z, rowHeight);
        for (std::size_t q = 0; q < x.size(); q += 7) {
            for (const double reach : {0.5, 1.0, 6.0}) {
                std::vector<std::size_t> visited;
                index.forEachWithin(x[q], z[q], reach * 3, reach, [&](std::size_t j) {
                    visited.push_back(j);
                    return true;
                });
                std::sort(visited.begin(), visited.end());
                std::vector<std::size_t> inBox;
                for (std::size_t j = 0; j < x.size(); ++j) {
                    if (std::fabs(x[j] - x[q]) <= reach * 3 && std::fabs(z[j] - z[q]) <= reach) inBox.push_back(j);
                }
                EXPECT_EQ(visited, inBox) << "point " << q << ", row height " << rowHeight << ", reach " << reach;
            }
        }
    }
}

} // namespace
} // namespace solutions
