#include "survey/collect.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
#include <set>
#include <thread>
#include <memory>

#include "interpretation/sources_options.hpp"
#include "pictures/survey_pictures.hpp"
#include "driver/cpu_budget.hpp"
#include "files/file_names.hpp"
#include "files/staged_file.hpp"
#include "solutions/deck_match.hpp"
#include "solutions/gis_writer.hpp"
#include "solutions/line_record.hpp"
#include "solutions/solution_layer.hpp"
#include "solutions/window_attribution.hpp"
#include "solutions/survey_deck.hpp"
#include "solutions/survey_frame.hpp"
#include "survey/file_access.hpp"
#include "survey/folder_lock.hpp"
#include "survey/projection.hpp"
#include "survey/run.hpp"
#include "survey/stale_files.hpp"
#include "survey/stop_signals.hpp"
#include "survey/survey_folder.hpp"

namespace survey {

using solutions::LineRecord;
using solutions::Program;

namespace {

constexpr std::string_view prefix = "magsurvey: ";

// A failure naming a file, and when known a second one it was compared with.
class CollectFailure : public std::runtime_error {
public:
    CollectFailure(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The deck holds what its line record says it holds.
void checkDeckMatchesRecord(const solutions::SurveyDeck& deck, const LineRecord& record, Program program,
                            const std::string& deckPath, const std::string& recordPath) {
    auto refuse = [&](const std::string& what) {
        throw CollectFailure(deckPath, "does not match its line record " + recordPath + ": " + what);
    };
    if (static_cast<std::int64_t>(deck.positions.size()) != record.readings) {
        refuse(std::to_string(deck.positions.size()) + " points, the record says " + std::to_string(record.readings));
    }
    if (!deck.positions.empty() && (deck.positions.front() != record.firstDistance || deck.positions.back() != record.lastDistance)) {
        refuse("its first and last positions are not the record's distances");
    }
    if (deck.str != record.str) refuse("its str is not the record's");
    std::vector<std::int32_t> spans;
    for (const solutions::WindowSpan& span : record.spans) {
        if (span.program == program) spans.push_back(span.span);
    }
    if (deck.spans != spans) refuse("its spans are not the record's spans of " + programExecutable(program));
}

std::optional<std::string> recordedFailure(const std::string& outcomePath) {
    std::string text;
    try {
        text = readWholeFile(outcomePath);
    } catch (const FileError&) {
        return std::nullopt;
    }
    const std::size_t status = text.find("\nstatus ");
    if (status == std::string::npos || text.compare(status + 8, 2, "0\n") == 0) return std::nullopt;
    const std::size_t message = text.find("\nmessage ");
    if (message == std::string::npos) return std::string("failed");
    const std::size_t end = text.find('\n', message + 9);
    return text.substr(message + 9, end == std::string::npos ? std::string::npos : end - message - 9);
}

// Returns the heap's free pages to the system (the threads' heaps included) where the C
// library can.
void releaseFreedMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

// What one segment gives: its rows, what its picture needs, its warnings.
struct SegmentResult {
    solutions::SolutionTable table;
    pictures::SurveySegment shown;
    std::vector<std::string> warnings;
    std::size_t reports = 0;
    bool anyClearance = false;
    bool anyElevation = false;
    std::optional<CollectFailure> failure;
    std::optional<interpretation::SegmentDeck> sourceDeck; // the profile the sources fit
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
        if (options.table.filter.withinWindow) {
            const std::size_t rows = result.table.rows.size() - first;
            const std::span<solutions::Solution> added = std::span<solutions::Solution>(result.table.rows).subspan(first);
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
                result.anyClearance = true;
            }
            if (const auto sensor = solutions::valueAt(record.sensorElevation, x0)) {
                solution.elevation = *sensor - *solution.depth;
                result.anyElevation = true;
            }
        }
    }
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes what a killed collect left in the survey folder: the staged copies of the files it
// writes there (the tables by their default names in any format, the named outputs that are in
// the folder, the pages) and of the section pictures.
void removeStaleCollectFiles(const std::string& folder, const std::vector<std::string>& outputs) {
    std::set<std::string> names = {"index.html", "map.svg"};
    for (const std::string& output : outputs) {
        if (!output.empty() && files::nameOneFile(folderOf(output), folder)) names.insert(baseNameOf(output));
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

std::optional<std::string> collectOptionsProblem(const CollectOptions& options) {
    std::string driver;
    try {
        driver = solutions::gisDriverName(options.format);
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

// Everything read from the folder's segments, joined in segment order.
struct Collected {
    solutions::SolutionTable table;
    std::string crs;
    bool anyClearance = false;
    bool anyElevation = false;
    std::vector<std::string> warnings;
    std::size_t reports = 0;
    std::vector<pictures::SurveySegment> pictured;
    std::vector<interpretation::SegmentDeck> sourceDecks; // with --sources
};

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

// Every segment collected, each result in its segment's place, with its failure if it failed.
std::vector<SegmentResult> collectSegments(const std::vector<SegmentFiles>& segments, const CollectOptions& options,
                                           const std::string& crs) {
    // Segments are read by several threads, each with its own PROJ context, and joined in order.
    std::vector<SegmentResult> results(segments.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        std::unique_ptr<Projection> projection;
        try {
            if (!crs.empty()) projection = std::make_unique<Projection>(crs);
        } catch (const ProjectionError& error) {
            results[0].failure = CollectFailure(options.folder, error.what());
            return;
        }
        for (std::size_t i = next++; i < segments.size() && !StopSignals::requested(); i = next++) {
            try {
                collectSegment(segments[i], options, segments[i].record->crs.empty() ? nullptr : projection.get(), results[i]);
            } catch (const CollectFailure& error) {
                results[i].failure = error;
            } catch (const FileError& error) {
                results[i].failure = CollectFailure(error.path(), error.what());
            } catch (const ProjectionError& error) {
                results[i].failure = CollectFailure(segments[i].recordPath, error.what());
            }
        }
    };
    const unsigned threads = std::min(8u, driver::usableCpus());
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(worker);
    for (std::thread& thread : workers) thread.join();
    return results;
}

// Joins the segments' results in order into `collected`. Raises the first segment's failure.
void joinResults(std::vector<SegmentResult>& results, const CollectOptions& options, Collected& collected) {
    for (SegmentResult& result : results) {
        if (result.failure) throw *result.failure;
    }
    solutions::SolutionTable& table = collected.table;
    std::size_t rowCount = 0;
    for (const SegmentResult& result : results) rowCount += result.table.rows.size();
    table.rows.reserve(rowCount);
    // The segments' rows are freed as they are moved; handing that memory back as it goes
    // keeps the peak near one table instead of two.
    std::size_t freed = 0;
    for (SegmentResult& result : results) {
        freed += result.table.rows.capacity() * sizeof(solutions::Solution);
        table.append(std::move(result.table));
        if (freed > (std::size_t{8} << 20)) {
            releaseFreedMemory();
            freed = 0;
        }
        collected.warnings.insert(collected.warnings.end(), result.warnings.begin(), result.warnings.end());
        collected.reports += result.reports;
        collected.anyClearance = collected.anyClearance || result.anyClearance;
        collected.anyElevation = collected.anyElevation || result.anyElevation;
        if (options.pictures) collected.pictured.push_back(std::move(result.shown));
        if (result.sourceDeck) collected.sourceDecks.push_back(std::move(*result.sourceDeck));
    }
}

// Reads every segment of the folder. Raises CollectFailure, FileError or ProjectionError.
Collected readSegments(const CollectOptions& options) {
    Collected collected;
    const std::vector<SegmentFiles> segments = listSegments(options.folder);
    if (segments.empty()) throw CollectFailure(options.folder, "no line records (*.line) in the folder");
    collected.crs = checkRecords(segments);
    if (options.pictures) checkSectionNames(segments);
    std::vector<SegmentResult> results = collectSegments(segments, options, collected.crs);
    stopIfAsked();
    joinResults(results, options, collected);
    return collected;
}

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
    const std::string driver = solutions::gisDriverName(options.format);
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

// What the outputs are made of.
struct TableOutput {
    const Collected& collected;
    const std::vector<solutions::Column>& columns;
    const solutions::FilterResult& filtered;
    const interpretation::SurveySources& sources;
    bool filtering = false;
    bool cluster = false;
};

// The survey's sources and features, with --sources; longitude and latitude through PROJ.
interpretation::SurveySources findSurveySources(const std::vector<interpretation::SegmentDeck>& decks,
                                                const std::vector<solutions::Cluster>& clusters,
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
    return interpretation::surveySources(decks, clusters, *choices.sources, toLonLat);
}

std::string sourcesSummary(const interpretation::SurveySources& sources, const OutputPaths& paths) {
    const auto count = [](std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    return count(sources.sources.size(), "source", "sources") + ", " + count(sources.features.size(), "feature", "features") +
           (paths.sourcesCsv.empty() ? std::string()
                                     : " to " + files::outputLabel(paths.sourcesCsv) + " and " + files::outputLabel(paths.featuresCsv)) +
           "\n";
}

// Starts staging the GIS file (and its clusters' file) on a thread of its own into `staged`; the
// fields a format renamed go into `renamedFields`.
std::future<void> startGisStaging(const OutputPaths& paths, const CollectOptions& options, const TableOutput& output,
                                  files::StagedFiles& gisStaged, std::vector<std::string>& renamedFields) {
    return std::async(std::launch::async, [&paths = paths, &options = options, &output = output, &gisStaged = gisStaged,
                                           &renamedFields = renamedFields] {
        const std::string& driver = paths.driver;
        const std::string& crs = output.collected.crs;
        const solutions::SolutionTable& table = output.collected.table;
        const std::string& gisPath = paths.gis;
        const std::string& clusterGisPath = paths.clusterGis;
        const auto stage = [&](const std::string& path, const std::vector<solutions::GisLayer>& layers) {
            // The values as the CSV writes them: every one has at most 15 significant digits.
            const solutions::GisOutput gisOutput{path, driver, crs, options.spatialIndex, solutions::metreDecimals,
                                                 std::numeric_limits<double>::digits10};
            std::string renamed;
            for (const solutions::GisFieldRenaming& field : solutions::stageGisLayers(gisOutput, layers, gisStaged)) {
                renamed += (renamed.empty() ? "" : ", ") + field.name + " to " + field.written;
            }
            if (!renamed.empty()) renamedFields.push_back(path + ": the " + driver + " format renames fields: " + renamed);
        };
        std::vector<solutions::GisLayer> layers = {solutions::solutionLayer(table, output.columns, "solutions", output.filtering)};
        if (output.cluster && clusterGisPath.empty()) layers.push_back(solutions::clusterLayer(output.filtered.clusters));
        const bool sourceLayers = options.table.sources && paths.sourcesGis.empty();
        if (sourceLayers) {
            layers.insert(layers.end(), {interpretation::sourcesLayer(output.sources), interpretation::featuresLayer(output.sources)});
        }
        stage(gisPath, layers);
        if (!clusterGisPath.empty()) stage(clusterGisPath, {solutions::clusterLayer(output.filtered.clusters)});
        if (!paths.sourcesGis.empty()) stage(paths.sourcesGis, {interpretation::sourcesLayer(output.sources)});
        if (!paths.featuresGis.empty()) stage(paths.featuresGis, {interpretation::featuresLayer(output.sources)});
    });
}

// Stages the survey's pictures into `pictureStaged`.
void stagePictures(const CollectOptions& options, Collected& collected, const TableOutput& output,
                   files::StagedFiles& pictureStaged) {
    const solutions::SolutionTable& table = collected.table;
    const std::string& crs = collected.crs;
    const bool filtering = output.filtering;
    const bool cluster = output.cluster;
    const solutions::FilterResult& filtered = output.filtered;
    pictures::SurveyDescription survey;
    survey.title = "Survey " + options.folder;
    survey.segments = std::move(collected.pictured);
    survey.table = &table;
    survey.filtered = filtering;
    survey.clusters = filtered.clusters;
    if (options.table.sources) survey.sources = &output.sources;
    survey.sectionOptions = options.sections;
    survey.parameters = options.deckParameters;
    if (!crs.empty()) survey.parameters.emplace_back("crs", crs);
    survey.parameters.emplace_back("reports", std::to_string(collected.reports));
    survey.parameters.emplace_back("solutions", std::to_string(table.rows.size()));
    if (filtering) survey.parameters.emplace_back("filter", solutions::summaryLine(filtered.summary, cluster));
    for (auto& option : solutions::filterOptionValues(options.table.filter)) survey.parameters.push_back(std::move(option));
    if (options.table.sources) {
        for (auto& option : interpretation::sourceOptionValues(*options.table.sources)) survey.parameters.push_back(std::move(option));
    }
    pictures::stageSurveyPictures(options.folder, survey, pictureStaged);
}

// Stages every output and commits them together; the fields a format renamed are said among
// the warnings. Raises files::OutputError.
void writeOutputs(const OutputPaths& paths, const CollectOptions& options, Collected& collected, const TableOutput& output) {
    const solutions::SolutionTable& table = collected.table;
    const solutions::FilterResult& filtered = output.filtered;
    // The GIS file is the slowest output and shares nothing with the others: it is made on a
    // thread of its own while the CSV and the pictures are made here. All are committed together.
    files::StagedFiles gisStaged;
    std::future<void> gisDone;
    // Fields a format renamed (a Shapefile's names hold 10 characters), said per file.
    std::vector<std::string> renamedFields;
    if (!paths.gis.empty()) gisDone = startGisStaging(paths, options, output, gisStaged, renamedFields);
    // Waits for the GIS thread on every way out, so that nothing it uses goes before it ends.
    struct GisWait {
        std::future<void>& done;
        ~GisWait() {
            if (done.valid()) done.wait();
        }
    } gisWait{gisDone};
    files::StagedFiles staged;
    if (!paths.csv.empty()) {
        staged.push_back(std::make_unique<files::StagedFile>(paths.csv));
        solutions::stageCsv(*staged.back(), table, output.columns, output.filtering);
    }
    stopIfAsked();
    if (!paths.clusterCsv.empty()) {
        staged.push_back(std::make_unique<files::StagedFile>(paths.clusterCsv));
        staged.back()->write(solutions::clusterCsvText(filtered.clusters, true));
    }
    for (const auto& [path, text] : {std::pair{&paths.sourcesCsv, &interpretation::sourcesCsvText},
                                     std::pair{&paths.featuresCsv, &interpretation::featuresCsvText}}) {
        if (path->empty()) continue;
        staged.push_back(std::make_unique<files::StagedFile>(*path));
        staged.back()->write(text(output.sources));
    }
    files::StagedFiles pictureStaged;
    if (options.pictures) stagePictures(options, collected, output, pictureStaged);
    stopIfAsked();
    if (gisDone.valid()) gisDone.get();
    for (auto* part : {&gisStaged, &pictureStaged}) {
        staged.insert(staged.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
    }
    // Once the renames begin they are finished: a stop after this point finds the outputs whole.
    stopIfAsked();
    files::commitAll(staged);
    collected.warnings.insert(collected.warnings.end(), renamedFields.begin(), renamedFields.end());
}

// What the GIS format could not hold, said after the outputs are written.
void addFormatWarnings(const OutputPaths& paths, bool filtering, Collected& collected) {
    const std::string& gisPath = paths.gis;
    const std::string& driver = paths.driver;
    std::vector<std::string>& warnings = collected.warnings;
    if (!gisPath.empty() && driver == "FlatGeobuf") {
        // OGR writes no feature without a geometry into a FlatGeobuf file: said, not lost unseen.
        std::size_t unplaced = 0;
        for (const solutions::Solution& solution : collected.table.rows) {
            if (!solution.x0 && (!filtering || !solution.dropped)) ++unplaced;
        }
        if (unplaced > 0) {
            warnings.push_back(files::outputLabel(gisPath) + ": " + std::to_string(unplaced) + " solution" +
                               (unplaced == 1 ? "" : "s") +
                               " without a position (no x0) left out: a FlatGeobuf file holds points only; the CSV has them");
        }
    }
    if (!gisPath.empty() && driver == "GeoJSON" && collected.crs.empty()) {
        // GeoJSON has no way to say "no CRS": readers take its coordinates for WGS 84 degrees.
        warnings.push_back(files::outputLabel(gisPath) +
                           ": the survey has no CRS, and a GeoJSON file without one is read as longitude "
                           "and latitude (WGS 84): its x, y are the survey's plane coordinates");
    }
}

// The summary lines: on standard error when standard output holds an output.
void printSummary(const OutputPaths& paths, const CollectOptions& options, const Collected& collected,
                  const TableOutput& output, std::size_t writtenCount, Messages& messages) {
    const std::string& csvPath = paths.csv;
    const std::string& gisPath = paths.gis;
    const std::string& clusterCsvPath = paths.clusterCsv;
    const bool outputOnStandardOutput = files::isStandardOutput(csvPath) || files::isStandardOutput(gisPath) ||
                                        files::isStandardOutput(clusterCsvPath);
    const auto summary = [&](const std::string& text) {
        if (outputOnStandardOutput) messages.err(text);
        else messages.out(text);
    };
    summary(std::to_string(collected.reports) + " reports, " + std::to_string(writtenCount) + " solutions" +
            (csvPath.empty() ? std::string() : " to " + files::outputLabel(csvPath)) +
            (gisPath.empty() ? std::string() : " and " + files::outputLabel(gisPath)) +
            (options.pictures ? ", pictures in " + joinPath(options.folder, "index.html") : std::string()) + "\n");
    if (output.filtering) {
        summary(solutions::summaryLine(output.filtered.summary, output.cluster) +
                (clusterCsvPath.empty() ? std::string() : "; clusters to " + files::outputLabel(clusterCsvPath)) + "\n");
    }
    if (options.table.sources) summary(sourcesSummary(output.sources, paths));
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
    Collected collected;
    try {
        collected = readSegments(options);
    } catch (const CollectFailure& error) {
        messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
        return 1;
    } catch (const FileError& error) {
        messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
        return 1;
    } catch (const ProjectionError& error) {
        messages.err(std::string(prefix) + options.folder + ": " + error.what() + "\n");
        return 1;
    }
    solutions::SolutionTable& table = collected.table;

    const bool cluster = options.table.filter.cluster;
    const bool filtering = options.table.filter.filters() || cluster;
    const solutions::FilterResult filtered = applyTableChoices(table, options.table);
    const interpretation::SurveySources sources = findSurveySources(collected.sourceDecks, filtered.clusters, options.table, collected.crs);
    // The tables hold the kept solutions; the pictures get them all, each with its cluster and
    // the rule that dropped it.
    const std::size_t writtenCount = filtering ? filtered.summary.kept : table.rows.size();
    const std::vector<solutions::Column> columns =
        solutions::surveyColumns(collected.anyClearance, collected.anyElevation, cluster);
    const OutputPaths paths = outputPaths(options, cluster);
    if (const auto shared = sharedOutputFile(paths)) {
        messages.err(std::string(prefix) + *shared + "\n");
        return 1;
    }
    if (lock->held()) {
        removeStaleCollectFiles(options.folder, {paths.csv, paths.clusterCsv, paths.gis, paths.clusterGis, paths.sourcesCsv,
                                                 paths.featuresCsv, paths.sourcesGis, paths.featuresGis});
    }
    const TableOutput output{collected, columns, filtered, sources, filtering, cluster};
    try {
        writeOutputs(paths, options, collected, output);
    } catch (const files::OutputError& error) {
        // A reader of standard output that has left is not told.
        if (!error.readerLeftStandardOutput()) messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
        return 1;
    }
    addFormatWarnings(paths, filtering, collected);
    for (const std::string& warning : collected.warnings) messages.err(std::string(prefix) + warning + "\n");
    printSummary(paths, options, collected, output, writtenCount, messages);
    return 0;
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
