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
    const auto add = [&](const char* line, std::int32_t segment, interpretation::SourceKind kind, double depth) {
        interpretation::SourceRow row;
        row.line = line;
        row.segment = segment;
        row.id = static_cast<std::int64_t>(sources.sources.size()) + 1;
        row.source.kind = kind;
        row.source.x0 = 400.0;
        row.source.depth = depth;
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

} // namespace
} // namespace pictures
