#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpretation/profile_fit.hpp"
#include "pictures/colour_scale.hpp"
#include "pictures/section_data.hpp"
#include "pictures/section_picture.hpp"
#include "pictures/survey_pictures.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {
namespace {

TEST(Pictures, CompassPointOfBearings) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "N"}, {22.4, "N"}, {22.6, "NE"}, {90, "E"}, {180, "S"}, {205, "SW"}, {-45, "NW"}, {359.9, "N"}, {720 + 270, "W"}};
    for (const auto& [bearing, name] : cases) EXPECT_EQ(compassPoint(bearing), name) << bearing;
}

TEST(Pictures, NumbersForKeysReadWithoutExponentsInTheUsualRange) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1000, "1000"}, {0.0125, "0.0125"}, {4.5, "4.5"}, {0.000302, "0.000302"}, {9.996, "10"},
        {-12.25, "-12.2"}, {2.5e-9, "2.5e-09"}, {3.2e8, "3.2e+08"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(significantText(value, 3), text) << value;
}

TEST(Pictures, EvenSpacingOnlyWhenEverySpacingAgrees) {
    EXPECT_EQ(evenSpacing({0, 10, 20, 30}), 10.0);
    EXPECT_EQ(evenSpacing({30, 20, 10}), 10.0);
    EXPECT_EQ(evenSpacing({0, 10, 20.005, 30}), 10.0); // within 0.1 % of a spacing
    EXPECT_EQ(evenSpacing({0, 10, 25, 30}), std::nullopt);
    EXPECT_EQ(evenSpacing({0, 0, 0}), std::nullopt);
    EXPECT_EQ(evenSpacing({5}), std::nullopt);
}

TEST(Pictures, ColourScaleRunsEvenlyAndLogarithmicallyOverWideRanges) {
    const ColourScale linear = colourScaleFor({50, 100, 150});
    EXPECT_FALSE(linear.logarithmic);
    EXPECT_DOUBLE_EQ(linear.fraction(100), 0.5);
    EXPECT_EQ(linear.colour(50), rampColour(0));
    EXPECT_EQ(linear.keyValues(), (std::vector<double>{50, 100, 150}));

    const ColourScale wide = colourScaleFor({10, 1000, std::nan("")});
    EXPECT_TRUE(wide.logarithmic);
    EXPECT_DOUBLE_EQ(wide.fraction(100), 0.5);
    EXPECT_DOUBLE_EQ(wide.fraction(1e6), 1.0);
    EXPECT_EQ(wide.keyValues(), (std::vector<double>{10, 20, 50, 100, 200, 500, 1000}));

    const ColourScale decades = colourScaleFor({1e-9, 1});
    EXPECT_LE(decades.keyValues().size(), 6u);

    const ColourScale single = colourScaleFor({450, 450});
    EXPECT_EQ(single.colour(450), single.colour(1));
    EXPECT_EQ(rampColour(0), "#440154");
    EXPECT_NE(rampColour(0.5), rampColour(0.6));
}

// In a survey the two programs run decks with span lists of their own, and a section is drawn
// over one of them: each solution keeps the span its report gives it, and that span's window.
TEST(Pictures, SolutionsKeepTheSpanOfTheirOwnReport) {
    std::string deckText = "52000. 62. 25.\n1 15.\n3\n";
    for (int i = 0; i < 40; ++i) deckText += std::to_string(10 * i) + " " + std::to_string(i % 7) + "\n";
    const solutions::SurveyDeck edgeDeck = solutions::readSurveyDeck(deckText);
    const std::string head = "0   totf       inc      str     tol \r\n 52000.000    62.000    25.000    15.000\r\n";
    const std::vector<NamedReport> reports = {
        {"a.edgefit.rep", solutions::parseReport(head + " # of solutions     1 for span  3\r\n"
                                                        "     100.000      20.000      45.000    .100E-01\r\n",
                                                 solutions::Program::edge)},
        {"a.dyke.rep", solutions::parseReport(head + " # of solutions     1 for span  2\r\n"
                                                     "     200.000      30.000      90.000      10.000    .200    \r\n",
                                              solutions::Program::dyke)}};
    LineFacts line;
    line.stationSpacing = 10.0;
    line.windows = {{solutions::Program::edge, 3, 100.0, 150.0}, {solutions::Program::dyke, 2, 100.0, 180.0}};
    const SectionData data = describeSection(edgeDeck, reports, {"a.edgefit.dek", "m", line, {}, {}, 0.0});
    ASSERT_EQ(data.solutions.size(), 2u);
    EXPECT_EQ(data.solutions[0].span, 3);
    EXPECT_EQ(data.solutions[0].windowLength, 150.0);
    EXPECT_EQ(data.solutions[1].span, 2);
    EXPECT_EQ(data.solutions[1].windowLength, 180.0);
}

