// Writes the pictures of a small made-up survey with the shared survey code: three north-running
// lines over the test deck and its reports, the last one failed, clustered. Used by the browser test.
// Given a number of lines, a large survey instead: that many east-running lines 100 m apart, 40 km
// long, crossed by north-running ties every 2 km, with made-up clusters, made-up sources (eight a
// line, of the three kinds, lined up in eight features across the survey) and no reports.
//
// usage: survey_fixture DATA_DIR OUT_DIR [LINES]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>

#include "pictures/survey_pictures.hpp"
#include "solutions/deck_match.hpp"
#include "solutions/report_parser.hpp"

namespace {

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The numbers hang together: 16 readings 100 m apart end at 15 x 100 = 1500 m, so change spacing,
// readings and lastDistance as one. The last value of a span is its window length, which for the
// dyke program at span 3 is 2700 m, longer than the line.
solutions::LineRecord northLine(const std::string& name, double easting) {
    solutions::LineRecord record;
    record.line = name;
    record.crs = "EPSG:32633";
    record.edgeDeck = record.dykeDeck = name + ".dek";
    record.originX = easting;
    record.originY = 6100000.0;
    record.lineDirectionX = record.axisDirectionX = 0.0;
    record.lineDirectionY = record.axisDirectionY = 1.0;
    record.azimuth = 0.0;
    record.str = 30.0;
    record.spacing = 100.0;
    record.resampled = true;
    record.lastDistance = 1500.0;
    record.readings = 16;
    for (const int span : {1, 3, 2}) {
        record.spans.push_back({solutions::Program::edge, span, 500.0 * span, 500.0 * span});
        record.spans.push_back({solutions::Program::dyke, span, 900.0 * span, 900.0 * span});
    }
    return record;
}

// Starts from northLine and replaces the origin, direction, azimuth and length; what is not set
// here stays as northLine gives it. The direction is expected as a unit vector along the x or y
// axis.
solutions::LineRecord straightLine(const std::string& name, double x, double y, double dx, double dy, double length) {
    solutions::LineRecord record = northLine(name, x);
    record.originY = y;
    record.lineDirectionX = record.axisDirectionX = dx;
    record.lineDirectionY = record.axisDirectionY = dy;
    record.azimuth = dx > 0 ? 90.0 : 0.0;
    record.lastDistance = length;
    return record;
}

// Eight sources on each east-running line, lined up across the lines in eight features that run
// a little east of north.
interpretation::SurveySources largeSurveySources(const pictures::SurveyDescription& survey, int lineCount) {
    interpretation::SurveySources sources;
    constexpr int perLine = 8;
    // The features are made first, one for each k, so that the loop over the lines can add its
    // sources and path points to features[k] as it goes.
    for (int k = 0; k < perLine; ++k) {
        interpretation::FeatureRow feature;
        feature.feature.id = k + 1;
        feature.feature.kind = static_cast<interpretation::SourceKind>(k % 3);
        feature.feature.lines = static_cast<std::size_t>(lineCount);
        feature.feature.strike = feature.strike = 10.0;
        feature.feature.depth = 60.0 + 25.0 * k;
        feature.feature.depthMin = feature.feature.depth - 5;
        feature.feature.depthMax = feature.feature.depth + 5;
        sources.features.push_back(std::move(feature));
    }
    for (int i = 0; i < lineCount; ++i) {
        // Indexing by i relies on largeSurvey putting the east-west lines before the ties, and on
        // both functions getting the same lineCount.
        const solutions::LineRecord& record = survey.segments[static_cast<std::size_t>(i)].record;
        for (int k = 0; k < perLine; ++k) {
            interpretation::SourceRow row;
            row.line = record.line;
            row.segment = 1;
            row.id = static_cast<std::int64_t>(sources.sources.size()) + 1;
            row.source.kind = static_cast<interpretation::SourceKind>(k % 3);
            // Each line lies 100 m further north, so a strike of 10 degrees moves the feature 100
            // x tan(10) = 17.6 m east per line. On the eleventh line (i = 10) the feature with k =
            // 2 is at 482000 + 9000 + 176.3 = 491176.3.
            row.x = 482000.0 + 4500.0 * k + 100.0 * i * std::tan(10.0 * 3.14159265358979 / 180.0);
            row.y = record.originY;
            // The distance is measured from the line's own start, which is the east end for odd i;
            // the absolute value serves both directions. For i = 1 and k = 0 it is 520000 -
            // 482017.6 = 37982.4.
            row.source.x0 = std::fabs(*row.x - record.originX);
            row.source.depth = 60.0 + 25.0 * k + (i % 7);
            row.source.dip = 70.0;
            row.evidence = "edge field spans 2 4 8 (40 solutions)";
            row.feature = k + 1;
            // Must come before the row is pushed: the size is then the index the row is about to
            // get, one less than its id. The path point also reads row.x before the row is moved
            // from.
            sources.features[static_cast<std::size_t>(k)].feature.sources.push_back(sources.sources.size());
            sources.features[static_cast<std::size_t>(k)].path.push_back({*row.x, *row.y});
            sources.sources.push_back(std::move(row));
        }
    }
    return sources;
}

// Builds the lines, then the ties, and hands the clusters back through the parameter; the caller
// has to put them into the survey.
pictures::SurveyDescription largeSurvey(int lineCount, std::vector<solutions::Cluster>& clusters) {
    pictures::SurveyDescription survey;
    survey.title = "Large survey pictures test";
    const double west = 480000.0, south = 5760000.0, length = 40000.0;
    // The distance from the first line to the last, which is also the length of every tie.
    const double height = 100.0 * (lineCount - 1);
    for (int i = 0; i < lineCount; ++i) {
        pictures::SurveySegment segment;
        // Flown back and forth, as survey lines are.
        segment.record = i % 2 == 0 ? straightLine(std::to_string(1000 + 10 * i), west, south + 100.0 * i, 1, 0, length)
                                    : straightLine(std::to_string(1000 + 10 * i), west + length, south + 100.0 * i, -1, 0, length);
        survey.segments.push_back(std::move(segment));
    }
    // Both ends are included, so 40 km at 2 km gives 21 ties, T10 to T210, the last one at the
    // east end of the lines.
    for (int t = 0; t * 2000.0 <= length; ++t) {
        pictures::SurveySegment tie;
        tie.record = straightLine("T" + std::to_string(10 * (t + 1)), west + 2000.0 * t, south, 0, 1, height);
        survey.segments.push_back(std::move(tie));
    }
    // Depths over two decades, so that the depth key is logarithmic and has many round values.
    for (int c = 0; c < 400; ++c) {
        solutions::Cluster cluster;
        cluster.id = c + 1;
        cluster.line = survey.segments[static_cast<std::size_t>(c * 7 % lineCount)].record.line;
        cluster.segment = 1;
        cluster.count = static_cast<std::size_t>(2 + c % 13);
        cluster.x = west + std::fmod(c * 3733.0, length);
        cluster.y = south + 100.0 * (c * 7 % lineCount);
        cluster.depth.median = 20.0 * std::pow(100.0, (c % 50) / 49.0);
        clusters.push_back(cluster);
    }
    survey.filtered = true;
    survey.parameters = {{"crs", "EPSG:32633"}};
    return survey;
}

// Every picture is staged before commitAll is called, so an OutputError during staging ends the
// run with nothing committed. Other exceptions pass through to the caller.
int writePictures(const std::string& folder, const pictures::SurveyDescription& survey) {
    files::StagedFiles staged;
    try {
        pictures::stageSurveyPictures(folder, survey, staged);
        files::commitAll(staged);
    } catch (const files::OutputError& error) {
        std::fprintf(stderr, "survey_fixture: %s: %s\n", error.path().c_str(), error.what());
        return 1;
    }
    return 0;
}

} // namespace

