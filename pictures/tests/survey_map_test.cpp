#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pictures/colour_scale.hpp"
#include "pictures/label_layout.hpp"
#include "pictures/survey_map.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {
namespace {

// A text of a picture as drawn, with the room it takes in DejaVu Sans (the widest of the
// pictures' fonts) estimated from above: no digit, L or T of a label is wider than 0.64 em.
struct DrawnText {
    std::string text;
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

std::string attribute(const std::string& attributes, const std::string& name) {
    std::smatch found;
    return std::regex_search(attributes, found, std::regex("(?:^| )" + name + "=\"([^\"]*)\"")) ? found[1].str() : std::string();
}

// The labels of an SVG text: every <text> that holds a line name or a number (or else what
// `label` matches).
std::vector<DrawnText> labelsOf(const std::string& svg, const std::regex& label = std::regex("[0-9LT.-]+")) {
    static const std::regex textElement("<text([^>]*)>([^<]*)</text>");
    std::vector<DrawnText> labels;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), textElement); it != std::sregex_iterator(); ++it) {
        const std::string attributes = (*it)[1].str();
        DrawnText t;
        t.text = (*it)[2].str();
        if (!std::regex_match(t.text, label)) continue;
        const double x = std::stod(attribute(attributes, "x"));
        const double y = std::stod(attribute(attributes, "y"));
        const double size = std::stod(attribute(attributes, "font-size"));
        const double width = 0.64 * size * static_cast<double>(t.text.size());
        const std::string anchor = attribute(attributes, "text-anchor");
        t.left = anchor == "middle" ? x - width / 2 : anchor == "end" ? x - width : x;
        t.right = t.left + width;
        t.top = y - 0.93 * size;
        t.bottom = y + 0.24 * size;
        labels.push_back(t);
    }
    return labels;
}

// The pairs of labels that overlap, as "A / B".
std::vector<std::string> overlapping(const std::vector<DrawnText>& labels) {
    std::vector<std::string> pairs;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            const DrawnText& a = labels[i];
            const DrawnText& b = labels[j];
            if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom) {
                pairs.push_back(a.text + " / " + b.text);
            }
        }
    }
    return pairs;
}

bool hasLabel(const std::vector<DrawnText>& labels, const std::string& text) {
    for (const DrawnText& t : labels) {
        if (t.text == text) return true;
    }
    return false;
}

// A survey as large ones are flown: east-running lines 100 m apart and 40 km long, back and
// forth, crossed by north-running ties every 2 km, with sources over two decades of depth.
SurveyMap largeSurvey(int lineCount) {
    SurveyMap map;
    map.title = "large survey";
    map.crs = "EPSG:32633";
    const double west = 480000, south = 5760000, length = 40000;
    for (int i = 0; i < lineCount; ++i) {
        const double y = south + 100.0 * i;
        const double start = i % 2 == 0 ? west : west + length;
        std::string name = "L";
        name += std::to_string(1000 + 10 * i);
        map.lines.push_back({name, start, y, 2 * west + length - start, y, {}});
    }
    for (int t = 0; t * 2000 <= length; ++t) {
        const double x = west + 2000.0 * t;
        std::string name = "T";
        name += std::to_string(10 * (t + 1));
        map.lines.push_back({name, x, south, x, south + 100.0 * (lineCount - 1), {}});
    }
    for (int c = 0; c < 200; ++c) {
        map.sources.push_back({west + std::fmod(c * 3733.0, length), south + std::fmod(c * 7919.0, 100.0 * lineCount),
                               20.0 * std::pow(100.0, (c % 50) / 49.0), 2 + c % 13, "source"});
    }
    map.sourcesAreClusters = true;
    return map;
}

double frameWidth(const std::string& svg) {
    std::smatch found;
    if (!std::regex_search(svg, found, std::regex("<rect([^>]*id=\"map-frame\"[^>]*)/>"))) return 0.0;
    return std::stod(attribute(found[1].str(), "width"));
}