// Line ids may end in a dash and a number, as the name of a later segment does in the
// pictures' labels: every segment still gets a section of its own.
TEST(Pictures, EverySegmentHasASectionFileOfItsOwn) {
    const auto path = [](const std::string& line, std::int32_t segment) {
        solutions::LineRecord record;
        record.line = line;
        record.segment = segment;
        return sectionPath(record);
    };
    EXPECT_EQ(path("1030", 1), "sections/1030.svg");
    const std::vector<std::string> paths = {path("1030", 1), path("1030", 2), path("1030-2", 1), path("1030-2", 2),
                                            path("1030-2-2", 1)};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = i + 1; j < paths.size(); ++j) EXPECT_NE(paths[i], paths[j]) << paths[i];
    }
}

// The symbol sizes and the susc colours are keyed to the solutions drawn: values of solutions a
// filter dropped, or that lie off the section, would leave every drawn mark at one end.
TEST(Pictures, SuscKeysSpanTheSolutionsDrawn) {
    const auto solution = [](double x0, double susc, std::string droppedBy = {}) {
        SectionSolution s;
        s.x0 = x0;
        s.depth = 50;
        s.dip = 90;
        s.susc = susc;
        s.windowLength = 50;
        s.droppedBy = std::move(droppedBy);
        return s;
    };
    SectionData data;
    for (int i = 0; i <= 100; ++i) {
        data.positions.push_back(10.0 * i);
        data.fieldValues.push_back(i % 7);
    }
    data.showEdge = true;
    data.filtered = true;
    data.solutions = {solution(200, 0.001), solution(500, 0.002), solution(800, 0.004),
                      solution(600, 5.0, "--max-susc"), solution(3000, 9.0)};
    const auto keyText = [](const std::string& svg, const std::string& id) {
        const std::size_t start = svg.find("id=\"" + id + "\"");
        return start == std::string::npos ? std::string() : svg.substr(start, svg.find("</g>", start) - start);
    };
    const std::string sizes = keyText(renderSection(data), "size-key");
    EXPECT_NE(sizes.find("\u2265 0.004<"), std::string::npos) << sizes;
    data.options.showDropped = true;
    EXPECT_NE(keyText(renderSection(data), "size-key").find("\u2265 5<"), std::string::npos);
    data.options.showDropped = false;
    data.options.colourBy = ColourBy::susc;
    const std::string colours = keyText(renderSection(data), "colour-key");
    EXPECT_NE(colours.find(">0.004<"), std::string::npos) << colours;
    EXPECT_EQ(colours.find(">5<"), std::string::npos) << colours;
}


// The x coordinates and y coordinates of a polyline's points, by class.
std::vector<std::pair<double, double>> polylinePoints(const std::string& svg, const std::string& cls) {
    std::smatch found;
    std::vector<std::pair<double, double>> points;
    if (!std::regex_search(svg, found, std::regex("<polyline class=\"" + cls + "\"[^>]* points=\"([^\"]*)\""))) return points;
    const std::string text = found[1].str();
    static const std::regex point("(-?[0-9.]+),(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), point); it != std::sregex_iterator(); ++it) {
        points.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
    }
    return points;
}

