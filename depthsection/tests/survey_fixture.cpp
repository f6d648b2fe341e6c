// Writes the pictures of a small made-up survey with the shared survey code: three north-running
// lines over the test deck and its reports, the last one failed, clustered. Used by the browser test.
//
// usage: survey_fixture DATA_DIR OUT_DIR
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "depthsection/survey_pictures.hpp"
#include "solutions/deck_match.hpp"
#include "solutions/report_parser.hpp"

namespace {

// Reads the bytes unchanged, with no newline translation. A file that cannot be opened yields an
// empty string rather than an error, so a wrong path shows up only in what the caller does with
// the empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The numbers have to agree with each other: readings every 100 up to 1500, counting the one at 0,
// make 16. Direction (0, 1) and azimuth 0 both say north, so lines differ only by name and
// easting.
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
    // Spans go in as 1, 3, 2, not in ascending order, with edge and dyke alternating. Span 3, for
    // example, gets 1500 for edge and 2700 for dyke.
    for (const int span : {1, 3, 2}) {
        record.spans.push_back({solutions::Program::edge, span, 500.0 * span, 500.0 * span});
        record.spans.push_back({solutions::Program::dyke, span, 900.0 * span, 900.0 * span});
    }
    return record;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: survey_fixture DATA_DIR OUT_DIR\n", stderr);
        return 2;
    }
    const std::string data = argv[1];
    const solutions::SurveyDeck deck = solutions::readSurveyDeck(readFile(data + "/survey.dek"));
    solutions::SolutionTable table;
    depthsection::SurveyDescription survey;
    survey.title = "Survey pictures test";
    const char* names[] = {"T10", "T20", "T30"};
    for (int i = 0; i < 3; ++i) {
        depthsection::SurveySegment segment;
        // The origins step east by 400: 500000, 500400 and 500800.
        segment.record = northLine(names[i], 500000.0 + 400.0 * i);
        segment.deck = deck;
        segment.deckName = segment.record.edgeDeck;
        if (i < 2) {
            // T10 and T20 read the same two reports, so their solutions differ only through the
            // line's origin and the shift below.
            for (const auto& [file, program] : {std::pair{"survey.edgefit.rep", solutions::Program::edge},
                                                std::pair{"survey.dyke.rep", solutions::Program::dyke}}) {
                depthsection::ReportBytes named{file, program, readFile(data + "/" + file)};
                const solutions::Report report = solutions::parseReport(named.bytes, program);
                solutions::checkReportMatchesDeck(report, deck);
                // Marks where this report's rows begin. Starting from 0 instead would place T10's
                // rows again with T20's record.
                const std::size_t first = table.rows.size();
                table.add(report, {segment.record.line, segment.record.segment, &deck});
                for (std::size_t r = first; r < table.rows.size(); ++r) {
                    solutions::Solution& s = table.rows[r];
                    // A row without a position along the line has nothing to map and keeps the
                    // coordinates it has.
                    if (!s.x0) continue;
                    // The shift grows by 40 per line, so x0 = 300 on T20 is mapped as 340. Only
                    // the map coordinates change; x0 keeps the report's value.
                    const solutions::MapPoint p = segment.record.mapPoint(*s.x0 + 40.0 * i);
                    s.x = p.x;
                    s.y = p.y;
                }
                segment.reports.push_back(std::move(named));
            }
        } else {
            // T30 carries a failure text in place of reports and adds no rows to the table.
            segment.failure = "edgefit: exit status 1: " + segment.deckName + ": profile record: invalid REAL";
        }
        survey.segments.push_back(std::move(segment));
    }
    solutions::FilterSettings settings;
    settings.cluster = true;
    settings.clusterDx = settings.clusterDz = solutions::Reach{10.0, false};
    settings.clusterMin = 2;
    // Runs once the rows of both fitted lines are in the table with their map coordinates set.
    const solutions::FilterResult filtered = solutions::filterSolutions(table, settings);
    // The survey keeps a pointer, so the table must outlive the staging below.
    survey.table = &table;
    survey.filtered = true;
    survey.clusters = filtered.clusters;
    survey.parameters = {{"windows", "500 m (edgefit), 900 m (dyke)"}, {"crs", "EPSG:32633"}};
    files::StagedFiles staged;
    try {
        // All pictures are staged before any is committed; an OutputError from either step ends
        // with status 1.
        depthsection::stageSurveyPictures(argv[2], survey, staged);
        files::commitAll(staged);
    } catch (const files::OutputError& error) {
        std::fprintf(stderr, "survey_fixture: %s: %s\n", error.path().c_str(), error.what());
        return 1;
    }
    return 0;
}
