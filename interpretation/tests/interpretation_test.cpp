#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "forward/anomaly.hpp"
#include "interpretation/cluster_response.hpp"
#include "interpretation/body_dip.hpp"

namespace interpretation {
namespace {

// Reported dips of bodies computed with magforward, noise-free, and the dips those reports can
// stand for: one where the dip is decided, two mirror images where it is not.
TEST(Interpretation, BodyDipFromTheReportedDip) {
    using solutions::InputKind;
    using solutions::Program;
    struct Case {
        Program program;
        double reported;
        double effectiveInclination;
        InputKind input;
        std::vector<double> body;
        std::optional<double> susc = std::nullopt;
    };
    const Case cases[] = {
        {Program::dyke, 150, 60, InputKind::field, {60}},   // two opposite sheets dipping 60
        {Program::dyke, 180, 30, InputKind::field, {90}},   // vertical, at any inclination
        {Program::dyke, 30, 60, InputKind::dx, {120}},      // thick dyke less magnetic than its host
        {Program::dyke, 60, 60, InputKind::dz, {60}},       // thick dyke, vertical derivative
        {Program::edge, 30, 60, InputKind::field, {120}},   // thin sheet dipping 120: phase 0, no mirror
        {Program::edge, 180, 90, InputKind::field, {90}},   // vertical thin sheet at the pole
        {Program::edge, 120, 60, InputKind::dz, {120}},     // contact, phase 0
        {Program::edge, 30, 60, InputKind::dz, {30}},       // contact, phase 90
        // A contact's more magnetic side may lie either way: its mirror image stays.
        {Program::edge, 90, 60, InputKind::dz, {90, 150}, -0.00199}, // contact dipping 150
        {Program::edge, 90, 60, InputKind::dx, {0, 60}, -0.00345},   // contact dipping 60
        // On the field the sign of susc picks the sheet's dip where the two would give it
        // different signs.
        {Program::edge, 90, 60, InputKind::field, {60}, -0.00345},
        {Program::edge, 90, 60, InputKind::field, {0, 60}},          // no susc
        {Program::edge, 150, 80, InputKind::field, {60}, 0.0138},    // not the mirror image 80
        {Program::edge, 100, 60, InputKind::field, {10}, 0.0014},    // not 50
        {Program::edge, 105, 60, InputKind::field, {45}, -0.0058},   // not 15
        {Program::edge, 40, 30, InputKind::field, {130}, -0.00474},  // not 170
        {Program::edge, 40, 30, InputKind::field, {170}, 0.00107},   // not 130
        // Both give the sign: a sheet dipping 45 or 75, 150 or 90.
        {Program::edge, -15, 30, InputKind::field, {75, 45}, 0.0109},
        {Program::edge, 60, 60, InputKind::field, {150, 90}, -0.0023},
        // A dip of 0 leaves the sign of susc to the rounding of sin r.
        {Program::edge, 0, 30, InputKind::field, {90, 30}, 310000},
    };
    for (const Case& c : cases) {
        const std::vector<double> dips = bodyDipCandidates(c.program, c.reported, c.effectiveInclination, c.input, c.susc);
        ASSERT_EQ(dips.size(), c.body.size()) << c.reported << " at I' " << c.effectiveInclination;
        for (std::size_t i = 0; i < dips.size(); ++i) EXPECT_NEAR(dips[i], c.body[i], 1e-9) << c.reported;
        const std::optional<double> dip = bodyDip(c.program, c.reported, c.effectiveInclination, c.input, c.susc);
        EXPECT_EQ(dip.has_value(), c.body.size() == 1);
        if (dip) {
            EXPECT_NEAR(*dip, c.body[0], 1e-9);
        }
    }
    EXPECT_NEAR(effectiveInclination(60, 0), 60, 1e-12);
    EXPECT_NEAR(effectiveInclination(45, 60), 63.4349488229220, 1e-9);
    EXPECT_EQ(effectiveInclination(89.6, 80), 89.6);
}

// On the horizontal derivative an edge is exact for a contact and a dyke for a thick dyke: a
// cluster at such a body's place, with the dip the program reports for it, explains the profile.
TEST(Interpretation, ClusterResponseExplainsTheHorizontalDerivativeOfItsBody) {
    struct Case {
        forward::Shape shape;
        ClusterBody cluster;
    };
    ClusterBody edge;
    edge.medians.program = solutions::Program::edge;
    edge.medians.x0 = 500;
    edge.medians.depth = 100;
    edge.medians.dip = 90; // 2I' - |2I' - 90 - 60| for a contact dipping 60 at I' = 60
    edge.medians.susc = -0.00345;
    ClusterBody dyke = edge;
    dyke.medians.program = solutions::Program::dyke;
    dyke.medians.dip = 150; // the dyke's dip plus 90
    dyke.medians.halfwidth = 20;
    dyke.medians.susc = 0.002;
    const Case cases[] = {{forward::ContactShape{500, 100, 60, 1}, edge},
                          {forward::DykeShape{500, 100, 40, 60, forward::unlimited}, dyke}};
    for (const Case& c : cases) {
        solutions::SurveyDeck deck;
        deck.totf = 50000;
        deck.inc = 60;
        deck.str = 0;
        std::vector<forward::Station> stations;
        for (int i = 0; i <= 100; ++i) {
            deck.positions.push_back(10.0 * i);
            stations.push_back({10.0 * i, 0.0, 0.0});
        }
        const forward::ForwardModel model({forward::Body{c.shape, forward::Magnetisation{0.05}, 0}},
                                          forward::EarthField{50000, 60, 0}, forward::ProfileGeometry{0, std::nullopt});
        deck.fieldValues = model.along(stations, forward::Component::dx);
        const std::optional<ClusterResponse> response =
            clusterResponse(deck, {c.cluster}, effectiveInclination(60, 0), solutions::InputKind::dx);
        ASSERT_TRUE(response);
        EXPECT_GT(response->explained, 0.999) << solutions::programName(c.cluster.medians.program);
    }
}

} // namespace
} // namespace interpretation
