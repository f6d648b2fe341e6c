#include "survey/collect.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <memory>

#include "interpretation/sources_options.hpp"
#include "pictures/survey_pictures.hpp"
#include "driver/cpu_budget.hpp"
#include "files/file_names.hpp"
#include "files/staged_file.hpp"
#include "interpretation/solution_misfit.hpp"
#include "solutions/deck_match.hpp"
#include "solutions/gis_writer.hpp"
#include "solutions/line_record.hpp"
#include "solutions/solution_layer.hpp"
#include "solutions/window_attribution.hpp"
#include "solutions/survey_deck.hpp"
#include "solutions/survey_frame.hpp"
#include "survey/file_access.hpp"
#include "survey/folder_lock.hpp"
#include "survey/ordered_results.hpp"
#include "survey/projection.hpp"
#include "survey/run.hpp"
#include "survey/stale_files.hpp"
#include "survey/stop_signals.hpp"
#include "survey/survey_folder.hpp"

namespace survey {

using solutions::LineRecord;
using solutions::Program;

namespace {

// Starts the error and warning lines; the closing summary on the normal output goes without it.
constexpr std::string_view prefix = "magsurvey: ";

// A failure naming a file, and when known a second one it was compared with.
class CollectFailure : public std::runtime_error {
public:
    // The path stays apart from the message so that collectSurvey can print both as "path:
    // message". It may carry a line number, as in "deck:12".
    CollectFailure(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The deck holds what its line record says it holds.
void checkDeckMatchesRecord(const solutions::SurveyDeck& deck, const LineRecord& record, Program program,
                            const std::string& deckPath, const std::string& recordPath) {
    // Throws, so only the first mismatch is reported, in the order count, end positions, str,
    // spans.
    auto refuse = [&](const std::string& what) {
        throw CollectFailure(deckPath, "does not match its line record " + recordPath + ": " + what);
    };
    if (static_cast<std::int64_t>(deck.positions.size()) != record.readings) {
        refuse(std::to_string(deck.positions.size()) + " points, the record says " + std::to_string(record.readings));
    }
    // An empty deck has no front or back to look at; it gets this far only when the record also
    // says zero readings. The distances are compared exactly, without a tolerance.
    if (!deck.positions.empty() && (deck.positions.front() != record.firstDistance || deck.positions.back() != record.lastDistance)) {
        refuse("its first and last positions are not the record's distances");
    }
    if (deck.str != record.str) refuse("its str is not the record's");
    // The record lists the spans of several programs together, so this program's are picked out
    // first. Order and repeats count: 5, 7 in the deck does not match 7, 5 in the record.
    std::vector<std::int32_t> spans;
    for (const solutions::WindowSpan& span : record.spans) {
        if (span.program == program) spans.push_back(span.span);
    }
    if (deck.spans != spans) refuse("its spans are not the record's spans of " + programExecutable(program));
}

// Gives the message of a failed run, or nothing when the outcome file cannot be read, has no
// status line or says status 0. A failure without a message line comes back as "failed".
std::optional<std::string> recordedFailure(const std::string& outcomePath) {
    std::string text;
    try {
        text = readWholeFile(outcomePath);
    } catch (const FileError&) {
        // An unreadable outcome only means that no reason can be added to the warning, so it does
        // not stop the collection.
        return std::nullopt;
    }
    // The leading newline makes the word match only at the start of a line, and never on the
    // file's first line.
    const std::size_t status = text.find("\nstatus ");
    // The 8 skips the newline, "status" and the blank. Comparing two characters, "0" and the line
    // end, keeps a longer number that begins with 0 from passing as success.
    if (status == std::string::npos || text.compare(status + 8, 2, "0\n") == 0) return std::nullopt;
    const std::size_t message = text.find("\nmessage ");
    if (message == std::string::npos) return std::string("failed");
    const std::size_t end = text.find('\n', message + 9);
    // The 9 is the length of the newline, "message" and the blank. In "\nstatus 3\nmessage no
    // memory\n" the match is at 9 and the line ends at 27, so 27 - 9 - 9 = 9 characters are taken
    // from 18 on. Without a line end the rest of the text is taken.
    return text.substr(message + 9, end == std::string::npos ? std::string::npos : end - message - 9);
}

// What one segment gives: its rows, what its picture needs, its warnings.
struct SegmentResult {
    solutions::SolutionTable table;
    pictures::SurveySegment shown;
    std::vector<std::string> warnings;
    std::size_t reports = 0;
    std::optional<interpretation::SegmentDeck> sourceDeck; // the profile the sources fit, with --sources
};

// The windows found for `rows` (positions of the deck) as survey positions, first before last.
void windowsToSurveyFrame(std::span<solutions::Solution> rows, const LineRecord& record) {
    if (!record.reversed) return;
    for (solutions::Solution& row : rows) {
        if (!row.windowFirst || !row.windowLast) continue;
        const double first = record.surveyPosition(*row.windowLast);
        row.windowLast = record.surveyPosition(*row.windowFirst);
        row.windowFirst = first;
    }
}

// Reads a segment's reports back and places their solutions, in the survey's frame (see
// LineRecord). Raises CollectFailure.
void collectSegment(const SegmentFiles& segment, const CollectOptions& options, Projection* projection,
                    SegmentResult& result) {
    const LineRecord& record = *segment.record;
    result.shown.record = record;
    result.shown.deckName = record.edgeDeck;
    for (const Program program : surveyPrograms) {
        const std::string deckPath = joinPath(options.folder, record.deckFor(program));
        const std::string reportPath = joinPath(options.folder, reportName(segment.baseName, program));
        // A report older than its deck was made from an earlier deck (run counts it as not done).
        const ReportAge age = reportAge(reportPath, deckPath);
        const bool stale = age == ReportAge::olderThanDeck;
        if (age != ReportAge::newer) {
            const auto failure = recordedFailure(joinPath(options.folder, outcomeName(segment.baseName, program)));
            result.warnings.push_back(reportPath + (stale ? ": older than its deck " + deckPath : std::string(": no report")) +
                                      (failure ? " (the run failed: " + *failure + ")" : std::string()) + "; left out");
            if (result.shown.failure.empty()) {
                result.shown.failure = programExecutable(program) + ": " + (failure ? *failure : std::string(stale ? "report older than its deck" : "no report"));
            }
            continue;
        }
        solutions::SurveyDeck deck;
        try {
            deck = solutions::readSurveyDeck(readWholeFile(deckPath));
        } catch (const solutions::DeckError& error) {
            throw CollectFailure(deckPath + (error.line() > 0 ? ":" + std::to_string(error.line()) : std::string()), error.what());
        }
        checkDeckMatchesRecord(deck, record, program, deckPath, segment.recordPath);
        solutions::Report report;
        std::string reportBytes = readWholeFile(reportPath);
        try {
            report = solutions::parseReport(reportBytes, program);
            solutions::checkReportMatchesDeck(report, deck);
        } catch (const solutions::ReportFormatError& error) {
            throw CollectFailure(reportPath + ":" + std::to_string(error.line()),
                                 std::string(error.what()) + " (its deck: " + deckPath + ")");
        }
        ++result.reports;
        const std::size_t first = result.table.rows.size();
        result.table.add(solutions::reportInSurveyFrame(report, record, deck.inc), {record.line, record.segment, &deck, record.upward, record.input});
        const std::span<solutions::Solution> added = std::span<solutions::Solution>(result.table.rows).subspan(first);
        if (options.table.filter.maxMisfit) interpretation::measureMisfits(added, report, deck);
        if (options.table.filter.withinWindow) {
            const std::size_t rows = added.size();
            const std::size_t placed = solutions::attributeWindows(added, report, deck);
            windowsToSurveyFrame(added, record);
            if (placed < rows) result.warnings.push_back(solutions::unplacedWarning(reportPath, rows - placed, rows));
        }
        if (options.table.sources && !result.sourceDeck) result.sourceDeck = {record, solutions::deckInSurveyFrame(deck, record)};
        if (options.pictures) {
            if (program == Program::edge || result.shown.reports.empty()) result.shown.deck = solutions::deckInSurveyFrame(deck, record);
            result.shown.reports.push_back({reportName(segment.baseName, program), program, std::move(reportBytes)});
        }
        for (std::size_t i = first; i < result.table.rows.size(); ++i) {
            solutions::Solution& solution = result.table.rows[i];
            if (const auto window = record.windowOf(program, solution.span)) solution.window = *window;
            if (!solution.x0) continue;
            // The map point and the heights along the line are the deck's; depths are the survey's.
            const double x0 = record.surveyPosition(*solution.x0);
            const solutions::MapPoint point = record.mapPoint(x0);
            solution.x = point.x;
            solution.y = point.y;
            if (projection) {
                const Point lonLat = projection->toLonLat({point.x, point.y});
                solution.lon = lonLat.x;
                solution.lat = lonLat.y;
            }
            if (!solution.depth) continue;
            if (const auto clearance = solutions::valueAt(record.clearance, x0)) {
                solution.groundDepth = *solution.depth - *clearance;
            }
            if (const auto sensor = solutions::valueAt(record.sensorElevation, x0)) {
                solution.elevation = *sensor - *solution.depth;
            }
        }
    }
}

// Removes what a killed collect left in the survey folder: the staged copies of the files it
// writes there (the tables by their default names in any format, the named outputs that are in
// the folder, the pages) and of the section pictures.
void removeStaleCollectFiles(const std::string& folder, const std::vector<std::string>& outputs) {
    std::set<std::string> names = {"index.html", "map.svg"};
    for (const std::string& output : outputs) {
        if (!output.empty() && files::nameOneFile(files::folderOf(output), folder)) names.insert(files::baseNameOf(output));
    }
    removeStaleFiles(folder, [&](const std::string& name) {
        const std::string target = stagedCopyTarget(name);
        return names.count(target) > 0 || target.rfind("solutions.", 0) == 0 || target.rfind("clusters.", 0) == 0 ||
               target.rfind("sources.", 0) == 0 || target.rfind("features.", 0) == 0;
    });
    removeStaleFiles(joinPath(folder, "sections"), [](const std::string& name) {
        const std::string target = stagedCopyTarget(name);
        return target.size() > 4 && target.compare(target.size() - 4, 4, ".svg") == 0;
    });
}

// Two segments whose section pictures would have one name: a folder put together from two
// others. Raises CollectFailure.
void checkSectionNames(const std::vector<SegmentFiles>& segments) {
    std::map<std::string, const SegmentFiles*> owners;
    for (const SegmentFiles& segment : segments) {
        const auto [at, fresh] = owners.emplace(pictures::sectionPath(*segment.record), &segment);
        if (!fresh) {
            throw CollectFailure(segment.recordPath, "its section picture " + at->first + " would be that of " + at->second->recordPath);
        }
    }
}

} // namespace

solutions::FilterResult applyTableChoices(solutions::SolutionTable& table, const TableChoices& choices) {
    return solutions::filterSolutions(table, choices.filter);
}

std::string gisDriverOf(const CollectOptions& options) {
    if (options.format) return solutions::gisDriverName(*options.format);
    // A file named for a format is written in it: --gis kept.gpkg makes a GeoPackage.
    if (options.gis && !files::isStandardOutput(*options.gis)) {
        const std::string name = files::baseNameOf(*options.gis);
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
            try {
                return solutions::gisDriverName(name.substr(dot + 1));
            } catch (const solutions::GisFormatError&) {
            }
        }
    }
    return solutions::gisDriverName(defaultGisFormat);
}

std::optional<std::string> collectOptionsProblem(const CollectOptions& options) {
    std::string driver;
    try {
        driver = gisDriverOf(options);
    } catch (const solutions::GisFormatError& error) {
        return "collect: --gis-format: " + std::string(error.what());
    }
    const bool gis = !options.gis || !options.gis->empty();
    if (gis && !options.spatialIndex && !solutions::gisDriverHasSpatialIndexOption(driver)) {
        return "collect: --no-spatial-index: OGR writes " + driver + " files without a spatial index anyway";
    }
    // "-" is standard output, which takes one output, and only a format written from start to end.
    if (const auto shared = files::sharedStandardOutput(
            {{"--csv", options.csv}, {"--gis", options.gis}, {"--cluster-csv", options.table.clusterCsv}})) {
        return "collect: " + *shared;
    }
    if (options.gis && files::isStandardOutput(*options.gis)) {
        if (!solutions::gisDriverStreams(driver)) {
            return "collect: --gis -: OGR cannot write a " + driver + " file to standard output (GeoJSON it can)";
        }
        if (options.table.filter.cluster && !solutions::gisDriverHoldsManyLayers(driver)) {
            return "collect: --gis -: the clusters need a " + driver + " file of their own beside the table's, and standard "
                   "output has no folder: name a file, or leave out --cluster";
        }
    }
    return std::nullopt;
}

namespace {

// The files collect writes; an empty path is an output not written.
struct OutputPaths {
    std::string driver; // OGR's driver of the GIS file
    std::string csv, gis, clusterCsv, clusterGis;
    // With --sources: beside the CSV table, and as layers of the GIS file where its format holds
    // several, or as files of their own beside it (as the clusters).
    std::string sourcesCsv, featuresCsv, sourcesGis, featuresGis;
};

OutputPaths outputPaths(const CollectOptions& options, bool cluster) {
    OutputPaths paths;
    const std::string driver = gisDriverOf(options);
    const std::string csvPath = options.csv ? *options.csv : joinPath(options.folder, "solutions.csv");
    const std::string gisPath = options.gis ? *options.gis : joinPath(options.folder, "solutions" + solutions::gisDriverExtension(driver));
    const std::string clusterCsvPath =
        !cluster ? std::string()
        : options.table.clusterCsv ? *options.table.clusterCsv
        : csvPath.empty()          ? std::string()
                                   : joinPath(options.folder, "clusters.csv");
    // The clusters are a second layer of the GIS file where the format holds several, a file of
    // their own (clusters + the format's extension, beside it) where it does not.
    std::string clusterGisPath;
    if (cluster && !gisPath.empty() && !solutions::gisDriverHoldsManyLayers(driver)) {
        const std::size_t slash = gisPath.rfind('/');
        clusterGisPath = gisPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + "clusters" +
                         solutions::gisDriverExtension(driver);
    }
    paths.driver = driver;
    paths.csv = csvPath;
    paths.gis = gisPath;
    paths.clusterCsv = clusterCsvPath;
    paths.clusterGis = clusterGisPath;
    if (options.table.sources) {
        if (!csvPath.empty()) {
            paths.sourcesCsv = joinPath(options.folder, "sources.csv");
            paths.featuresCsv = joinPath(options.folder, "features.csv");
        }
        if (!gisPath.empty() && !solutions::gisDriverHoldsManyLayers(driver)) {
            const std::size_t slash = gisPath.rfind('/');
            const std::string folder = gisPath.substr(0, slash == std::string::npos ? 0 : slash + 1);
            paths.sourcesGis = folder + "sources" + solutions::gisDriverExtension(driver);
            paths.featuresGis = folder + "features" + solutions::gisDriverExtension(driver);
        }
    }
    return paths;
}

// The message for two outputs that name one file by any spelling: they would leave only the one
// committed last.
std::optional<std::string> sharedOutputFile(const OutputPaths& paths) {
    std::vector<const std::string*> named;
    for (const std::string* path : std::initializer_list<const std::string*>{&paths.csv, &paths.clusterCsv, &paths.gis, &paths.clusterGis,
                                                                             &paths.sourcesCsv, &paths.featuresCsv,
                                                                             &paths.sourcesGis, &paths.featuresGis}) {
        if (path->empty()) continue;
        for (const std::string* earlier : named) {
            if (files::nameOneFile(*path, *earlier)) return *path + ": another output names the same file";
        }
        named.push_back(path);
    }
    return std::nullopt;
}

// The survey's sources and features from those of its segments, with --sources; longitude and
// latitude through PROJ.
interpretation::SurveySources placeSurveySources(const std::vector<interpretation::SegmentSources>& segments,
                                                 const TableChoices& choices, const std::string& crs) {
    if (!choices.sources) return {};
    std::unique_ptr<Projection> projection;
    try {
        if (!crs.empty()) projection = std::make_unique<Projection>(crs);
    } catch (const ProjectionError&) {
        projection.reset(); // the segments' placing said so already
    }
    const interpretation::ToLonLat toLonLat = [&](double x, double y) -> std::optional<std::pair<double, double>> {
        if (!projection) return std::nullopt;
        try {
            const Point lonLat = projection->toLonLat({x, y});
            return std::pair{lonLat.x, lonLat.y};
        } catch (const ProjectionError&) {
            return std::nullopt;
        }
    };
    return interpretation::placeSources(segments, choices.sources->features, toLonLat);
}

std::string sourcesSummary(const interpretation::SurveySources& sources, const OutputPaths& paths) {
    const auto count = [](std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    return count(sources.sources.size(), "source", "sources") + ", " + count(sources.features.size(), "feature", "features") +
           (paths.sourcesCsv.empty() ? std::string()
                                     : " to " + files::outputLabel(paths.sourcesCsv) + " and " + files::outputLabel(paths.featuresCsv)) +
           "\n";
}

// The segments with their line records, all in one CRS: the survey's, returned (empty for none).
// Raises CollectFailure.
std::string checkRecords(const std::vector<SegmentFiles>& segments) {
    std::string crs;
    for (const SegmentFiles& segment : segments) {
        if (!segment.record) throw CollectFailure(segment.recordPath, segment.recordProblem);
        const LineRecord& record = *segment.record;
        if (crs.empty()) crs = record.crs;
        else if (!record.crs.empty() && record.crs != crs) {
            throw CollectFailure(segment.recordPath, "its CRS " + record.crs + " is not the survey's " + crs);
        }
    }
    return crs;
}

// A line and segment: the filter's rules and the clusters never reach across two.
using SegmentKey = std::pair<std::string, std::int32_t>;

SegmentKey keyOf(const LineRecord& record) { return {record.line, record.segment}; }

// Segments [first, last) whose solutions are filtered together: one segment, or the run of
// segments that records of one line and segment span (a folder put together from two surveys).
struct Unit {
    std::size_t first = 0, last = 0;
};

std::vector<Unit> unitsOf(const std::vector<SegmentFiles>& segments) {
    std::map<SegmentKey, std::size_t> lastOf;
    for (std::size_t i = 0; i < segments.size(); ++i) lastOf[keyOf(*segments[i].record)] = i;
    std::vector<Unit> units;
    for (std::size_t i = 0; i < segments.size();) {
        Unit unit{i, i + 1};
        for (std::size_t j = i; j < unit.last; ++j) unit.last = std::max(unit.last, lastOf[keyOf(*segments[j].record)] + 1);
        units.push_back(unit);
        i = unit.last;
    }
    return units;
}

// Whether every unit's lines and segments come before the next unit's: then the clusters, which
// are numbered by line and segment, are numbered unit after unit.
bool unitsInKeyOrder(const std::vector<SegmentFiles>& segments, const std::vector<Unit>& units) {
    for (std::size_t u = 1; u < units.size(); ++u) {
        SegmentKey highest = keyOf(*segments[units[u - 1].first].record);
        for (std::size_t i = units[u - 1].first; i < units[u - 1].last; ++i) highest = std::max(highest, keyOf(*segments[i].record));
        for (std::size_t i = units[u].first; i < units[u].last; ++i) {
            if (!(highest < keyOf(*segments[i].record))) return false;
        }
    }
    return true;
}

// The table's columns: the heights below the ground and the elevations where the line records
// hold sensor heights.
std::vector<solutions::Column> tableColumns(const std::vector<SegmentFiles>& segments, bool cluster) {
    bool clearance = false;
    bool elevation = false;
    for (const SegmentFiles& segment : segments) {
        clearance = clearance || !segment.record->clearance.empty();
        elevation = elevation || !segment.record->sensorElevation.empty();
    }
    return solutions::surveyColumns(clearance, elevation, cluster);
}

// Counts made in any order, added up in order.
class RunningTotal {
public:
    explicit RunningTotal(std::size_t count) : counts_(count), before_(1, 0) {}
    void publish(std::size_t i, std::size_t count) {
        {
            const std::lock_guard lock(mutex_);
            counts_[i] = count;
            while (before_.size() <= counts_.size() && counts_[before_.size() - 1]) {
                before_.push_back(before_.back() + *counts_[before_.size() - 1]);
            }
        }
        changed_.notify_all();
    }
    // The sum of the counts before i, once they are all known.
    std::size_t before(std::size_t i) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return before_.size() > i; });
        return before_[i];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<std::size_t>> counts_;
    std::vector<std::size_t> before_; // the sums before 0, 1, ... as far as the counts are known
};

// The survey's cluster ids from a unit's own, which run from 1 in the order of line, segment,
// program, x0 and depth within the unit.
class ClusterNumbers {
public:
    // Units whose lines and segments come in order: each unit's clusters follow those of the
    // units before it.
    explicit ClusterNumbers(std::size_t units) : totals_(units) {}
    // Any units: `before` holds the number of clusters before each line and segment.
    explicit ClusterNumbers(std::map<SegmentKey, std::size_t> before) : totals_(0), before_(std::move(before)), counted_(true) {}

