#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forward/anomaly.hpp"
#include "interpretation/sources.hpp"

namespace interpretation {
namespace {

using solutions::InputKind;
using solutions::Program;

constexpr double totf = 50000.0;
constexpr double inclination = 60.0; // with str 0 the effective inclination too

// Gaussian noise of a fixed sequence (a linear congruential generator and Box-Muller), the same
// on every platform.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double next() {
        const double u1 = (static_cast<double>(step() >> 11) + 0.5) / 9007199254740992.0;
        const double u2 = (static_cast<double>(step() >> 11) + 0.5) / 9007199254740992.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t step() { return state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL; }
    std::uint64_t state_;
};

// A line of 4 km, a station every 10 m, over `bodies`, with noise of `sigma` in the values' unit;
// the line heads `str` from magnetic north, across the bodies' strike.
solutions::SurveyDeck profileOver(const std::vector<forward::Body>& bodies, forward::Component component, double sigma,
                                  std::uint64_t seed, double inc = inclination, double str = 0.0) {
    solutions::SurveyDeck deck;
    deck.totf = totf;
    deck.inc = inc;
    deck.str = str;
    std::vector<forward::Station> stations;
    for (int i = 0; i <= 400; ++i) {
        deck.positions.push_back(10.0 * i);
        stations.push_back({10.0 * i, 0.0, 0.0});
    }
    const forward::ForwardModel model(bodies, forward::EarthField{totf, inc, 0.0}, forward::ProfileGeometry{str, std::nullopt});
    deck.fieldValues = model.along(stations, component);
    Noise noise(seed);
    for (std::size_t i = 0; i < deck.fieldValues.size(); ++i) {
        deck.fieldValues[i] += sigma * noise.next() + 0.002 * deck.positions[i] - 3.0; // and a regional
    }
    return deck;
}

SourceCluster cluster(Program program, InputKind input, double x0, double depth, double dip,
                      std::optional<double> halfwidth = std::nullopt, std::size_t count = 20) {
    SourceCluster c;
    c.program = program;
    c.input = input;
    c.count = count;
    c.x0 = x0;
    c.depth = depth;
    c.dip = dip;
    c.halfwidth = halfwidth;
    c.spans = {5, 9};
    return c;
}

std::size_t exactIndex(const std::vector<SourceCluster>& clusters, SourceKind kind) {
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (exactKind(clusters[i].program, clusters[i].input) == kind) return i;
    }
    return clusters.size();
}

forward::Body sheetAt(double x0, double top, double dip) {
    return {forward::SheetShape{x0, top, 5.0, dip, forward::unlimited}, forward::Magnetisation{0.05}, 0};
}
forward::Body contactAt(double x0, double top, double dip) {
    return {forward::ContactShape{x0, top, dip, 1}, forward::Magnetisation{0.02}, 0};
}
forward::Body dykeAt(double x0, double top, double width, double dip) {
    return {forward::DykeShape{x0, top, width, dip, forward::unlimited}, forward::Magnetisation{0.02}, 0};
}

// Each kind on its own noisy profile, with clusters of all three programs and inputs at one
// anomaly: the one exact for the body where it is, the others where their wrong models put it.
// A reported dip r stands for the body's dip: on the field edgefit's r - 90 or 4I' - 90 - r,
// on the vertical derivative r itself.
TEST(Sources, EachKindIsPickedOnItsOwnNoisyProfile) {
    struct Case {
        const char* name;
        forward::Body body;
        SourceKind kind;
        double depth; // the body's
        std::optional<double> width;
        std::vector<SourceCluster> clusters;
    };
    const Case cases[] = {
        {"sheet", sheetAt(2000, 100, 60), SourceKind::sheet, 100, std::nullopt,
         {cluster(Program::edge, InputKind::field, 2004, 96, 95), cluster(Program::edge, InputKind::dz, 1985, 62, 75),
          cluster(Program::dyke, InputKind::dz, 2015, 84, 70, 22)}},
        {"contact", contactAt(2000, 120, 90), SourceKind::contact, 120, std::nullopt,
         {cluster(Program::edge, InputKind::field, 2010, 190, 120), cluster(Program::edge, InputKind::dz, 1995, 126, 100),
          cluster(Program::dyke, InputKind::dz, 2040, 150, 90, 70)}},
        {"dyke", dykeAt(2000, 100, 140, 90), SourceKind::dyke, 100, 140,
         {cluster(Program::edge, InputKind::field, 2000, 150, 120), cluster(Program::edge, InputKind::dz, 1935, 85, 90),
          cluster(Program::dyke, InputKind::dz, 2006, 95, 80, 60)}},
    };
    std::uint64_t seed = 1;
    for (const Case& c : cases) {
        const solutions::SurveyDeck field = profileOver({c.body}, forward::Component::field, 0.5, ++seed);
        const SourceProfile profiles[] = {{InputKind::field, &field, 0.0}};
        const std::optional<LineSources> line = findSources(c.clusters, profiles);
        ASSERT_TRUE(line) << c.name;
        ASSERT_EQ(line->sources.size(), 1u) << c.name;
        const Source& s = line->sources.front();
        EXPECT_EQ(s.kind, c.kind) << c.name;
        // Fitted on the whole anomaly, nearer the body than its cluster (4% to 6% off).
        EXPECT_NEAR(s.depth, c.depth, 0.03 * c.depth) << c.name;
        EXPECT_EQ(s.group.size(), 3u) << c.name;
        EXPECT_GT(line->explained, 0.95) << c.name;
        EXPECT_EQ(s.evidence, std::vector<std::size_t>{exactIndex(c.clusters, c.kind)}) << c.name;
        if (c.width) {
            ASSERT_TRUE(s.width) << c.name;
            EXPECT_NEAR(*s.width, *c.width, 0.15 * *c.width) << c.name;
        }
    }
}

