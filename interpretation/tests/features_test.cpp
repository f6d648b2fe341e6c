/*
 * Checks linkFeatures on small made-up surveys, where sources on parallel lines must be joined
 * into features from line to line. One helper builds the lines and a table lists sources on them
 * with the groups expected; the first test runs that table with the default settings. The second
 * checks the figures computed for one straight feature, then changes one setting at a time to show
 * its effect on the result.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpretation/features.hpp"

namespace interpretation {
namespace {

// East-west lines 200 m apart, numbered from the south, and sources on them.
struct Placed {
    // The k of lineName(k); the source's northing follows from it as 200 * line, so it must agree
    // with eastWestLines.
    int line;
    double x;
    SourceKind kind = SourceKind::dyke;
};

// Built by appending, which keeps GCC's -Wrestrict quiet about string concatenation.
std::string lineName(int k) { return std::string("L").append(std::to_string(k)); }

// With count 6 the first entry is L5 at y = 1000, flown east, and the last before the tie is L0 at
// y = 0, flown west.
std::vector<MapLine> eastWestLines(int count) {
    std::vector<MapLine> lines;
    for (int k = 0; k < count; ++k) {
        // Listed north to south and every other one flown westward: the order comes from the map.
        const double y = 200.0 * (count - 1 - k);
        lines.push_back({lineName(count - 1 - k), k % 2 == 0 ? 0.0 : 5000.0, y, k % 2 == 0 ? 5000.0 : 0.0, y});
    }
    lines.push_back({"tie", 2500.0, -100.0, 2500.0, 200.0 * count}); // crosses every line: no part of the order
    return lines;
}

TEST(Features, SourcesLineUpAcrossNeighbouringLines) {
    struct Case {
        const char* name;
        int lines;
        std::vector<Placed> sources;
        std::vector<std::vector<std::size_t>> features; // their sources, line by line
    };
    const Case cases[] = {
        {"straight, with jitter",
         6,
         {{0, 2000}, {1, 2012}, {2, 1995}, {3, 2008}, {4, 2003}, {5, 1990}},
         {{0, 1, 2, 3, 4, 5}}},
        {"one line missed is bridged",
         6,
         {{0, 2000}, {1, 2010}, {2, 2000}, {4, 2005}, {5, 2000}},
         {{0, 1, 2, 3, 4}}},
        {"two lines missed break it",
         8,
         {{0, 2000}, {1, 2010}, {2, 2000}, {5, 2005}, {6, 2000}, {7, 1995}},
         {{0, 1, 2}, {3, 4, 5}}},
        {"a line with two candidates joins the nearer",
         5,
         {{0, 2000}, {1, 2000}, {2, 2130}, {2, 2030}, {3, 2000}, {4, 2000}},
         {{0, 1, 3, 4, 5}}},
        {"a bend beyond the limit ends it",
         7,
         {{0, 2000}, {1, 2000}, {2, 2000}, {3, 2000}, {4, 2140}, {5, 2140}, {6, 2140}},
         {{0, 1, 2, 3}, {4, 5, 6}}},
        {"kinds apart, and two lines are too few",
         4,
         {{0, 2000}, {1, 2000, SourceKind::contact}, {2, 2000}, {3, 2000}, {0, 4000}, {1, 4010}},
         {{0, 2, 3}}},
        {"an oblique feature is followed along its course",
         6,
         {{0, 1000}, {1, 1100}, {2, 1200}, {3, 1300}, {4, 1400}, {5, 1500}},
         {{0, 1, 2, 3, 4, 5}}},
    };
    for (const Case& c : cases) {
        std::vector<PlacedSource> sources;
        for (const Placed& p : c.sources) sources.push_back({lineName(p.line), p.kind, p.x, 200.0 * p.line, 100.0});
        const std::vector<MapLine> lines = eastWestLines(c.lines);
        const std::vector<Feature> features = linkFeatures(sources, lines);
        // Stops the test on a wrong count, since the loop below indexes the expected groups by the
        // features found.
        ASSERT_EQ(features.size(), c.features.size()) << c.name;
        for (std::size_t f = 0; f < features.size(); ++f) {
            EXPECT_EQ(features[f].id, static_cast<std::int64_t>(f) + 1) << c.name;
            EXPECT_EQ(features[f].sources, c.features[f]) << c.name;
            // Holds because each expected group has at most one source per line; a bridged line is
            // not counted.
            EXPECT_EQ(features[f].lines, c.features[f].size()) << c.name;
        }
    }
}

TEST(Features, StrikeLengthAndDepthsOfAFeature) {
    const std::vector<MapLine> lines = eastWestLines(5);
    std::vector<PlacedSource> sources;
    // Out of order on purpose of the check: sorted they are 80, 90, 100, 110, 120, with 100 in the
    // middle.
    const double depths[] = {90, 120, 100, 80, 110};
    for (int k = 0; k < 5; ++k) sources.push_back({lineName(k), SourceKind::sheet, 1000.0 + 100.0 * k, 200.0 * k, depths[k]});
    const std::vector<Feature> features = linkFeatures(sources, lines);
    ASSERT_EQ(features.size(), 1u);
    const Feature& f = features.front();
    EXPECT_EQ(f.kind, SourceKind::sheet);
    EXPECT_NEAR(f.strike, 26.565051177077990, 1e-9); // atan(100 / 200) east of north
    // Four steps of 100 east and 200 north, about 894.4 from end to end.
    EXPECT_NEAR(f.length, std::hypot(400.0, 800.0), 1e-9);
    EXPECT_EQ(f.depth, 100);
    EXPECT_EQ(f.depthMin, 80);
    EXPECT_EQ(f.depthMax, 120);

    // Settings: a wider bend lets the bent feature of the table go on; more lines drop it.
    std::vector<PlacedSource> bent;
    // The step from 2000 to 2140 over 200 of northing turns the course by atan(140 / 200), about
    // 35 degrees: within a bend of 40, while the table's default splits there.
    const double xs[] = {2000, 2000, 2000, 2140, 2140};
    for (int k = 0; k < 5; ++k) bent.push_back({lineName(k), SourceKind::dyke, xs[k], 200.0 * k, 100.0});
    FeatureSettings wide;
    wide.bend = 40;
    EXPECT_EQ(linkFeatures(bent, lines, wide).size(), 1u);
    FeatureSettings many;
    // One more than the five lines the feature crosses.
    many.minLines = 6;
    EXPECT_TRUE(linkFeatures(sources, lines, many).empty());
}

} // namespace
} // namespace interpretation
