/*
 * Builds small surveys in memory and checks the text of the HTML page and the SVG map made from
 * them. Both tests take the same path: line records go into surveyPageOf, hand-filled source and
 * feature rows are added with addSources, and the result is rendered after that. The first test
 * looks at counts, tables and escaping in the page; the second renders the map alone and measures
 * its symbols with regular expressions. Expected strings repeat the markup literally, so a change
 * of attribute order or spacing fails here too.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/survey_page.hpp"

namespace pictures {
namespace {

solutions::LineRecord eastLine(const std::string& name, std::int32_t segment, double northing) {
    solutions::LineRecord record;
    record.line = name;
    record.segment = segment;
    record.originX = 500000.0;
    record.originY = northing;
    record.lastDistance = 1000.0;
    return record;
}

// The sources are counted in their line's row (a second segment has a row of its own) and
// listed, with the features, in tables after the lines'.
TEST(SurveyPage, ListsTheSourcesOfEachLineAndTheFeatures) {
    const std::vector<LineRecord> records = {eastLine("10", 1, 0.0), eastLine("10", 2, 0.0), eastLine("20", 1, 200.0)};
    SurveyPage page = surveyPageOf("Survey", records, SolutionTable{}, {});
    interpretation::SurveySources sources;
    // The id is taken before the row is pushed, so ids start at 1 and follow the list's order.
    const auto add = [&](const char* line, std::int32_t segment, interpretation::SourceKind kind, double depth) {
        interpretation::SourceRow row;
        row.line = line;
        row.segment = segment;
        row.id = static_cast<std::int64_t>(sources.sources.size()) + 1;
        row.source.kind = kind;
        row.source.x0 = 400.0;
        row.source.depth = depth;
        // The ampersand and angle brackets are there to be escaped; the check on the rendered text
        // below looks for their entities.
        row.evidence = "edge dz spans 5 9 (20 solutions) & <more>";
        sources.sources.push_back(row);
    };
    add("10", 1, interpretation::SourceKind::dyke, 150.0);
    add("10", 1, interpretation::SourceKind::sheet, 80.0);
    add("20", 1, interpretation::SourceKind::dyke, 155.0);
    interpretation::FeatureRow feature;
    feature.feature.id = 1;
    feature.feature.kind = interpretation::SourceKind::dyke;
    feature.feature.lines = 2;
    feature.strike = 1.5;
    sources.features.push_back(feature);
    sources.sources[0].feature = sources.sources[2].feature = 1;
    addSources(page, sources);
    ASSERT_EQ(page.lines.size(), 3u);
    EXPECT_EQ(page.lines[0].sources, 2u);
    EXPECT_EQ(page.lines[1].sources, 0u);
    EXPECT_EQ(page.lines[2].sources, 1u);
    const std::string html = renderSurveyPage(page);
    EXPECT_NE(html.find("<th class=\"number\">sources</th>"), std::string::npos);
    EXPECT_NE(html.find("<h2 id=\"sources\">Sources</h2>\n<table id=\"source-table\">"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>10</td><td>1</td><td>dyke</td><td>400</td><td>150</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("(20 solutions) &amp; &lt;more&gt;"), std::string::npos);
    EXPECT_NE(html.find("<table id=\"feature-table\">"), std::string::npos);
    EXPECT_NE(html.find("<td>1</td><td>dyke</td><td>2</td><td>1.5\u00b0</td>"), std::string::npos) << html;
    // Without sources asked for, the page has neither the column nor the tables.
    const std::string plain = renderSurveyPage(surveyPageOf("Survey", records, SolutionTable{}, {}));
    EXPECT_EQ(plain.find("sources</th>"), std::string::npos);
    EXPECT_EQ(plain.find("source-table"), std::string::npos);
}


// On the map each source the table lists is a symbol of its kind, each kind its shape, colour
// and row in the key, with a tick along its feature's strike (from grid north, as the map is
// drawn) or, for a source of no feature, across its line's distance axis; each feature is a line
// through its sources labelled with its median depth.
TEST(SurveyPage, MapDrawsTheSourcesByKindAndTheFeaturesWithTheirDepths) {
    std::vector<LineRecord> records;
    for (int i = 0; i < 3; ++i) {
        records.push_back(eastLine(std::to_string(10 * (i + 1)), 1, 400.0 * i));
        // The lines run due east, so a tick drawn across one points to grid north, a strike of 0.
        records.back().azimuth = 90.0;
    }
    SurveyPage page = surveyPageOf("Survey", records, SolutionTable{}, {});
    interpretation::SurveySources sources;
    const auto add = [&](std::size_t line, interpretation::SourceKind kind, double x, std::optional<std::int64_t> feature) {
        interpretation::SourceRow row;
        row.line = records[line].line;
        row.segment = 1;
        row.id = static_cast<std::int64_t>(sources.sources.size()) + 1;
        row.source.kind = kind;
        // Distance along an east-running line is the easting less the origin's 500000, which keeps
        // x0 and the map position in agreement.
        row.source.x0 = x - 500000.0;
        row.source.depth = 150.0;
        row.x = x;
        row.y = records[line].originY;
        row.feature = feature;
        sources.sources.push_back(row);
    };
    // The dykes lie at eastings 500300, 500530 and 500760 on northings 0, 400 and 800: 230 east
    // for 400 north, close to the feature's 30 degrees.
    for (std::size_t line = 0; line < 3; ++line) add(line, interpretation::SourceKind::dyke, 500300.0 + 230.0 * static_cast<double>(line), 1);
    add(0, interpretation::SourceKind::sheet, 500800.0, std::nullopt);
    add(1, interpretation::SourceKind::contact, 500900.0, std::nullopt);
    interpretation::FeatureRow feature;
    // Filled by position, so the order of the struct's members matters. The 30.0 is what the ticks
    // are measured against, and 152.0 is what the label must show.
    feature.feature = {1, interpretation::SourceKind::dyke, {0, 1, 2}, 3, 30.0, 930.0, 152.0, 150.0, 154.0};
    feature.strike = 31.0; // from true north: the map takes the grid's
    for (std::size_t k = 0; k < 3; ++k) feature.path.push_back({*sources.sources[k].x, *sources.sources[k].y});
    sources.features.push_back(feature);
    addSources(page, sources);
    const std::string svg = renderSurveyMap(page.map);

    static const std::regex bodyGroup("<g class=\"bodies\" data-kind=\"([a-z]+)\" fill=\"([^\"]+)\"");
    std::set<std::string> kinds, fills;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bodyGroup); it != std::sregex_iterator(); ++it) {
        kinds.insert((*it)[1].str());
        fills.insert((*it)[2].str());
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"sheet", "contact", "dyke"})) << "each kind on the map and in its key";
    // Fewer than three fills would mean that two kinds share a colour; more, that some kind is
    // drawn in two.
    EXPECT_EQ(fills.size(), 3u);
    for (const char* kind : {">sheet</text>", ">contact</text>", ">dyke</text>"}) EXPECT_NE(svg.find(kind), std::string::npos) << kind;

    // One symbol per source the table lists, the tick of each along its strike.
    static const std::regex body("<g class=\"body\"><title>([^<]*)</title><line x1=\"([^\"]+)\" y1=\"([^\"]+)\" x2=\"([^\"]+)\" y2=\"([^\"]+)\"");
    std::size_t bodies = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), body); it != std::sregex_iterator(); ++it, ++bodies) {
        const std::string title = (*it)[1].str();
        const double dx = std::stod((*it)[4].str()) - std::stod((*it)[2].str());
        // SVG's y grows downwards, so the difference is taken the other way round to make north
        // positive.
        const double up = std::stod((*it)[3].str()) - std::stod((*it)[5].str());
        // Clockwise from north, folded to half a turn so that the order of the tick's ends does
        // not matter: an angle of -150 becomes 210 and then 30.
        const double strike = std::fmod(std::atan2(dx, up) * 180.0 / std::numbers::pi + 360.0, 180.0);
        const bool ofFeature = title.find(", feature 1") != std::string::npos;
        EXPECT_NEAR(strike, ofFeature ? 30.0 : 0.0, 0.1) << title;
        EXPECT_EQ(title.find("line "), 0u) << title;
    }
    // Has to stop the test on failure, because the next check indexes the first table.
    ASSERT_EQ(page.tables.size(), 2u);
    EXPECT_EQ(bodies, page.tables[0].rows.size());

    const std::size_t drawn = svg.find("<g class=\"feature\" data-kind=\"dyke\">");
    ASSERT_NE(drawn, std::string::npos) << svg;
    const std::string line = svg.substr(drawn, svg.find("</g>", drawn) - drawn);
    // The matches point into `line`, which therefore has to outlive them.
    std::smatch points;
    ASSERT_TRUE(std::regex_search(line, points, std::regex("points=\"([^\"]*)\"")));
    const std::string corners = points[1].str();
    // Each corner is written as x,y with one comma, so three commas mean three corners.
    EXPECT_EQ(std::count(corners.begin(), corners.end(), ','), 3) << "through its three sources";
    EXPECT_NE(line.find("class=\"feature-label\""), std::string::npos);
    EXPECT_NE(line.find(">152 m</text>"), std::string::npos) << line;
    EXPECT_NE(svg.find("id=\"feature-key\""), std::string::npos);
}

} // namespace
} // namespace pictures
