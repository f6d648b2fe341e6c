/*
 * Exercises the screening that keeps a solution only when a neighbour in the list agrees with it
 * in both position and depth. The first two tests call screenSolutions on small flat lists and
 * check which rows remain at the front of the array and that their values stay together. The last
 * test feeds random lists through ScreenedSegment and SegmentJoin and takes screenSolutions on the
 * whole list as the reference, so the two routes must keep identical rows in identical order.
 */
#include "driver/screening.hpp"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Entries of (x0, depth, tag): the tag identifies which solutions were kept, and in which order.
struct Case {
    const char* name;
    std::vector<std::vector<double>> entries;
    double tol;
    std::vector<double> keptTags;
};

TEST(ScreenSolutions, KeepsSolutionsThatAgreeWithANeighbour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {"no solutions", {}, 1.0, {}},
        {"one solution needs a neighbour", {{10, 5, 1}}, 1.0, {}},
        {"a chain and a pair", {{10, 5, 1}, {10.5, 5, 2}, {11, 5, 3}, {20, 5, 4}, {20.2, 5.1, 5}}, 1.0, {1, 2, 3, 4, 5}},
        {"agreement is not carried over a gap", {{10, 5, 1}, {30, 5, 2}, {10, 5, 3}}, 1.0, {}},
        {"a position exactly tol apart disagrees", {{10, 5, 1}, {11, 5, 2}}, 1.0, {}},
        {"a depth exactly tol apart disagrees", {{10, 5, 1}, {10, 6, 2}}, 1.0, {}},
        {"tol zero keeps nothing", {{10, 5, 1}, {10, 5, 2}}, 0.0, {}},
        {"negative tol keeps nothing", {{10, 5, 1}, {10, 5, 2}}, -1.0, {}},
        {"a lone solution between pairs is dropped", {{1, 1, 1}, {1, 1, 2}, {50, 1, 3}, {9, 1, 4}, {9, 1, 5}}, 0.5,
         {1, 2, 4, 5}},
        {"a not-a-number depth agrees with nothing", {{1, nan, 1}, {1, nan, 2}, {1, 1, 3}, {1, 1, 4}}, 0.5, {3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<double> list;
        for (const auto& entry : c.entries) list.insert(list.end(), entry.begin(), entry.end());
        // The list is screened in place: the kept rows end up at its front and the return value
        // counts rows, not doubles. Anything beyond kept * 3 is left out of the comparison.
        const std::size_t kept = driver::screenSolutions(list.data(), c.entries.size(), 3, c.tol);
        std::vector<double> tags;
        for (std::size_t i = 0; i < kept; ++i) tags.push_back(list[i * 3 + 2]);
        EXPECT_EQ(tags, c.keptTags) << c.name;
    }
}

TEST(ScreenSolutions, KeptEntriesCarryAllTheirValues) {
    // Three rows of five values. The outer two would agree at tol 1 (0.5 apart in position, 0.2 in
    // depth), but the row of 99s stands between them, so nothing is kept. Without that row both
    // stay, with all five values unchanged.
    std::vector<double> list{7, 1, 10, 11, 12, 99, 99, 0, 0, 0, 7.5, 1.2, 20, 21, 22};
    ASSERT_EQ(driver::screenSolutions(list.data(), 3, 5, 1.0), 0u);
    std::vector<double> pair{7, 1, 10, 11, 12, 7.5, 1.2, 20, 21, 22};
    ASSERT_EQ(driver::screenSolutions(pair.data(), 2, 5, 1.0), 2u);
    EXPECT_EQ(pair, (std::vector<double>{7, 1, 10, 11, 12, 7.5, 1.2, 20, 21, 22}));
}

TEST(SegmentJoin, SegmentsJoinedKeepWhatTheWholeListKeeps) {
    // Random lists of (x0, depth, tag) cut into segments at random places, empty ones included.
    std::mt19937 random(17);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t count = random() % 40;
        std::vector<double> list;
        for (std::size_t i = 0; i < count; ++i) {
            // Few distinct values make agreements and exact ties frequent: positions 0 to 3,
            // depths 0, 0.75 or 1.5. With tol 0.5 only equal pairs agree; with tol 1.5 depths 0
            // and 1.5 are exactly tol apart and disagree.
            list.push_back(static_cast<double>(random() % 4));
            list.push_back(static_cast<double>(random() % 3) * 0.75);
            list.push_back(static_cast<double>(i));
        }
        const double tol = 0.5 + static_cast<double>(random() % 3);
        driver::KeptRows joinedRows(3);
        driver::SegmentJoin join(tol, joinedRows);
        std::size_t next = 0;
        // Once the rows run out, the loop may still go round, so empty segments are also joined at
        // the end. A list of no rows may get no segment at all.
        while (next < count || random() % 3 == 0) {
            driver::ScreenedSegment segment(3, tol);
            const std::size_t length = std::min<std::size_t>(random() % 6, count - next);
            // Here `next` advances with the rows, so consecutive segments cover the list without
            // gap or overlap, and agreement across a cut is left to the join.
            for (std::size_t i = 0; i < length; ++i, ++next) segment.add(list.data() + next * 3);
            // Segments taken over and segments copied, in any mix.
            if (random() % 2 == 0) join.append(segment);
            else join.append(std::move(segment));
            if (next == count && random() % 2 == 0) break;
        }
        const driver::GrowingArray joinedArray = joinedRows.flat();
        const std::vector<double> joined(joinedArray.data(), joinedArray.data() + joinedArray.size());
        std::vector<double> whole = list;
        // The argument is evaluated before the resize, so the list is screened first and then cut
        // to the kept rows.
        whole.resize(driver::screenSolutions(whole.data(), count, 3, tol) * 3);
        ASSERT_EQ(joined, whole) << trial;
    }
}

} // namespace