// Line, tie, tick and key labels of a large survey's map: none overlap, the outermost lines and
// the ends of the axes and the depth key keep theirs, and the map fills the page's width.
TEST(SurveyMap, LabelsOfALargeSurveyDoNotOverlap) {
    for (const int lines : {500, 1000}) {
        const std::string svg = renderSurveyMap(largeSurvey(lines));
        const std::vector<DrawnText> labels = labelsOf(svg);
        EXPECT_EQ(overlapping(labels), std::vector<std::string>()) << lines << " lines";
        for (const std::string& kept : {std::string("L1000"), "L" + std::to_string(1000 + 10 * (lines - 1)), std::string("T10"),
                                        std::string("T210"), std::string("20"), std::string("2000")}) {
            EXPECT_TRUE(hasLabel(labels, kept)) << kept << " of " << lines << " lines";
        }
        // Enough labels to find one's way: a line label at least every 30 units down the map.
        std::size_t lineLabels = 0;
        for (const DrawnText& t : labels) lineLabels += t.text.front() == 'L' ? 1 : 0;
        EXPECT_GT(lineLabels, 1000.0 / 30) << lines << " lines";
    }
}

// The map fills the width it is given; a survey taller than it is wide gets a taller map, up to
// a limit, not a narrower one.
TEST(SurveyMap, MapFollowsThePageWidth) {
    struct Case {
        int lines;
        double width;
        double leastFrame;
    };
    const Case cases[] = {{500, surveyMapWidth, 0.6 * surveyMapWidth}, {500, 1600, 900}, {3, surveyMapWidth, 600}};
    for (const Case& c : cases) {
        const std::string svg = renderSurveyMap(largeSurvey(c.lines), true, c.width);
        EXPECT_GE(frameWidth(svg), c.leastFrame) << c.lines << " lines at " << c.width;
        EXPECT_NE(svg.find(" width=\"" + std::to_string(static_cast<int>(c.width)) + "\""), std::string::npos);
    }
}

// The map's sources as MapSourceSample gathers them: all of them, as given, while they are few;
// beyond, at most about as many as asked for, the one of the largest count among them, and each
// saying in its tooltip how many it stands for, so that together they account for every source.
TEST(SurveyMap, SampleKeepsWhatTheMapCanShowAndSaysWhatItStandsFor) {
    SurveyMap map = largeSurvey(200);
    map.sources.clear();
    struct Case {
        std::size_t added, most;
    };
    for (const Case c : {Case{300, 4000}, Case{4000, 4000}, Case{200000, 4000}, Case{5000, 300}}) {
        MapSourceSample sample(map, c.most);
        // Sources along the lines (inside the frame), a few with large counts.
        for (std::size_t i = 0; i < c.added; ++i) {
            const double x = 480000 + std::fmod(i * 37.7, 40000.0);
            const double y = 5760000 + 100.0 * static_cast<double>(i % 200);
            sample.add(x, y, 20.0 + static_cast<double>(i % 700), i == c.added / 2 ? 1000 : 1 + static_cast<std::int64_t>(i % 7),
                       [i] { return "source " + std::to_string(i); });
        }
        const std::vector<MapSource> kept = sample.sources("sources");
        EXPECT_EQ(sample.added(), c.added);
        EXPECT_EQ(sample.thinned(), c.added > c.most) << c.added;
        EXPECT_LE(kept.size(), c.most) << c.added;
        std::size_t accounted = 0;
        bool largestKept = false;
        static const std::regex standsFor(" \\(one of ([0-9]+) sources close together here: the line's section shows each\\)$");
        for (std::size_t k = 0; k < kept.size(); ++k) {
            std::smatch found;
            accounted += std::regex_search(kept[k].description, found, standsFor) ? std::stoul(found[1].str()) : 1;
            largestKept = largestKept || kept[k].count == 1000;
            if (!sample.thinned()) {
                EXPECT_EQ(kept[k].description, "source " + std::to_string(k));
            }
        }
        EXPECT_EQ(accounted, c.added) << c.added;
        EXPECT_TRUE(largestKept) << c.added;
        map.sources = kept;
        map.thinned = sample.thinned();
        map.sourcesAreClusters = false;
        const std::string svg = renderSurveyMap(map);
        EXPECT_EQ(svg.find("each: one of the solutions there") != std::string::npos, sample.thinned()) << c.added;
        EXPECT_LT(svg.size(), 2000000u) << c.added;
    }
}

