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

std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return;
    throw files::OutputError(path, std::string("cannot make the folder: ") + std::strerror(errno));
}

void stage(files::StagedFiles& staged, const std::string& path, const std::string& content) {
    staged.push_back(std::make_unique<files::StagedFile>(path));
    staged.back()->write(content);
}

// The distinct values of a quantity over the segments, in the order first met, joined.
class DistinctTexts {
public:
    void add(std::string text) {
        if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) texts_.push_back(std::move(text));
    }
    bool empty() const { return texts_.empty(); }
    std::string joined() const {
        std::string out;
        for (const std::string& text : texts_) out.append(out.empty() ? "" : ", ").append(text);
        return out;
    }

private:
    std::vector<std::string> texts_;
};

// What the decks of the survey were made with, as its segments tell: the field (totf, inc) of
// every deck that was read, the window lengths and what the decks hold from the line records.
std::vector<std::pair<std::string, std::string>> deckParameters(const std::vector<SurveySegment>& segments) {
    DistinctTexts totf, inc, input;
    std::vector<double> windows;
    for (const SurveySegment& segment : segments) {
        if (!segment.reports.empty()) {
            totf.add(shortestText(segment.deck.totf));
            inc.add(shortestText(segment.deck.inc));
        }
        input.add(std::string(inputKindName(segment.record.input)));
        for (const WindowSpan& span : segment.record.spans) windows.push_back(span.window);
    }
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());
    DistinctTexts windowTexts;
    for (const double window : windows) windowTexts.add(shortestText(window));
    std::vector<std::pair<std::string, std::string>> parameters;
    if (!totf.empty()) parameters.emplace_back("totf", totf.joined() + " nT");
    if (!inc.empty()) parameters.emplace_back("inc", inc.joined() + "\u00b0");
    if (!windowTexts.empty()) parameters.emplace_back("windows", windowTexts.joined() + " m");
    if (!input.empty()) parameters.emplace_back("input", input.joined());
    return parameters;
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

void stageSurveyPictures(const std::string& folder, const SurveyDescription& survey, files::StagedFiles& staged) {
    std::vector<LineRecord> records;
    records.reserve(survey.segments.size());
    for (const SurveySegment& segment : survey.segments) records.push_back(segment.record);
    const auto linkOf = [&](const LineRecord& record) {
        for (const SurveySegment& segment : survey.segments) {
            if (segment.record.line == record.line && segment.record.segment == record.segment &&
                segment.record.input == record.input) {
                return segment.reports.empty() ? std::string() : sectionPath(record);
            }
        }
        return std::string();
    };
    static const SolutionTable noSolutions;
    const SolutionTable& table = survey.table ? *survey.table : noSolutions;
    SurveyPage page = surveyPageOf(survey.title, records, table, linkOf, survey.clusters);
    if (survey.sources) addSources(page, *survey.sources);
    page.parameters = deckParameters(survey.segments);
    page.parameters.insert(page.parameters.end(), survey.parameters.begin(), survey.parameters.end());
    for (std::size_t i = 0; i < survey.segments.size(); ++i) page.lines[i].failure = survey.segments[i].failure;

    bool anySection = false;
    for (const SurveySegment& segment : survey.segments) anySection = anySection || !segment.reports.empty();
    if (anySection) makeFolder(joined(folder, sectionFolder));
    // The table's rows of each segment, found in one pass rather than one pass per segment.
    std::map<std::tuple<std::string_view, std::int32_t, InputKind>, std::vector<const Solution*>> rowsOfSegment;
    if (survey.filtered) {
        for (const Solution& row : table.rows) rowsOfSegment[{row.line, row.segment, row.input}].push_back(&row);
    }
    // Each section is drawn and staged on its own; a few threads share them and the staged
    // files are handed over in segment order.
    std::vector<std::unique_ptr<files::StagedFile>> sections(survey.segments.size());
    std::vector<std::exception_ptr> failures(survey.segments.size());
    std::atomic<std::size_t> next{0};
    auto drawSections = [&] {
        for (std::size_t i = next++; i < survey.segments.size(); i = next++) {
            const SurveySegment& segment = survey.segments[i];
            if (segment.reports.empty()) continue;
            try {
                // The deck and the table are in the survey's frame (see LineRecord): so are the reports.
                LineFacts facts = lineFactsOf(segment.record);
                facts.azimuth = surveyAzimuth(segment.record);
                SectionLabels labels{segment.deckName, "m", facts, survey.sectionOptions, {}, 0.0};
                std::vector<Solution> rows;
                std::vector<Cluster> clusters;
                if (survey.filtered) {
                    const auto found = rowsOfSegment.find({segment.record.line, segment.record.segment, segment.record.input});
                    if (found != rowsOfSegment.end()) {
                        rows.reserve(found->second.size());
                        for (const Solution* row : found->second) rows.push_back(*row);
                    }
                    for (const Cluster& c : survey.clusters) {
                        if (c.line == segment.record.line && c.segment == segment.record.segment &&
                            c.input == segment.record.input) {
                            clusters.push_back(c);
                        }
                    }
                }
                std::vector<NamedReport> reports;
                for (const ReportBytes& report : segment.reports) {
                    reports.push_back({report.name, reportInSurveyFrame(parseReport(report.bytes, report.program), segment.record, segment.deck.inc)});
                }
                const SectionFilter verdict{rows, clusters};
                const SectionData data = describeSection(segment.deck, reports, labels, survey.filtered ? &verdict : nullptr);
                sections[i] = std::make_unique<files::StagedFile>(joined(folder, sectionPath(segment.record)));
                sections[i]->write(renderSection(data));
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    const unsigned threadCount = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) threads.emplace_back(drawSections);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    for (std::unique_ptr<files::StagedFile>& section : sections) {
        if (section) staged.push_back(std::move(section));
    }
    stage(staged, joined(folder, "map.svg"), renderSurveyMap(page.map, true));
    stage(staged, joined(folder, "index.html"), renderSurveyPage(page));
}

} // namespace pictures
