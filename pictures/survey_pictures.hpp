#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interpretation/sources_table.hpp"
#include "pictures/section_data.hpp"
#include "pictures/survey_page.hpp"
#include "files/staged_file.hpp"
#include "solutions/line_record.hpp"
#include "solutions/solution_filter.hpp"
#include "solutions/solution_table.hpp"
#include "solutions/survey_deck.hpp"

namespace pictures {

using namespace ::solutions;

// A report as the bytes that were read and checked; parsed again only while its section is
// drawn, so that a survey's pictures do not hold every parsed report at once.
struct ReportBytes {
    std::string name;
    Program program = Program::edge;
    std::string bytes;
};

// One segment of a survey line with what its runs gave.
struct SurveySegment {
    LineRecord record;
    SurveyDeck deck;                 // a deck of the segment: its profile is drawn
    std::string deckName;
    std::vector<ReportBytes> reports; // the reports that were read; may be fewer than two
    std::string failure;             // why a run of this segment failed; empty when none did
};

// Everything drawn for a survey.
struct SurveyDescription {
    std::string title;
    std::vector<SurveySegment> segments;
    const SolutionTable* table = nullptr; // the collected solutions, with map coordinates
    bool filtered = false;                // the table's rows carry the filter's verdict
    std::span<const Cluster> clusters;    // of every line; drawn on the map and in the sections
    const interpretation::SurveySources* sources = nullptr; // listed on the page; none: not asked for
    // Shown on the page as given, after what the segments tell of their decks (totf, inc, windows,
    // input).
    std::vector<std::pair<std::string, std::string>> parameters;
    PictureOptions sectionOptions;
};

// Where a segment's section picture goes, relative to the survey's folder: "sections/LINE.svg"
// for the first segment, "sections/LINE~N.svg" for segment N after it; LINE is the line's
// solutions::lineFileName, as in the names of its decks. A segment with decks of several inputs
// has a section of each, "~INPUT" after that ("sections/LINE~dz.svg", "sections/LINE~2~dz.svg").
std::string sectionPath(const LineRecord& record);

// What the filter made of one segment's solutions: its rows of the table and its clusters.
struct SegmentVerdict {
    std::span<const Solution> rows;
    std::span<const Cluster> clusters;
};

// The depth section of a segment that has a report, in the survey's frame: its profile, its
// solutions (with the filter's `verdict` when the survey was filtered) and the `sources` of its
// line and segment, drawn as their bodies with their response over the profile (their depths are
// below the sensor as flown, the profile's continued upward by the record's `upward`).
std::string segmentSection(const SurveySegment& segment, const SegmentVerdict* verdict, const PictureOptions& options,
                           std::span<const interpretation::Source> sources = {});

// Draws segmentSection and stages it as folder/sectionPath(segment.record), making the folder
// sections/ when it is missing. Safe to call from several threads at once. Raises
// files::OutputError.
std::unique_ptr<files::StagedFile> stageSection(const std::string& folder, const SurveySegment& segment,
                                                const SegmentVerdict* verdict, const PictureOptions& options,
                                                std::span<const interpretation::Source> sources = {});

// index.html and map.svg of a survey, gathered segment by segment: each segment's reports, failure
// and solutions are added in the order of the records, and only what the page shows is kept.
class SurveyPagePictures {
public:
    SurveyPagePictures(std::string title, const std::vector<LineRecord>& records);
    // Segment i of the records: whether it has a section, what its decks were made with, its failure.
    void addSegment(std::size_t i, const SurveySegment& segment);
    // Rows of `table` and clusters, of any segments, each added once.
    void addSolutions(const SolutionTable& table, std::span<const Solution> rows, std::span<const Cluster> clusters);
    // Stages map.svg and index.html in `folder`, with `parameters` after what the segments tell of
    // their decks (totf, inc, windows, input), and the tables of `sources` unless none.
    void stage(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& parameters,
               const interpretation::SurveySources* sources, files::StagedFiles& staged) &&;

private:
    SurveyPageGatherer page_;
    std::vector<std::string> totf_, inc_, input_;
    std::vector<double> windows_;
};

// Stages the survey's pictures in `folder`: index.html (map, table of lines, parameters),
// map.svg, and sections/NAME.svg for every segment that has a report, with the sources of its
// line and segment when there are any (drawn on several
// threads, staged in segment order), making the folder sections/ when it is missing. Nothing is renamed until the caller commits `staged`. Raises
// files::OutputError.
void stageSurveyPictures(const std::string& folder, const SurveyDescription& survey, files::StagedFiles& staged);

} // namespace pictures