// Two bodies on one line, each with clusters of more than one program, and a small cluster on
// the noise between them: two anomalies, each read as its own kind, and none for the stray.
// The vertical derivative is the profile fitted where the field is there too.
TEST(Sources, TwoBodiesOnOneLineAndAStrayCluster) {
    const std::vector<forward::Body> bodies = {sheetAt(1000, 80, 60), contactAt(3000, 150, 90)};
    const solutions::SurveyDeck field = profileOver(bodies, forward::Component::field, 0.5, 11);
    const solutions::SurveyDeck dz = profileOver(bodies, forward::Component::dz, 0.003, 12);
    const std::vector<SourceCluster> clusters = {
        cluster(Program::edge, InputKind::dz, 2995, 148, 92),           // the contact
        cluster(Program::edge, InputKind::field, 1002, 81, 95),          // the sheet
        cluster(Program::dyke, InputKind::dz, 1010, 62, 70, 15),         // the sheet's, as a dyke
        cluster(Program::edge, InputKind::field, 3010, 260, 100),        // the contact's, as a sheet
        cluster(Program::edge, InputKind::dz, 2050, 60, 90, std::nullopt, 3), // on the noise
    };
    const SourceProfile profiles[] = {{InputKind::field, &field, 0.0}, {InputKind::dz, &dz, 0.0}};
    const std::optional<LineSources> line = findSources(clusters, profiles);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->fitted, InputKind::dz);
    ASSERT_EQ(line->sources.size(), 2u);
    EXPECT_EQ(line->sources[0].kind, SourceKind::sheet);
    EXPECT_EQ(line->sources[0].group, (std::vector<std::size_t>{1, 2}));
    EXPECT_NEAR(line->sources[0].depth, 80, 2);
    EXPECT_EQ(line->sources[1].kind, SourceKind::contact);
    EXPECT_EQ(line->sources[1].group, (std::vector<std::size_t>{0, 3}));
    EXPECT_NEAR(line->sources[1].dip, 90, 10);
    EXPECT_GT(line->explained, 0.95);
    EXPECT_EQ(evidenceText(clusters, line->sources[1]), "edge dz spans 5 9 (20 solutions)");

    // Without a profile of three points there is nothing to fit.
    solutions::SurveyDeck tiny = field;
    tiny.positions.resize(2);
    tiny.fieldValues.resize(2);
    const SourceProfile tooShort[] = {{InputKind::field, &tiny, 0.0}};
    EXPECT_FALSE(findSources(clusters, tooShort));
}

