/*
 * Turns a surveyed set of segments into staged files: a section SVG for a segment that has a
 * report, then map.svg and index.html. stageSurveyPictures does it for a whole description at
 * once, while stageSection and SurveyPagePictures offer the same steps piecewise. Sections are
 * drawn by several threads that only read the grouped rows, clusters and sources; the page is
 * gathered afterwards on the calling thread. sectionPath gives both the file's place and the
 * page's link, so the two agree. For the page, segments and solutions must be added before stage,
 * which uses the gatherer up.
 */
#include "pictures/survey_pictures.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <tuple>

#include "pictures/axis_scale.hpp"
#include "pictures/section_picture.hpp"
#include "pictures/survey_map.hpp"
#include "pictures/survey_page.hpp"
#include "solutions/line_file_name.hpp"
#include "solutions/survey_frame.hpp"

namespace pictures {

namespace {

constexpr std::string_view sectionFolder = "sections";

// An empty folder gives the bare name, because putting "/" before it would point at the root.
// "out" and "out/" both give "out/map.svg".
std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// A folder that is already there counts as success, so threads that reach this together can each
// call it without a lock.
void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return;
    throw files::OutputError(path, std::string("cannot make the folder: ") + std::strerror(errno));
}

// The file joins `staged` before its content is written, so the list already owns it if write
// throws.
void stageFile(files::StagedFiles& staged, const std::string& path, const std::string& content) {
    staged.push_back(std::make_unique<files::StagedFile>(path));
    staged.back()->write(content);
}

// Adds `text` to the distinct values of a quantity over the segments, in the order first met.
void addDistinct(std::vector<std::string>& texts, std::string text) {
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
}

std::string joinedTexts(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) out.append(out.empty() ? "" : ", ").append(text);
    return out;
}

} // namespace

std::string sectionPath(const LineRecord& record) {
    // A later segment is marked with '~', which no line id keeps, so that line 1030's second
    // segment and a line named 1030-2 each get a section.
    std::string name = solutions::lineFileName(record.line);
    if (record.segment > 1) name.append("~").append(std::to_string(record.segment));
    // A segment with decks of several inputs has a section for each.
    if (!record.inputs.empty()) name.append("~").append(inputKindName(record.input));
    return std::string(sectionFolder) + "/" + name + ".svg";
}

// A null `verdict` means the survey was not filtered. A verdict with empty spans means it was
// filtered and nothing is recorded for this segment, so the two must be kept apart by the caller.
std::string segmentSection(const SurveySegment& segment, const SegmentVerdict* verdict, const PictureOptions& options,
                           std::span<const interpretation::Source> sources) {
    // The deck and the table are in the survey's frame (see LineRecord): so are the reports and
    // the sources. Their depths are below the sensor as flown, which a profile continued upward lies
    // that far above.
    LineFacts facts = lineFactsOf(segment.record);
    facts.azimuth = surveyAzimuth(segment.record);
    SectionLabels labels{segment.deckName, "m", facts, options, {}, 0.0};
    labels.sources.assign(sources.begin(), sources.end());
    labels.profileHeight = segment.record.upward;
    std::vector<NamedReport> reports;
    for (const ReportBytes& report : segment.reports) {
        // Each report is parsed from its bytes and turned into the survey's frame here, to match
        // the deck it is drawn with.
        reports.push_back({report.name, reportInSurveyFrame(parseReport(report.bytes, report.program), segment.record, segment.deck.inc)});
    }
    // The filter is built in both cases, but its address is handed on below only when there is a
    // verdict.
    const SectionFilter filter{verdict != nullptr ? verdict->rows : std::span<const Solution>(),
                               verdict != nullptr ? verdict->clusters : std::span<const Cluster>()};
    return renderSection(describeSection(segment.deck, reports, labels, verdict != nullptr ? &filter : nullptr));
}

