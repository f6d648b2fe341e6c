#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "forward/body.hpp"
#include "forward/orientation.hpp"
#include "forward/polygon_crossing.hpp"

namespace {

using forward::Vertex;

// Every pair of edges that are not neighbours, tested one by one.
std::optional<std::pair<std::size_t, std::size_t>> crossingByPairs(const std::vector<Vertex>& v) {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (forward::segmentsMeet(v[i], v[i + 1], v[j], v[(j + 1) % n])) return std::make_pair(i, j);
        }
    }
    return std::nullopt;
}

std::string problemOf(const std::vector<Vertex>& vertices) {
    return forward::bodyProblem(forward::Body{forward::PolygonShape{vertices}, forward::Magnetisation{0.01}});
}

TEST(Orientation, IsExactWhereDoublesRoundTheDeterminantAway) {
    struct Case {
        double ax, az, bx, bz, px, pz;
        int side;
    };
    const double tiny = std::ldexp(1.0, -53); // the last bit of 0.5, lost in 12 - 0.5
    const std::vector<Case> cases = {
        {0, 0, 1, 0, 0.5, 1, 1},
        {0, 0, 1, 0, 0.5, -1, -1},
        {0, 0, 1, 0, 7, 0, 0},
        // On the line through two points far from the origin, and a hair beside it.
        {1e15, 1e15, 3e15, 3e15, 2e15, 2e15, 0},
        {1e15, 1e15, 3e15, 3e15, 2e15, 2e15 + 0.25, 1},
        {0.5, 0.5, 12, 12, 24, 24, 0},
        {0.5, 0.5 + tiny, 12, 12, 24, 24, 1},
        // Products beyond the range of doubles, and below it.
        {-1e300, 0, 1e300, 0, 0, 1e300, 1},
        {-1e300, -1e300, 1e300, 1e300, 5e299, 5e299, 0},
        {0, 0, 1e-300, 0, 1e-300, 1e-310, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forward::orientation(c.ax, c.az, c.bx, c.bz, c.px, c.pz), c.side)
            << c.ax << "," << c.az << " " << c.bx << "," << c.bz << " " << c.px << "," << c.pz;
        EXPECT_EQ(forward::orientation(c.bx, c.bz, c.ax, c.az, c.px, c.pz), -c.side);
    }
}

// Small polygons on a coarse grid are full of shared lines, touching vertices and overlaps: the
// check refuses exactly those in which two edges that are not neighbours meet, and names such
// a pair.
TEST(PolygonCheck, RefusesWhatTheTestOfEveryPairRefuses) {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> coordinate(0, 4);
    std::uniform_int_distribution<std::size_t> count(3, 8);
    std::size_t refused = 0, accepted = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<Vertex> vertices(count(random));
        for (Vertex& v : vertices) v = {static_cast<double>(coordinate(random)), static_cast<double>(coordinate(random))};
        bool repeats = false;
        double twiceArea = 0.0;
        for (std::size_t k = 0; k < vertices.size(); ++k) {
            const Vertex& a = vertices[k];
            const Vertex& b = vertices[(k + 1) % vertices.size()];
            repeats = repeats || (a.x == b.x && a.z == b.z);
            twiceArea += a.x * b.z - b.x * a.z;
        }
        if (repeats || twiceArea == 0.0) continue;
        const auto expected = crossingByPairs(vertices);
        const auto found = forward::findCrossing(vertices);
        ASSERT_EQ(found.has_value(), expected.has_value()) << problemOf(vertices);
        if (!found) {
            ++accepted;
            EXPECT_EQ(problemOf(vertices), "");
            continue;
        }
        ++refused;
        ASSERT_TRUE(found->first && found->second) << problemOf(vertices);
        const std::size_t i = *found->first, j = *found->second, n = vertices.size();
        EXPECT_LT(i + 1, j);
        EXPECT_FALSE(i == 0 && j == n - 1);
        EXPECT_TRUE(forward::segmentsMeet(vertices[i], vertices[i + 1], vertices[j], vertices[(j + 1) % n]));
        EXPECT_EQ(problemOf(vertices), "the polygon crosses itself (edges " + std::to_string(i + 1) + " and " +
                                           std::to_string(j + 1) + ")");
    }
    // Both kinds are well represented.
    EXPECT_GT(refused, 1000u);
    EXPECT_GT(accepted, 1000u);
}

TEST(PolygonCheck, TakesALargeCircleAndFindsTheOneVertexPushedAcross) {
    const std::size_t n = 200000;
    std::vector<Vertex> circle(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        circle[k] = {1000.0 * std::cos(angle), 2000.0 + 1000.0 * std::sin(angle)};
    }
    EXPECT_EQ(problemOf(circle), "");
    // Vertex 100001 (at the far side) pulled out through the edges of the near side.
    circle[100000] = {1500.0, 2000.0};
    EXPECT_EQ(problemOf(circle), "the polygon crosses itself (edges 1 and 100000)");
}

} // namespace