// A survey segment's section draws its line's sources, in the survey's frame: a deck run
// towards magnetic south has its positions mirrored, and one continued upward has its profile
// above the sensor that the depths are measured from. The dyke's dashed outline has its top
// where the profile has the source's position, and its response lies on a profile that is
// that dyke's anomaly at the deck's height.
TEST(Pictures, SurveySectionDrawsTheSegmentsSourcesWhereTheProfileHasThem) {
    interpretation::Source dyke;
    dyke.kind = interpretation::SourceKind::dyke;
    dyke.x0 = 700.0;
    dyke.depth = 100.0;
    dyke.dip = 60.0;
    dyke.width = 60.0;
    dyke.susceptibility = 0.02;
    struct Case {
        bool reversed;
        double upward;
    };
    for (const Case c : {Case{false, 0.0}, Case{true, 0.0}, Case{false, 60.0}, Case{true, 60.0}}) {
        SurveySegment segment;
        segment.record.line = "10";
        segment.record.input = solutions::InputKind::dz;
        segment.record.spacing = 10.0;
        segment.record.lastDistance = 2000.0;
        segment.record.readings = 201;
        if (c.reversed) segment.record.reversed = 2000.0;
        segment.record.upward = c.upward;
        segment.deckName = "10.dek";
        // The deck as collect hands it over: in the survey's frame, continued upward.
        segment.deck = {52000.0, -65.0, c.reversed ? 180.0 : 0.0, 1, 10.0, {2}, {}, {}};
        for (int i = 0; i <= 200; ++i) segment.deck.positions.push_back(10.0 * i);
        segment.deck.fieldValues.assign(segment.deck.positions.size(), 0.0);
        const interpretation::ProfileModel model(segment.deck, solutions::InputKind::dz, c.upward);
        segment.deck.fieldValues = *model.anomaly({interpretation::sourceBody(dyke)});
        const std::string svg = segmentSection(segment, nullptr, {}, std::span(&dyke, 1));
        const std::string where = std::string(c.reversed ? "reversed" : "forward") + ", upward " + std::to_string(c.upward);

        const std::size_t body = svg.find("<g class=\"source\" data-kind=\"dyke\">");
        ASSERT_NE(body, std::string::npos) << where;
        const std::string outline = svg.substr(body, svg.find("</g>", body) - body);
        static const std::regex side("<line x1=\"([^\"]+)\" y1=\"([^\"]+)\" x2=\"([^\"]+)\" y2=\"([^\"]+)\" class=\"outline\"[^>]*stroke-dasharray");
        std::vector<double> top;
        std::size_t sides = 0;
        for (auto it = std::sregex_iterator(outline.begin(), outline.end(), side); it != std::sregex_iterator(); ++it, ++sides) {
            if ((*it)[2].str() == (*it)[4].str()) top = {std::stod((*it)[1].str()), std::stod((*it)[3].str())};
        }
        EXPECT_EQ(sides, 3u) << where << ": the top and the two sides dashed";
        const std::vector<std::pair<double, double>> profile = polylinePoints(svg, "profile");
        ASSERT_EQ(profile.size(), 201u) << where;
        ASSERT_EQ(top.size(), 2u) << where;
        EXPECT_NEAR((top[0] + top[1]) / 2, profile[70].first, 0.01) << where << ": the dyke's middle at 700";

        const std::vector<std::pair<double, double>> response = polylinePoints(svg, "source-response");
        ASSERT_EQ(response.size(), profile.size()) << where;
        double farthest = 0.0;
        for (std::size_t i = 0; i < profile.size(); ++i) farthest = std::fmax(farthest, std::fabs(response[i].second - profile[i].second));
        EXPECT_LT(farthest, 0.1) << where << ": the response lies on the profile";
        EXPECT_NE(svg.find(">response of 1 source: 100 % of the profile"), std::string::npos) << where;
    }
}

} // namespace
} // namespace pictures
