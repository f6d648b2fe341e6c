#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interpretation/sources_table.hpp"
#include "pictures/survey_map.hpp"
#include "solutions/line_record.hpp"
#include "solutions/solution_filter.hpp"
#include "solutions/solution_table.hpp"

namespace pictures {

using namespace ::solutions;

// One row of the survey page's table of lines.
struct SurveyLineSummary {
    std::string name;        // line, and segment after the first
    std::string sectionLink; // relative address of its section picture; empty when none
    std::size_t edgeSolutions = 0;
    std::size_t dykeSolutions = 0;
    std::optional<std::size_t> clusters; // none when not clustered
    std::optional<std::size_t> sources;  // none when not asked for
    std::string failure;                 // why a run of the line failed; empty when both succeeded
};

// A table of the page after the lines' (the sources, the features): cells as shown.
struct PageTable {
    std::string headingId, id; // of its heading and of the table element
    std::string title;
    std::vector<std::string> headings;
    std::vector<std::vector<std::string>> rows;
};

// What the survey page shows.
struct SurveyPage {
    std::string title;
    SurveyMap map;
    std::vector<SurveyLineSummary> lines;
    std::vector<PageTable> tables;
    std::vector<std::pair<std::string, std::string>> parameters; // name, value as used; "" (a flag): on
};

// The name a line (segment) goes by on the page and in file names: "1010", "1010-2".
std::string segmentName(const std::string& line, std::int32_t segment);

// The survey page gathered as the solutions come: one map line and one row of the table per line
// record, in the records' order, with the counts of the solutions per line (those a filter kept).
// On the map: the clusters at their medians when there are any, else the kept solutions (those
// with map coordinates and a depth), each sampled to what the map shows (MapSourceSample).
class SurveyPageGatherer {
public:
    SurveyPageGatherer(std::string title, const std::vector<LineRecord>& records);

    // The address of record i's section picture (empty: none) and why a run of it failed.
    void setLine(std::size_t i, std::string sectionLink, std::string failure);
    // Rows of `table` and clusters, of any lines, each added once.
    void add(const SolutionTable& table, std::span<const Solution> rows, std::span<const Cluster> clusters);
    // The page, once everything is added.
    SurveyPage page() &&;

private:
    SurveyPage page_;
    std::map<std::pair<std::string, std::int32_t>, std::size_t> rowOf_;
    MapSourceSample solutions_;
    MapSourceSample clusters_;
    bool anyCluster_ = false;
};

// The page of a whole table at once, as SurveyPageGatherer makes it: `sectionLink` gives the
// address of a segment's section picture ("sections/1010-1.svg"), or empty for none.
SurveyPage surveyPageOf(std::string title, const std::vector<LineRecord>& records, const SolutionTable& table,
                        const std::function<std::string(const LineRecord&)>& sectionLink,
                        std::span<const Cluster> clusters = {});

// Counts each line's sources in its row and adds the tables of the sources and the features.
void addSources(SurveyPage& page, const interpretation::SurveySources& sources);

// index.html of a survey: a plain static page (SVG inside HTML, styles inline, no scripts,
// fonts or addresses outside the survey's folder), readable offline.
std::string renderSurveyPage(const SurveyPage& page);

} // namespace pictures
