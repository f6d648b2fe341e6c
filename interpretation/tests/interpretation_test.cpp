#include <optional>
#include <string_view>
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

// On a derivative an edge is exact for a contact and a dyke for a thick dyke: clusters at such
// bodies' places, with the dips the programs report for them, explain the profile. A dip that
// stands for a contact and its mirror image takes the one of the body.
TEST(Interpretation, ClusterResponseExplainsTheDerivativesOfItsBodies) {
    using solutions::InputKind;
    struct Case {
        std::vector<forward::Shape> shapes;
        std::vector<ClusterBody> clusters;
        InputKind input;
        std::vector<double> dips; // that the clusters' bodies take
    };
    const auto cluster = [](solutions::Program program, double x0, double dip, double susc) {
        ClusterBody c;
        c.medians.program = program;
        c.medians.x0 = x0;
        c.medians.depth = 100;
        c.medians.dip = dip;
        c.medians.susc = susc;
        if (program == solutions::Program::dyke) c.medians.halfwidth = 20;
        return c;
    };
    const solutions::Program edge = solutions::Program::edge;
    const Case cases[] = {
        // 2I' - |2I' - 90 - 60| = 90 for a contact dipping 60 at I' = 60; or one dipping 0.
        {{forward::ContactShape{500, 100, 60, 1}}, {cluster(edge, 500, 90, -0.00345)}, InputKind::dx, {60}},
        // The dyke's dip plus 90.
        {{forward::DykeShape{500, 100, 40, 60, forward::unlimited}}, {cluster(solutions::Program::dyke, 500, 150, 0.002)},
         InputKind::dx, {60}},
        // Contacts dipping 150 and 90 both give 90 on the vertical derivative.
        {{forward::ContactShape{300, 100, 150, 1}, forward::ContactShape{700, 100, 90, 1}},
         {cluster(edge, 300, 90, -0.00199), cluster(edge, 700, 90, 0.00398)}, InputKind::dz, {150, 90}},
    };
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
        std::vector<forward::Body> bodies;
        for (const forward::Shape& shape : c.shapes) bodies.push_back({shape, forward::Magnetisation{0.05}, 0});
        const forward::ForwardModel model(bodies, forward::EarthField{50000, 60, 0}, forward::ProfileGeometry{0, std::nullopt});
        deck.fieldValues = model.along(stations, c.input == InputKind::dz ? forward::Component::dz : forward::Component::dx);
        const std::optional<ClusterResponse> response = clusterResponse(deck, c.clusters, effectiveInclination(60, 0), c.input, 0.0);
        ASSERT_TRUE(response);
        const std::string_view program = solutions::programName(c.clusters.front().medians.program);
        EXPECT_GT(response->explained, 0.999) << program;
        ASSERT_EQ(response->dips.size(), c.dips.size());
        for (std::size_t i = 0; i < c.dips.size(); ++i) {
            ASSERT_TRUE(response->dips[i].has_value());
            EXPECT_NEAR(*response->dips[i], c.dips[i], 1e-9) << program;
        }
    }
}

} // namespace
} // namespace interpretation