// A noise-free profile as a survey's processing leaves it: exact but for a slow bow along the line
// of a few thousandths of its amplitude, which the Fourier transforms of a finite line leave.
// Each body comes back as its kind at its depth although its clusters lie a few percent off and
// clusters of the other kinds lie on it, and the wide dyke that a cluster on the bow offers is no
// source: a body that only fits the bow, or a kind of more parameters that fits it a little
// better, gains nothing on a fit that is already exact.
TEST(Sources, ExactProfileGivesEachBodyItsKindAndDepth) {
    const std::vector<forward::Body> bodies = {sheetAt(1000, 80, 60), dykeAt(2500, 100, 120, 90)};
    solutions::SurveyDeck dz = profileOver(bodies, forward::Component::dz, 0.0, 1);
    double peak = 0.0;
    for (const double v : dz.fieldValues) peak = std::fmax(peak, std::fabs(v));
    for (std::size_t i = 0; i < dz.positions.size(); ++i) {
        dz.fieldValues[i] += 0.003 * peak * std::cos(3.141592653589793 * dz.positions[i] / 3000.0);
    }
    const std::vector<SourceCluster> clusters = {
        cluster(Program::edge, InputKind::field, 1004, 82, 150),         // the sheet
        cluster(Program::dyke, InputKind::dz, 1010, 77, 60, 12),          // the sheet, as a dyke
        cluster(Program::dyke, InputKind::dz, 2504, 96, 90, 55),          // the dyke
        cluster(Program::edge, InputKind::field, 2500, 130, 180),         // the dyke, as a sheet
        cluster(Program::dyke, InputKind::dz, 3400, 150, 90, 800, 5),     // on the bow
    };
    const SourceProfile profiles[] = {{InputKind::dz, &dz, 0.0}};
    const std::optional<LineSources> line = findSources(clusters, profiles);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->sources.size(), 2u);
    const Source& sheet = line->sources[0];
    const Source& dyke = line->sources[1];
    EXPECT_EQ(sheet.kind, SourceKind::sheet);
    EXPECT_NEAR(sheet.x0, 1000, 1);
    EXPECT_NEAR(sheet.depth, 80, 0.8);
    EXPECT_NEAR(sheet.dip, 60, 1);
    EXPECT_EQ(dyke.kind, SourceKind::dyke);
    EXPECT_NEAR(dyke.x0, 2500, 1);
    EXPECT_NEAR(dyke.depth, 100, 1);
    ASSERT_TRUE(dyke.width);
    EXPECT_NEAR(*dyke.width, 120, 2);
    // The depth spread: how far the agreeing clusters lie from the fitted depth.
    EXPECT_NEAR(dyke.depthSpread, std::fabs(96 - dyke.depth), 1e-9);
}

// A line nearly along the field's horizontal part (inclination 65, heading 87 degrees from
// magnetic north: I' = 88.6), over a dyke and a contact dipping 60, with the clusters such a line
// gave: the contact's reported dip of 114 stands for 114 or its mirror 60. Held at 114 before the
// first round reads it, the contact's field along the whole line made the dyke's anomaly read as
// a shallow contact.
TEST(Sources, AnUndecidedDipIsHeldAtTheMeaningThatExplainsTheProfile) {
    const std::vector<forward::Body> bodies = {
        {forward::DykeShape{1200, 200, 80, 70, forward::unlimited}, forward::Magnetisation{0.03}, 0},
        {forward::ContactShape{2500, 230, 60, 1}, forward::Magnetisation{0.02}, 0}};
    const solutions::SurveyDeck dz = profileOver(bodies, forward::Component::dz, 0.0, 1, 65.0, 87.0);
    const std::vector<SourceCluster> clusters = {
        cluster(Program::edge, InputKind::field, 1203.7, 204.0, 164.7, std::nullopt, 119),
        cluster(Program::edge, InputKind::dz, 1195.8, 138.2, 155.5, std::nullopt, 8),
        cluster(Program::edge, InputKind::dz, 1218.7, 158.4, 170.0, std::nullopt, 8),
        cluster(Program::dyke, InputKind::dz, 1201.8, 200.6, 61.7, 40.9, 39),
        cluster(Program::edge, InputKind::dz, 2497.2, 234.4, 113.7, std::nullopt, 98),
        cluster(Program::edge, InputKind::field, 2508.6, 352.0, 104.7, std::nullopt, 25),
    };
    const SourceProfile profiles[] = {{InputKind::dz, &dz, 0.0}};
    const std::optional<LineSources> line = findSources(clusters, profiles);
    ASSERT_TRUE(line);
    ASSERT_EQ(line->sources.size(), 2u);
    const Source& dyke = line->sources[0];
    const Source& contact = line->sources[1];
    EXPECT_EQ(dyke.kind, SourceKind::dyke);
    EXPECT_NEAR(dyke.depth, 200, 10);
    EXPECT_NEAR(dyke.dip, 70, 5);
    EXPECT_EQ(contact.kind, SourceKind::contact);
    EXPECT_NEAR(contact.depth, 230, 10);
    EXPECT_NEAR(contact.dip, 60, 5);
}

} // namespace
} // namespace interpretation