// Exit status 2 means wrong usage, 1 a failed output. With LINES given, DATA_DIR must still be
// there as an argument but is not read.
int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: survey_fixture DATA_DIR OUT_DIR [LINES]\n", stderr);
        return 2;
    }
    if (argc == 4) {
        std::vector<solutions::Cluster> clusters;
        // atoi gives 0 for text that is not a number. At least two lines keep the ties from having
        // no length and the remainders by lineCount from dividing by zero.
        const int lines = std::max(2, std::atoi(argv[3]));
        pictures::SurveyDescription survey = largeSurvey(lines, clusters);
        survey.clusters = clusters;
        // Built after the survey, whose line names and origins it reads. The survey keeps only a
        // pointer to it, so it has to live until the pictures are written.
        const interpretation::SurveySources sources = largeSurveySources(survey, lines);
        survey.sources = &sources;
        return writePictures(argv[2], survey);
    }
    const std::string data = argv[1];
    const solutions::SurveyDeck deck = solutions::readSurveyDeck(readFile(data + "/survey.dek"));
    solutions::SolutionTable table;
    pictures::SurveyDescription survey;
    survey.title = "Survey pictures test";
    const char* names[] = {"T10", "T20", "T30"};
    for (int i = 0; i < 3; ++i) {
        pictures::SurveySegment segment;
        segment.record = northLine(names[i], 500000.0 + 400.0 * i);
        segment.deck = deck;
        segment.deckName = segment.record.edgeDeck;
        if (i < 2) {
            for (const auto& [file, program] : {std::pair{"survey.edgefit.rep", solutions::Program::edge},
                                                std::pair{"survey.dyke.rep", solutions::Program::dyke}}) {
                pictures::ReportBytes named{file, program, readFile(data + "/" + file)};
                const solutions::Report report = solutions::parseReport(named.bytes, program);
                solutions::checkReportMatchesDeck(report, deck);
                // Marks where this report's rows begin. Starting the loop below at 0 would also
                // move the rows of the earlier line onto this one.
                const std::size_t first = table.rows.size();
                table.add(report, {segment.record.line, segment.record.segment, &deck});
                for (std::size_t r = first; r < table.rows.size(); ++r) {
                    solutions::Solution& s = table.rows[r];
                    if (!s.x0) continue;
                    // Both lines use the same reports, so the second is shifted 40 m along its
                    // direction: a solution at 700 is mapped at 740. Only the map point moves; x0
                    // keeps the report's value.
                    const solutions::MapPoint p = segment.record.mapPoint(*s.x0 + 40.0 * i);
                    s.x = p.x;
                    s.y = p.y;
                }
                segment.reports.push_back(std::move(named));
            }
        } else {
            // The third line keeps its deck but has no reports and adds no rows to the table.
            segment.failure = "edgefit: exit status 1: " + segment.deckName + ": profile record: invalid REAL";
        }
        survey.segments.push_back(std::move(segment));
    }
    solutions::FilterSettings settings;
    settings.cluster = true;
    settings.clusterDx = settings.clusterDz = solutions::Reach{10.0, false};
    settings.clusterMin = 2;
    // Has to follow the loop, so that the table holds the rows of both lines with their map
    // points.
    const solutions::FilterResult filtered = solutions::filterSolutions(table, settings);
    survey.table = &table;
    survey.filtered = true;
    survey.clusters = filtered.clusters;
    // Written by hand, not taken from settings: a change of clusterDx needs the same change here.
    survey.parameters = {{"crs", "EPSG:32633"}, {"--cluster", ""}, {"--cluster-dx", "10"}};
    return writePictures(argv[2], survey);
}