    // Gives unit u's clusters and the rows of `table` in them the survey's ids. Every unit is
    // renumbered or skipped once.
    void renumber(std::size_t u, solutions::FilterResult& filtered, solutions::SolutionTable& table) {
        std::vector<std::int64_t> ids(filtered.clusters.size() + 1, 0);
        if (!counted_) {
            totals_.publish(u, filtered.clusters.size());
            const auto shift = static_cast<std::int64_t>(totals_.before(u));
            for (std::size_t k = 0; k < filtered.clusters.size(); ++k) ids[k + 1] = shift + static_cast<std::int64_t>(k + 1);
        } else {
            std::size_t first = 0;
            for (std::size_t k = 0; k < filtered.clusters.size(); ++k) {
                const solutions::Cluster& c = filtered.clusters[k];
                if (k == 0 || c.line != filtered.clusters[k - 1].line || c.segment != filtered.clusters[k - 1].segment) first = k;
                ids[k + 1] = static_cast<std::int64_t>(before_.at({c.line, c.segment}) + (k - first) + 1);
            }
        }
        for (solutions::Cluster& c : filtered.clusters) c.id = ids[static_cast<std::size_t>(c.id)];
        for (solutions::Solution& row : table.rows) {
            if (row.cluster) row.cluster = static_cast<std::int32_t>(ids[static_cast<std::size_t>(*row.cluster)]);
        }
    }
    void skip(std::size_t u) {
        if (!counted_) totals_.publish(u, 0);
    }

private:
    RunningTotal totals_;
    std::map<SegmentKey, std::size_t> before_;
    bool counted_ = false;
};

// What collect makes of the survey, the same for every unit.
struct Survey {
    const CollectOptions& options;
    const std::vector<SegmentFiles>& segments;
    const std::vector<Unit>& units;
    std::string crs;
    std::vector<solutions::Column> columns;
    bool filtering = false;
    bool cluster = false;
    bool csv = false; // the units' CSV records are made
};

// What one unit gives: its rows and their verdict, its CSV records, its section pictures.
struct UnitResult {
    std::vector<SegmentResult> segments; // without their tables, which are joined in `table`
    solutions::SolutionTable table;
    std::vector<std::size_t> segmentEnds; // the end of each segment's rows in the table
    solutions::FilterResult filtered;     // with the survey's cluster ids
    std::string csv;
    std::vector<interpretation::SegmentSources> sources; // with --sources, of the unit's segments
    files::StagedFiles sections;
    std::exception_ptr failure; // a CollectFailure, an OutputError of a section, or what else went wrong
};

// Reads the unit's segments into `result`, with its rows in one table. Raises CollectFailure.
void readUnit(const Survey& survey, const Unit& unit, Projection* projection, UnitResult& result) {
    for (std::size_t i = unit.first; i < unit.last; ++i) {
        const SegmentFiles& segment = survey.segments[i];
        SegmentResult& read = result.segments.emplace_back();
        try {
            collectSegment(segment, survey.options, segment.record->crs.empty() ? nullptr : projection, read);
        } catch (const FileError& error) {
            throw CollectFailure(error.path(), error.what());
        } catch (const ProjectionError& error) {
            throw CollectFailure(segment.recordPath, error.what());
        }
        if (result.table.rows.empty()) std::swap(result.table, read.table);
        else result.table.append(std::move(read.table));
        result.segmentEnds.push_back(result.table.rows.size());
    }
}

// The filter's verdict on the unit's rows (every row kept when nothing filters).
solutions::FilterResult filterUnit(const Survey& survey, solutions::SolutionTable& table) {
    if (survey.filtering) return solutions::filterSolutions(table, survey.options.table.filter);
    solutions::FilterResult kept;
    kept.summary.solutions = kept.summary.kept = table.rows.size();
    return kept;
}

// The sources found on a segment's line and segment, with --sources.
std::span<const interpretation::Source> sourcesOf(const UnitResult& result, const LineRecord& record) {
    for (const interpretation::SegmentSources& segment : result.sources) {
        if (segment.record.line == record.line && segment.record.segment == record.segment && segment.found) {
            return segment.found->sources;
        }
    }
    return {};
}

// Draws the sections of the unit's segments that have a report, with their sources, and lets go
// of the reports.
void drawSections(const Survey& survey, UnitResult& result) {
    std::size_t begin = 0;
    for (std::size_t k = 0; k < result.segments.size(); ++k) {
        pictures::SurveySegment& shown = result.segments[k].shown;
        const std::size_t end = result.segmentEnds[k];
        if (!shown.reports.empty()) {
            std::vector<solutions::Cluster> clusters;
            for (const solutions::Cluster& c : result.filtered.clusters) {
                if (c.line == shown.record.line && c.segment == shown.record.segment && c.input == shown.record.input) {
                    clusters.push_back(c);
                }
            }
            const pictures::SegmentVerdict verdict{std::span<const solutions::Solution>(result.table.rows).subspan(begin, end - begin),
                                                   clusters};
            result.sections.push_back(
                pictures::stageSection(survey.options.folder, shown, survey.filtering ? &verdict : nullptr, survey.options.sections,
                                       sourcesOf(result, shown.record)));
            for (pictures::ReportBytes& report : shown.reports) std::string().swap(report.bytes);
        }
        // The page takes only the deck's field.
        std::vector<double>().swap(shown.deck.positions);
        std::vector<double>().swap(shown.deck.fieldValues);
        begin = end;
    }
}

// The sources of the unit's segments (each line and segment on its own, from its clusters and the
// profiles of its inputs), with --sources; the profiles are let go.
void findUnitSources(const Survey& survey, UnitResult& result) {
    std::vector<interpretation::SegmentDeck> decks;
    for (SegmentResult& segment : result.segments) {
        if (segment.sourceDeck) decks.push_back(std::move(*segment.sourceDeck));
        segment.sourceDeck.reset();
    }
    result.sources = interpretation::findSegmentSources(decks, result.filtered.clusters, survey.options.table.sources->sources);
}

// Everything unit u gives, or its failure.
UnitResult makeUnit(const Survey& survey, std::size_t u, Projection* projection, ClusterNumbers& numbers) {
    UnitResult result;
    bool numbered = false;
    try {
        readUnit(survey, survey.units[u], projection, result);
        result.filtered = filterUnit(survey, result.table);
        numbered = true;
        numbers.renumber(u, result.filtered, result.table);
        if (survey.options.table.sources) findUnitSources(survey, result);
        if (survey.options.pictures) drawSections(survey, result);
        if (survey.csv) solutions::appendCsvRows(result.csv, result.table, survey.columns, 0, result.table.rows.size(), survey.filtering);
    } catch (...) {
        result.failure = std::current_exception();
    }
    if (!numbered) numbers.skip(u);
    return result;
}

// The number of clusters before each line and segment, for units that do not come in their
// order: every unit is read and filtered once beforehand. A unit that fails counts none (it
// fails again when it is read for the outputs).
std::map<SegmentKey, std::size_t> countClusters(const Survey& survey) {
    std::map<SegmentKey, std::size_t> counts;
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    CollectOptions options = survey.options;
    options.pictures = false;
    const Survey counting{options, survey.segments, survey.units, survey.crs, survey.columns, survey.filtering, survey.cluster, false};
    auto worker = [&] {
        for (std::size_t u = next++; u < survey.units.size() && !StopSignals::requested(); u = next++) {
            UnitResult result;
            try {
                readUnit(counting, survey.units[u], nullptr, result);
            } catch (const CollectFailure&) {
                continue;
            }
            const solutions::FilterResult filtered = filterUnit(counting, result.table);
            const std::lock_guard lock(mutex);
            for (const solutions::Cluster& c : filtered.clusters) ++counts[{c.line, c.segment}];
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < driver::usableCpus(); ++t) workers.emplace_back(worker);
    for (std::thread& thread : workers) thread.join();
    stopIfAsked();
    std::map<SegmentKey, std::size_t> before;
    std::size_t total = 0;
    for (const SegmentFiles& segment : survey.segments) before.emplace(keyOf(*segment.record), 0);
    for (auto& [key, count] : before) {
        count = total;
        const auto found = counts.find(key);
        if (found != counts.end()) total += found->second;
    }
    return before;
}

// What the units told, gathered in their order.
struct Gathered {
    std::vector<std::string> warnings;
    std::size_t reports = 0;
    std::size_t solutions = 0;
    solutions::FilterSummary summary;
    std::vector<solutions::Cluster> clusters;
    std::size_t unplaced = 0; // solutions written without x0
    files::StagedFiles sections;
    // With --sources: the sources of every segment, placed on the map and linked into features
    // once the units are read.
    std::vector<interpretation::SegmentSources> segmentSources;
    std::shared_ptr<const interpretation::SurveySources> sources;
};

void addSummary(solutions::FilterSummary& total, const solutions::FilterSummary& unit) {
    total.solutions += unit.solutions;
    for (std::size_t r = 0; r < total.dropped.size(); ++r) total.dropped[r] += unit.dropped[r];
    total.kept += unit.kept;
    total.clusters += unit.clusters;
    total.clustered += unit.clustered;
}

// The clusters in the order of their ids: that of line and segment, which the units' need not be.
void sortById(std::vector<solutions::Cluster>& clusters) {
    std::sort(clusters.begin(), clusters.end(), [](const solutions::Cluster& a, const solutions::Cluster& b) { return a.id < b.id; });
}

// Adds unit `result` (of `survey.units[u]`) to what the page shows and to `gathered`.
void gatherUnit(const Survey& survey, std::size_t u, UnitResult& result, pictures::SurveyPagePictures* page, Gathered& gathered) {
    const Unit& unit = survey.units[u];
    for (std::size_t k = 0; k < result.segments.size(); ++k) {
        SegmentResult& segment = result.segments[k];
        gathered.warnings.insert(gathered.warnings.end(), segment.warnings.begin(), segment.warnings.end());
        gathered.reports += segment.reports;
        if (page != nullptr) page->addSegment(unit.first + k, segment.shown);
    }
    std::move(result.sources.begin(), result.sources.end(), std::back_inserter(gathered.segmentSources));
    result.sources.clear();
    if (page != nullptr) page->addSolutions(result.table, result.table.rows, result.filtered.clusters);
    gathered.solutions += result.table.rows.size();
    addSummary(gathered.summary, result.filtered.summary);
    gathered.clusters.insert(gathered.clusters.end(), result.filtered.clusters.begin(), result.filtered.clusters.end());
    for (const solutions::Solution& row : result.table.rows) {
        if (!row.x0 && !row.dropped) ++gathered.unplaced;
    }
    for (auto& section : result.sections) gathered.sections.push_back(std::move(section));
    result.sections.clear();
}

// The tables of the units as the GIS writer reads them, with the units' clusters gathered for
// the clusters' layer, which is written after them.
class UnitTables : public solutions::SolutionTableStream {
public:
    UnitTables(OrderedResults<UnitResult>& results, std::size_t reader, std::shared_ptr<std::vector<solutions::Cluster>> clusters)
        : results_(results), reader_(reader), clusters_(std::move(clusters)) {}
    const solutions::SolutionTable* next() override {
        UnitResult* result = results_.next(reader_);
        // At a failed unit the outputs end: they are not committed.
        if (result == nullptr || result->failure) {
            sortById(*clusters_);
            return nullptr;
        }
        clusters_->insert(clusters_->end(), result->filtered.clusters.begin(), result->filtered.clusters.end());
        return &result->table;
    }

private:
    OrderedResults<UnitResult>& results_;
    std::size_t reader_;
    std::shared_ptr<std::vector<solutions::Cluster>> clusters_;
};

// The survey's sources as the GIS thread waits for them: given once the units are read (none
// found when they were not all read).
using SourcesLater = std::shared_future<std::shared_ptr<const interpretation::SurveySources>>;

// Stages the GIS file (and its clusters' file) from the units as they come; the fields a format
// renamed go into `renamedFields`.
void stageGis(const OutputPaths& paths, const Survey& survey, OrderedResults<UnitResult>& results, std::size_t reader,
              const SourcesLater& sources, files::StagedFiles& gisStaged, std::vector<std::string>& renamedFields) {
    const CollectOptions& options = survey.options;
    const auto stage = [&](const std::string& path, const std::vector<solutions::GisLayer>& layers) {
        // The values as the CSV writes them: every one has at most 15 significant digits.
        const solutions::GisOutput gisOutput{path, paths.driver, survey.crs, options.spatialIndex, solutions::metreDecimals,
                                             std::numeric_limits<double>::digits10};
        std::string renamed;
        for (const solutions::GisFieldRenaming& field : solutions::stageGisLayers(gisOutput, layers, gisStaged)) {
            renamed += (renamed.empty() ? "" : ", ") + field.name + " to " + field.written;
        }
        if (!renamed.empty()) renamedFields.push_back(path + ": the " + paths.driver + " format renames fields: " + renamed);
    };
    const auto clusters = std::make_shared<std::vector<solutions::Cluster>>();
    std::vector<solutions::GisLayer> layers = {solutions::solutionLayer(std::make_shared<UnitTables>(results, reader, clusters),
                                                                        survey.columns, "solutions", survey.filtering)};
    if (survey.cluster && paths.clusterGis.empty()) layers.push_back(solutions::clusterLayer(clusters));
    // The sources are found once every unit is read: their layers come last, and wait for them.
    const auto sourcesLayer = [&] {
        return solutions::deferredLayer(interpretation::sourcesLayer({}), [sources] { return interpretation::sourcesLayer(*sources.get()); });
    };
    const auto featuresLayer = [&] {
        return solutions::deferredLayer(interpretation::featuresLayer({}), [sources] { return interpretation::featuresLayer(*sources.get()); });
    };
    const bool sourceLayers = survey.options.table.sources && paths.sourcesGis.empty();
    if (sourceLayers) layers.insert(layers.end(), {sourcesLayer(), featuresLayer()});
    stage(paths.gis, layers);
    if (!paths.clusterGis.empty()) stage(paths.clusterGis, {solutions::clusterLayer(clusters)});
    if (!paths.sourcesGis.empty()) stage(paths.sourcesGis, {sourcesLayer()});
    if (!paths.featuresGis.empty()) stage(paths.featuresGis, {featuresLayer()});
}

// Stages the CSV table from the units' records as they come.
void stageCsv(const std::string& path, const Survey& survey, OrderedResults<UnitResult>& results, std::size_t reader,
              files::StagedFiles& csvStaged) {
    const std::string header = solutions::csvHeader(survey.columns);
    bool headerGiven = false;
    csvStaged.push_back(std::make_unique<files::StagedFile>(path));
    csvStaged.back()->write([&](std::string_view& piece) {
        if (!headerGiven) {
            headerGiven = true;
            piece = header;
            return true;
        }
        const UnitResult* result = results.next(reader);
        if (result == nullptr || result->failure) return false;
        piece = result->csv;
        return true;
    });
}

// Threads that are joined on every way out, so that nothing they use goes before they end.
class JoinedThreads {
public:
    JoinedThreads() = default;
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;
    ~JoinedThreads() { join(); }
    template <class Work>
    void start(Work work) {
        threads_.emplace_back(std::move(work));
    }
    void join() {
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

private:
    std::vector<std::thread> threads_;
};

// The page's parameters after those the segments tell.
std::vector<std::pair<std::string, std::string>> pageParameters(const Survey& survey, const Gathered& gathered) {
    const CollectOptions& options = survey.options;
    std::vector<std::pair<std::string, std::string>> parameters = options.deckParameters;
    if (!survey.crs.empty()) parameters.emplace_back("crs", survey.crs);
    parameters.emplace_back("reports", std::to_string(gathered.reports));
    parameters.emplace_back("solutions", std::to_string(gathered.solutions));
    if (survey.filtering) parameters.emplace_back("filter", solutions::summaryLine(gathered.summary, survey.cluster));
    for (auto& option : solutions::filterOptionValues(options.table.filter)) parameters.push_back(std::move(option));
    if (options.table.sources) {
        for (auto& option : interpretation::sourceOptionValues(*options.table.sources)) parameters.push_back(std::move(option));
    }
    return parameters;
}

// Everything staged, in the order committed: the tables, the GIS files, the pictures.
struct Staged {
    files::StagedFiles csv, gis, pictures;
};

// Reads the units on every CPU and streams them, in order, into every output: the CSV table and
// the GIS file are written on threads of their own as the units come, each unit's sections are
// drawn as it is read, and the page gathers what it shows; at most a few units are held at once.
// Returns what the units told. Raises the first failed unit's failure (CollectFailure,
// files::OutputError), another files::OutputError, or Stopped.
Gathered streamUnits(const OutputPaths& paths, const Survey& survey, ClusterNumbers& numbers, Staged& staged,
                     std::vector<std::string>& renamedFields) {
    const CollectOptions& options = survey.options;
    const unsigned workerCount = driver::usableCpus();
    const std::size_t readers = 1 + (paths.csv.empty() ? 0 : 1) + (paths.gis.empty() ? 0 : 1);
    OrderedResults<UnitResult> results(survey.units.size(), readers, 2 * std::size_t{workerCount} + 2,
                                       [] { return StopSignals::requested(); });
    std::mutex failing;
    std::exception_ptr outputFailure; // of the CSV or GIS thread, or of a PROJ context
    const auto fail = [&](std::exception_ptr failure) {
        {
            const std::lock_guard lock(failing);
            if (!outputFailure) outputFailure = std::move(failure);
        }
        results.stop();
    };
    std::optional<pictures::SurveyPagePictures> page;
    if (options.pictures) {
        std::vector<LineRecord> records;
        for (const SegmentFiles& segment : survey.segments) records.push_back(*segment.record);
        page.emplace("Survey " + options.folder, records);
    }
    Gathered gathered;
    std::exception_ptr unitFailure;
    JoinedThreads threads;
    // Made after the threads, so that a way out that leaves it unkept breaks it before they are
    // joined, and the GIS thread, waiting for the sources, is not left waiting.
    std::promise<std::shared_ptr<const interpretation::SurveySources>> sourcesFound;
    const SourcesLater sources = sourcesFound.get_future().share();
    std::size_t reader = 1;
    if (!paths.csv.empty()) {
        threads.start([&, reader] {
            try {
                stageCsv(paths.csv, survey, results, reader, staged.csv);
            } catch (...) {
                fail(std::current_exception());
            }
            results.leave(reader);
        });
        ++reader;
    }
    if (!paths.gis.empty()) {
        threads.start([&, reader] {
            try {
                stageGis(paths, survey, results, reader, sources, staged.gis, renamedFields);
            } catch (...) {
                fail(std::current_exception());
            }
            results.leave(reader);
        });
    }
    for (unsigned t = 0; t < workerCount; ++t) {
        threads.start([&] {
            // Each worker has its own PROJ context.
            std::unique_ptr<Projection> projection;
            try {
                if (!survey.crs.empty()) projection = std::make_unique<Projection>(survey.crs);
            } catch (const ProjectionError& error) {
                fail(std::make_exception_ptr(CollectFailure(options.folder, error.what())));
            }
            while (const std::optional<std::size_t> u = results.take()) {
                results.put(*u, makeUnit(survey, *u, projection.get(), numbers));
            }
        });
    }
    for (std::size_t u = 0; UnitResult* result = results.next(0); ++u) {
        if (result->failure) {
            unitFailure = result->failure;
            results.stop();
            break;
        }
        gatherUnit(survey, u, *result, page ? &*page : nullptr, gathered);
    }
    results.leave(0);
    if (!unitFailure && !results.stopped()) {
        sortById(gathered.clusters);
        try {
            gathered.sources = std::make_shared<const interpretation::SurveySources>(
                placeSurveySources(gathered.segmentSources, options.table, survey.crs));
        } catch (...) {
            sourcesFound.set_exception(std::current_exception());
            throw;
        }
        std::vector<interpretation::SegmentSources>().swap(gathered.segmentSources);
    }
    // Where the units were not all read nothing is committed: the layers get no sources.
    sourcesFound.set_value(gathered.sources ? gathered.sources : std::make_shared<const interpretation::SurveySources>());
    threads.join();
    if (unitFailure) std::rethrow_exception(unitFailure);
    if (outputFailure) std::rethrow_exception(outputFailure);
    stopIfAsked();
    if (page) {
        staged.pictures = std::move(gathered.sections);
        std::move(*page).stage(options.folder, pageParameters(survey, gathered),
                               options.table.sources ? gathered.sources.get() : nullptr, staged.pictures);
    }
    return gathered;
}

// What the GIS format could not hold, said after the outputs are written.
void addFormatWarnings(const OutputPaths& paths, const Survey& survey, Gathered& gathered) {
    const std::string& gisPath = paths.gis;
    const std::string& driver = paths.driver;
    std::vector<std::string>& warnings = gathered.warnings;
    if (!gisPath.empty() && driver == "FlatGeobuf" && gathered.unplaced > 0) {
        // OGR writes no feature without a geometry into a FlatGeobuf file: said, not lost unseen.
        const std::size_t unplaced = gathered.unplaced;
        warnings.push_back(files::outputLabel(gisPath) + ": " + std::to_string(unplaced) + " solution" +
                           (unplaced == 1 ? "" : "s") +
                           " without a position (no x0) left out: a FlatGeobuf file holds points only; the CSV has them");
    }
    if (!gisPath.empty() && driver == "GeoJSON" && survey.crs.empty()) {
        // GeoJSON has no way to say "no CRS": readers take its coordinates for WGS 84 degrees.
        warnings.push_back(files::outputLabel(gisPath) +
                           ": the survey has no CRS, and a GeoJSON file without one is read as longitude "
                           "and latitude (WGS 84): its x, y are the survey's plane coordinates");
    }
}

// The summary lines: on standard error when standard output holds an output; none with -q.
void printSummary(const OutputPaths& paths, const Survey& survey, const Gathered& gathered, Messages& messages) {
    if (survey.options.quiet) return;
    const std::string& csvPath = paths.csv;
    const std::string& gisPath = paths.gis;
    const std::string& clusterCsvPath = paths.clusterCsv;
    const bool outputOnStandardOutput = files::isStandardOutput(csvPath) || files::isStandardOutput(gisPath) ||
                                        files::isStandardOutput(clusterCsvPath);
    const auto summary = [&](const std::string& text) {
        if (outputOnStandardOutput) messages.err(text);
        else messages.out(text);
    };
    // The tables hold the kept solutions.
    const std::size_t writtenCount = survey.filtering ? gathered.summary.kept : gathered.solutions;
    summary(std::to_string(gathered.reports) + " reports, " + std::to_string(writtenCount) + " solutions" +
            (csvPath.empty() ? std::string() : " to " + files::outputLabel(csvPath)) +
            (gisPath.empty() ? std::string() : " and " + files::outputLabel(gisPath)) +
            (survey.options.pictures ? ", pictures in " + joinPath(survey.options.folder, "index.html") : std::string()) + "\n");
    if (survey.filtering) {
        summary(solutions::summaryLine(gathered.summary, survey.cluster) +
                (clusterCsvPath.empty() ? std::string() : "; clusters to " + files::outputLabel(clusterCsvPath)) + "\n");
    }
    if (survey.options.table.sources && gathered.sources) summary(sourcesSummary(*gathered.sources, paths));
}

// The folder's segments with their line records, or the failure that stops collect before
// anything is read. Raises CollectFailure.
std::vector<SegmentFiles> readRecords(const CollectOptions& options, std::string& crs) {
    std::vector<SegmentFiles> segments = listSegments(options.folder);
    if (segments.empty()) throw CollectFailure(options.folder, "no line records (*.line) in the folder");
    crs = checkRecords(segments);
    if (options.pictures) checkSectionNames(segments);
    return segments;
}

// Streams the survey into its outputs and commits them together. Returns what the units told.
// Raises CollectFailure, FileError, ProjectionError, files::OutputError or Stopped.
Gathered writeOutputs(const OutputPaths& paths, const Survey& survey) {
    // Clusters are numbered by line and segment: where the units do not come in that order,
    // they are counted first.
    std::optional<ClusterNumbers> numbers;
    if (survey.cluster && !unitsInKeyOrder(survey.segments, survey.units)) numbers.emplace(countClusters(survey));
    else numbers.emplace(survey.units.size());
    Staged staged;
    std::vector<std::string> renamedFields;
    Gathered gathered = streamUnits(paths, survey, *numbers, staged, renamedFields);
    files::StagedFiles all = std::move(staged.csv);
    sortById(gathered.clusters);
    if (!paths.clusterCsv.empty()) {
        all.push_back(std::make_unique<files::StagedFile>(paths.clusterCsv));
        all.back()->write(solutions::clusterCsvText(gathered.clusters, true));
    }
    if (gathered.sources) {
        for (const auto& [path, text] : {std::pair{&paths.sourcesCsv, &interpretation::sourcesCsvText},
                                         std::pair{&paths.featuresCsv, &interpretation::featuresCsvText}}) {
            if (path->empty()) continue;
            all.push_back(std::make_unique<files::StagedFile>(*path));
            all.back()->write(text(*gathered.sources));
        }
    }
    for (files::StagedFiles* part : {&staged.gis, &staged.pictures}) {
        all.insert(all.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
    }
    // Once the renames begin they are finished: a stop after this point finds the outputs whole.
    stopIfAsked();
    files::commitAll(all);
    gathered.warnings.insert(gathered.warnings.end(), renamedFields.begin(), renamedFields.end());
    return gathered;
}

// collectSurvey, with SIGINT and SIGTERM caught: raises Stopped where they stop it.
int collectStoppable(const CollectOptions& options, Messages& messages) {
    if (const auto problem = collectOptionsProblem(options)) {
        messages.err(std::string(prefix) + *problem + "\n");
        return 1;
    }
    std::shared_ptr<FolderLock> lock;
    try {
        lock = FolderLock::take(options.folder);
    } catch (const FolderInUse& error) {
        messages.err(std::string(prefix) + error.folder() + ": " + error.what() + "\n");
        return 1;
    } catch (const FileError& error) {
        messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
        return 1;
    }
    const bool cluster = options.table.filter.cluster;
    const bool filtering = options.table.filter.filters() || cluster;
    try {
        std::string crs;
        const std::vector<SegmentFiles> segments = readRecords(options, crs);
        const std::vector<Unit> units = unitsOf(segments);
        const OutputPaths paths = outputPaths(options, cluster);
        if (const auto shared = sharedOutputFile(paths)) {
            messages.err(std::string(prefix) + *shared + "\n");
            return 1;
        }
        if (lock->held()) {
            removeStaleCollectFiles(options.folder, {paths.csv, paths.clusterCsv, paths.gis, paths.clusterGis, paths.sourcesCsv,
                                                     paths.featuresCsv, paths.sourcesGis, paths.featuresGis});
        }
        const Survey survey{options, segments, units, crs, tableColumns(segments, cluster), filtering, cluster, !paths.csv.empty()};
        Gathered gathered = writeOutputs(paths, survey);
        addFormatWarnings(paths, survey, gathered);
        for (const std::string& warning : gathered.warnings) messages.err(std::string(prefix) + warning + "\n");
        printSummary(paths, survey, gathered, messages);
        return 0;
    } catch (const CollectFailure& error) {
        messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
    } catch (const FileError& error) {
        messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
    } catch (const ProjectionError& error) {
        messages.err(std::string(prefix) + options.folder + ": " + error.what() + "\n");
    } catch (const files::OutputError& error) {
        // A reader of standard output that has left is not told.
        if (!error.readerLeftStandardOutput()) messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
    }
    return 1;
}

} // namespace

int collectSurvey(const CollectOptions& options, Messages& messages) {
    const StopSignals signals(true);
    try {
        return collectStoppable(options, messages);
    } catch (const Stopped& stop) {
        messages.err(std::string(prefix) + options.folder + ": collect " + stop.what() + "; nothing written\n");
        return 1;
    }
}

} // namespace survey