// Many features across a large survey: their depth labels overlap neither one another nor the
// lines' labels, the longest features keep theirs; and of more bodies than the map shows apart
// it draws about as many as asked for, each saying how many it stands for.
TEST(SurveyMap, FeatureLabelsKeepClearAndManyBodiesAreSampled) {
    SurveyMap map = largeSurvey(500);
    for (int k = 0; k < 40; ++k) {
        MapFeature feature{interpretation::SourceKind::dyke, {}, 100.0 + 7.0 * k, "feature"};
        const int lines = k % 4 == 0 ? 500 : 20 + k;
        for (int i = 0; i < lines; ++i) feature.path.emplace_back(481000.0 + 950.0 * k + 2.0 * i, 5760000.0 + 100.0 * i);
        map.features.push_back(std::move(feature));
    }
    const std::vector<DrawnText> labels = labelsOf(renderSurveyMap(map), std::regex("[0-9LT.-]+|[0-9.]+ m"));
    EXPECT_EQ(overlapping(labels), std::vector<std::string>());
    for (int k = 0; k < 40; k += 4) EXPECT_TRUE(hasLabel(labels, significantText(100.0 + 7.0 * k, 3) + " m")) << k;

    std::vector<MapBody> bodies;
    for (int i = 0; i < 12000; ++i) {
        bodies.push_back({interpretation::SourceKind::sheet, 480000.0 + std::fmod(i * 37.7, 40000.0), 5760000.0 + 100.0 * (i % 500),
                          0.0, "body"});
    }
    EXPECT_EQ(sampleBodies(map, bodies, 20000).size(), bodies.size());
    const std::vector<MapBody> kept = sampleBodies(map, bodies, 4000);
    EXPECT_LE(kept.size(), 4000u);
    std::size_t accounted = 0;
    static const std::regex standsFor(" \\(one of ([0-9]+) sources close together here: the line's section shows each\\)$");
    for (const MapBody& body : kept) {
        std::smatch found;
        accounted += std::regex_search(body.description, found, standsFor) ? std::stoul(found[1].str()) : 1;
    }
    EXPECT_EQ(accounted, bodies.size());
}

TEST(SurveyMap, ColourKeyLabelsDoNotOverlap) {
    struct Case {
        std::vector<double> values;
        double width;
        std::vector<std::string> kept; // the first and last round values
    };
    const Case cases[] = {{{10, 1000}, 150, {"10", "1000"}},
                          {{20, 2000}, 150, {"20", "2000"}},
                          {{50, 10000}, 150, {"50", "10000"}},
                          {{100, 3200}, 250, {"100", "2000"}},
                          {{0, 0.0035}, 150, {"0", "0.003"}},
                          {{0.001, 0.0049}, 60, {"0.001", "0.0049"}}};
    for (const Case& c : cases) {
        std::string svg;
        appendColourKey(svg, colourScaleFor(c.values), 0, 20, c.width, "key", "key");
        const std::vector<DrawnText> labels = labelsOf(svg);
        EXPECT_EQ(overlapping(labels), std::vector<std::string>()) << c.values.back();
        for (const std::string& end : c.kept) EXPECT_TRUE(hasLabel(labels, end)) << end << "\n" << svg;
    }
}

TEST(SurveyMap, SpreadOrderOffersEveryLabelOnceEndsFirst) {
    for (const std::size_t count : {0u, 1u, 2u, 3u, 7u, 64u, 1001u}) {
        const std::vector<std::size_t> order = spreadOrder(count);
        std::vector<bool> seen(count, false);
        for (const std::size_t i : order) {
            ASSERT_LT(i, count);
            EXPECT_FALSE(seen[i]) << i << " of " << count;
            seen[i] = true;
        }
        EXPECT_EQ(order.size(), count);
        if (count >= 2) {
            EXPECT_EQ(order[1], count - 1);
        }
        if (count >= 3) {
            EXPECT_EQ(order[2], (count - 1) / 2);
        }
    }
}

} // namespace
} // namespace pictures