std::unique_ptr<files::StagedFile> stageSection(const std::string& folder, const SurveySegment& segment,
                                                const SegmentVerdict* verdict, const PictureOptions& options,
                                                std::span<const interpretation::Source> sources) {
    // The picture is drawn before the folder is made, so a report that cannot be parsed raises
    // before anything is touched on disk.
    const std::string svg = segmentSection(segment, verdict, options, sources);
    makeFolder(joined(folder, sectionFolder));
    auto section = std::make_unique<files::StagedFile>(joined(folder, sectionPath(segment.record)));
    section->write(svg);
    return section;
}

SurveyPagePictures::SurveyPagePictures(std::string title, const std::vector<LineRecord>& records)
    : page_(std::move(title), records) {}

// The index must be the segment's place in the records given to the constructor. The link depends
// on the same test, a non-empty list of reports, by which stageSurveyPictures decides to draw a
// section. totf and inc are taken only from segments with a report, input and windows from every
// segment added.
void SurveyPagePictures::addSegment(std::size_t i, const SurveySegment& segment) {
    page_.setLine(i, segment.reports.empty() ? std::string() : sectionPath(segment.record), segment.failure);
    if (!segment.reports.empty()) {
        addDistinct(totf_, shortestText(segment.deck.totf));
        addDistinct(inc_, shortestText(segment.deck.inc));
    }
    addDistinct(input_, std::string(inputKindName(segment.record.input)));
    // Windows are kept as numbers, not text, so that stage can sort them by size: as text, "100"
    // would come before "50".
    for (const WindowSpan& span : segment.record.spans) {
        if (std::find(windows_.begin(), windows_.end(), span.window) == windows_.end()) windows_.push_back(span.window);
    }
}

void SurveyPagePictures::addSolutions(const SolutionTable& table, std::span<const Solution> rows,
                                      std::span<const Cluster> clusters) {
    page_.add(table, rows, clusters);
}

void SurveyPagePictures::stage(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& parameters,
                               const interpretation::SurveySources* sources, files::StagedFiles& staged) && {
    // This moves the gathered page out, so it can be done once; the sources' tables and the
    // parameters are then added to the finished page.
    SurveyPage page = std::move(page_).page();
    if (sources != nullptr) addSources(page, *sources);
    std::sort(windows_.begin(), windows_.end());
    std::vector<std::string> windowTexts;
    // Windows that differ as numbers may still print alike, so they are made distinct again as
    // text. Sorted 50, 100 and 250 become "50, 100, 250 m".
    for (const double window : windows_) addDistinct(windowTexts, shortestText(window));
    // A quantity no segment supplied is left out rather than shown with a bare unit.
    if (!totf_.empty()) page.parameters.emplace_back("totf", joinedTexts(totf_) + " nT");
    if (!inc_.empty()) page.parameters.emplace_back("inc", joinedTexts(inc_) + "\u00b0");
    if (!windowTexts.empty()) page.parameters.emplace_back("windows", joinedTexts(windowTexts) + " m");
    if (!input_.empty()) page.parameters.emplace_back("input", joinedTexts(input_));
    page.parameters.insert(page.parameters.end(), parameters.begin(), parameters.end());
    stageFile(staged, joined(folder, "map.svg"), renderSurveyMap(page.map, true));
    stageFile(staged, joined(folder, "index.html"), renderSurveyPage(page));
}

