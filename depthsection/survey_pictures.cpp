/*
 * Stages the output of a whole survey: an SVG depth section for each segment that has reports,
 * then the map and the index page. The page is put together first from the segment records, the
 * solution table and the links, and its map is what the map file is drawn from. One relative path,
 * built from line and segment, serves both as the link in the page and as the place of the section
 * file, so the two agree. Files are appended to the caller's list of staged files in the order
 * they are rendered.
 */
#include "depthsection/survey_pictures.hpp"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "depthsection/section_picture.hpp"
#include "depthsection/survey_map.hpp"
#include "depthsection/survey_page.hpp"

namespace depthsection {

namespace {

constexpr std::string_view sectionFolder = "sections";

// File names keep letters, digits, '-', '_' and '.'; anything else in a line id becomes '_'.
std::string fileSafe(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        out += plain ? c : '_';
    }
    // An empty id becomes "line" and ".." becomes "line..", so a name can be neither empty, a
    // hidden file nor a step to another folder.
    if (out.empty() || out.front() == '.') out.insert(0, "line");
    return out;
}

std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    // An empty folder leaves the name relative; "out" and "out/" both give "out/map.svg".
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

void makeFolder(const std::string& path) {
    // A folder left by an earlier run is accepted, so a survey can be drawn again into the same
    // place.
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return;
    throw files::OutputError(path, std::string("cannot make the folder: ") + std::strerror(errno));
}

void stage(files::StagedFiles& staged, const std::string& path, const std::string& content) {
    staged.push_back(std::make_unique<files::StagedFile>(path));
    staged.back()->write(content);
}

} // namespace

std::string sectionPath(const LineRecord& record) {
    return std::string(sectionFolder) + "/" + fileSafe(segmentName(record.line, record.segment)) + ".svg";
}

void stageSurveyPictures(const std::string& folder, const SurveyDescription& survey, files::StagedFiles& staged) {
    std::vector<LineRecord> records;
    records.reserve(survey.segments.size());
    for (const SurveySegment& segment : survey.segments) records.push_back(segment.record);
    // Gives an empty link for a segment without reports. The loop below skips segments on the same
    // test, so a link is given only where a section is staged.
    const auto linkOf = [&](const LineRecord& record) {
        for (const SurveySegment& segment : survey.segments) {
            if (segment.record.line == record.line && segment.record.segment == record.segment) {
                return segment.reports.empty() ? std::string() : sectionPath(record);
            }
        }
        return std::string();
    };
    // Stands in when the survey has no table, so the code below can read rows without a null
    // check.
    static const SolutionTable noSolutions;
    const SolutionTable& table = survey.table ? *survey.table : noSolutions;
    SurveyPage page = surveyPageOf(survey.title, records, table, linkOf, survey.clusters);
    page.parameters = survey.parameters;
    // Pairs by index: this relies on the page holding its lines in the order of the records passed
    // in.
    for (std::size_t i = 0; i < survey.segments.size(); ++i) page.lines[i].failure = survey.segments[i].failure;

    bool anySection = false;
    for (const SurveySegment& segment : survey.segments) anySection = anySection || !segment.reports.empty();
    // Made before the first section is staged into it, and only when there is one, so a survey
    // without reports gets no empty folder.
    if (anySection) makeFolder(joined(folder, sectionFolder));
    // The table's rows of each segment, found in one pass rather than one pass per segment.
    std::map<std::pair<std::string_view, std::int32_t>, std::vector<const Solution*>> rowsOfSegment;
    if (survey.filtered) {
        // Keys and pointers borrow from the table, which must stay unchanged while the map is in
        // use. Rows keep their table order within a segment.
        for (const Solution& row : table.rows) rowsOfSegment[{row.line, row.segment}].push_back(&row);
    }
    for (const SurveySegment& segment : survey.segments) {
        if (segment.reports.empty()) continue;
        SectionLabels labels{segment.deckName, "m", lineFactsOf(segment.record), survey.sectionOptions, {}, 0.0};
        std::vector<Solution> rows;
        std::vector<Cluster> clusters;
        if (survey.filtered) {
            const auto found = rowsOfSegment.find({segment.record.line, segment.record.segment});
            if (found != rowsOfSegment.end()) {
                rows.reserve(found->second.size());
                for (const Solution* row : found->second) rows.push_back(*row);
            }
            for (const Cluster& c : survey.clusters) {
                if (c.line == segment.record.line && c.segment == segment.record.segment) clusters.push_back(c);
            }
        }
        const SectionFilter verdict{rows, clusters};
        // Null means that no filter was applied; a filter with empty lists means that nothing of
        // this segment was kept. The two must stay distinct.
        const SectionData data = describeSection(segment.deck, segment.reports, labels, survey.filtered ? &verdict : nullptr);
        stage(staged, joined(folder, sectionPath(segment.record)), renderSection(data));
    }
    stage(staged, joined(folder, "map.svg"), renderSurveyMap(page.map, true));
    stage(staged, joined(folder, "index.html"), renderSurveyPage(page));
}

} // namespace depthsection