void stageSurveyPictures(const std::string& folder, const SurveyDescription& survey, files::StagedFiles& staged) {
    static const SolutionTable noSolutions;
    // A missing table becomes an empty one that outlives the call, so the code below needs no null
    // checks. The reference binds to either without copying the rows.
    const SolutionTable& table = survey.table ? *survey.table : noSolutions;
    // The table's rows of each segment, found in one pass rather than one pass per segment.
    using SegmentKey = std::tuple<std::string_view, std::int32_t, InputKind>;
    // The keys view the line names instead of copying them, so the survey's table and clusters
    // must stay unchanged while these maps are in use.
    std::map<SegmentKey, std::vector<Solution>> rowsOfSegment;
    std::map<SegmentKey, std::vector<Cluster>> clustersOfSegment;
    // Without a filter both maps stay empty, and the sections get a null verdict below.
    if (survey.filtered) {
        for (const Solution& row : table.rows) rowsOfSegment[{row.line, row.segment, row.input}].push_back(row);
        for (const Cluster& c : survey.clusters) clustersOfSegment[{c.line, c.segment, c.input}].push_back(c);
    }
    // The verdict's spans point into the vectors of the maps above. They stay valid because the
    // maps are filled before the threads start and only searched afterwards. A segment not found
    // keeps empty spans.
    const auto verdictOf = [&](const LineRecord& record) {
        SegmentVerdict verdict;
        const SegmentKey key{record.line, record.segment, record.input};
        if (const auto rows = rowsOfSegment.find(key); rows != rowsOfSegment.end()) verdict.rows = rows->second;
        if (const auto found = clustersOfSegment.find(key); found != clustersOfSegment.end()) {
            verdict.clusters = found->second;
        }
        return verdict;
    };
    // The sources of each line and segment, which all its inputs' sections draw.
    std::map<std::pair<std::string_view, std::int32_t>, std::vector<interpretation::Source>> sourcesOfSegment;
    if (survey.sources != nullptr) {
        for (const interpretation::SourceRow& row : survey.sources->sources) sourcesOfSegment[{row.line, row.segment}].push_back(row.source);
    }
    const auto sourcesOf = [&](const LineRecord& record) {
        const auto found = sourcesOfSegment.find({record.line, record.segment});
        return found == sourcesOfSegment.end() ? std::span<const interpretation::Source>() : std::span<const interpretation::Source>(found->second);
    };
    // Each section is drawn and staged on its own; a few threads share them and the staged
    // files are handed over in segment order.
    std::vector<std::unique_ptr<files::StagedFile>> sections(survey.segments.size());
    std::vector<std::exception_ptr> failures(survey.segments.size());
    std::atomic<std::size_t> next{0};
    auto drawSections = [&] {
        // The atomic increment hands each index to exactly one thread, and a thread that finishes
        // a quick section simply takes the next.
        for (std::size_t i = next++; i < survey.segments.size(); i = next++) {
            const SurveySegment& segment = survey.segments[i];
            if (segment.reports.empty()) continue;
            try {
                const SegmentVerdict verdict = verdictOf(segment.record);
                sections[i] = stageSection(folder, segment, survey.filtered ? &verdict : nullptr, survey.sectionOptions,
                                           sourcesOf(segment.record));
            } catch (...) {
                // An exception that left the thread's function would end the program, so it is
                // kept for the calling thread, and the remaining segments are still drawn.
                failures[i] = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is not known, which gives one thread; 16
    // gives eight.
    const unsigned threadCount = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) threads.emplace_back(drawSections);
    // The joins come before the slots are read, since they make the threads' writes visible here.
    for (std::thread& thread : threads) thread.join();
    // The first failure in segment order is raised, whichever thread met one first. As this
    // precedes the hand-over, no section reaches `staged` when one has failed.
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    for (std::unique_ptr<files::StagedFile>& section : sections) {
        // Slots of segments without a report are null and are passed over.
        if (section) staged.push_back(std::move(section));
    }
    std::vector<LineRecord> records;
    records.reserve(survey.segments.size());
    // The records are copied in segment order, so index i below means the same segment in both
    // lists.
    for (const SurveySegment& segment : survey.segments) records.push_back(segment.record);
    SurveyPagePictures page(survey.title, records);
    for (std::size_t i = 0; i < survey.segments.size(); ++i) page.addSegment(i, survey.segments[i]);
    page.addSolutions(table, table.rows, survey.clusters);
    std::move(page).stage(folder, survey.parameters, survey.sources, staged);
}

} // namespace pictures
