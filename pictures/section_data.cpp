/*
 * Gathers what a depth section shows into one SectionData: headings, the deck's profile, solutions
 * with their descriptions, clusters and computed responses. describeSection fixes the window unit
 * first, then indexes the filter's rows by program and report line, so that each report solution
 * can look up its verdict as it is copied. The responses come last because they read the clusters,
 * inclination and input kind already stored. Missing values are written as asterisks in the
 * descriptions.
 */
#include "pictures/section_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "interpretation/cluster_response.hpp"
#include "interpretation/body_dip.hpp"
#include "interpretation/sources.hpp"
#include "pictures/axis_scale.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {

namespace {

constexpr std::string_view separator = "  \u00b7  ";
// A fraction of the first step: stations 25 m apart may vary between 24.975 and 25.025 m.
constexpr double evenTolerance = 1e-3;

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses the value's text, not its number, so nothing is rounded again here.
std::string shown(const ReportValue& value) { return value.text.empty() ? "***" : value.text; }

std::string describe(Program program, std::int32_t span, double window, std::string_view windowUnit,
                     const ReportSolution& s) {
    std::string text = std::string(programName(program)) + " solution, span " + std::to_string(span) + ", window " +
                       significantText(window, 6) + " " + std::string(windowUnit) + " (report line " +
                       std::to_string(s.line) + "): x0 " + shown(s.x0) + ", depth " + shown(s.depth) + ", dip " +
                       shown(s.dip);
    if (program == Program::dyke) text += ", halfwidth " + shown(s.halfwidth);
    return text + ", susc " + shown(s.susc);
}

// Built by appending, which also keeps GCC's -Wrestrict quiet about string concatenation.
std::string medianText(const Spread& spread, int digits = 6) {
    std::string text;
    // Without a median there is nothing to give a spread for; a missing spread just leaves off the
    // part after the median.
    if (!spread.median) return text.append("***");
    text.append(significantText(*spread.median, digits));
    if (spread.mad) text.append(" \u00b1 ").append(significantText(*spread.mad, 3));
    return text;
}

std::string describeCluster(const Cluster& c) {
    std::string text;
    text.append("cluster ").append(std::to_string(c.id)).append(": ").append(std::to_string(c.count));
    text.append(" ").append(programName(c.program)).append(" solutions of spans");
    for (const std::int32_t span : c.spans) text.append(" ").append(std::to_string(span));
    text.append("; median \u00b1 median absolute deviation: x0 ").append(medianText(c.x0));
    text.append(", depth ").append(medianText(c.depth)).append(", dip ").append(medianText(c.dip, 4));
    if (c.program == Program::dyke) text.append(", halfwidth ").append(medianText(c.halfwidth));
    return text.append(", susc ").append(medianText(c.susc, 3));
}

} // namespace

LineFacts lineFactsOf(const LineRecord& record) {
    LineFacts facts;
    facts.name = record.line;
    // The first segment goes by the line's name alone.
    if (record.segment > 1) facts.name += ", segment " + std::to_string(record.segment);
    facts.azimuth = record.azimuth;
    // A zero or negative spacing stays unset, which makes describeSection work it out from the
    // positions.
    if (record.spacing > 0.0) facts.stationSpacing = record.spacing;
    facts.windows = record.spans;
    facts.input = record.input;
    return facts;
}

// Measures every step against the first one, sign included, so 0, 10, 0 is not even, while falling
// positions can pass and give a positive spacing.
std::optional<double> evenSpacing(const std::vector<double>& positions) {
    if (positions.size() < 2) return std::nullopt;
    const double first = positions[1] - positions[0];
    // The negated tests here and in the loop also turn away NaN; two stations at the same place
    // have no spacing to compare with.
    if (!(std::fabs(first) > 0.0) || !std::isfinite(first)) return std::nullopt;
    for (std::size_t i = 2; i < positions.size(); ++i) {
        if (!(std::fabs(positions[i] - positions[i - 1] - first) <= std::fabs(first) * evenTolerance)) return std::nullopt;
    }
    return std::fabs(first);
}

SectionData describeSection(const SurveyDeck& deck, const std::vector<NamedReport>& reports,
                            const SectionLabels& labels, const SectionFilter* filter) {
    SectionData data;
    const std::string unitSuffix = labels.positionUnit.empty() ? "" : " " + labels.positionUnit;
    const std::string sep(separator);
    // A line without a name falls back to the deck's file name, as does a missing line.
    data.title = "Depth section" + sep + (labels.line && !labels.line->name.empty()
                                              ? "line " + labels.line->name
                                              : "deck " + baseName(labels.deckName));
    // Five significant digits: a deck written by a program may hold a bearing of 86.84344900174781.
    data.subtitle = "field intensity " + significantText(deck.totf, 5) + " nT" + sep + "inclination " +
                    significantText(deck.inc, 5) + "\u00b0" + sep + "line azimuth " + significantText(deck.str, 5) +
                    "\u00b0 from magnetic north" + sep + "screening tolerance " + significantText(deck.tol, 5) +
                    unitSuffix;
    data.sources = "deck " + baseName(labels.deckName);
    data.positionUnit = labels.positionUnit;
    data.options = labels.options;
    data.positions = deck.positions;
    data.fieldValues = deck.fieldValues;
    if (labels.line) {
        data.azimuth = labels.line->azimuth;
        data.input = labels.line->input;
    }
    data.effectiveInclination = interpretation::effectiveInclination(deck.inc, deck.str);

    // Window lengths in metres from the line record; else from an evenly spaced deck in its own
    // unit; else counted in station intervals, which is all the deck then tells.
    std::optional<double> spacing = labels.line ? labels.line->stationSpacing : std::nullopt;
    // A spacing from the line record sets no windowNote; the next test assigns `spacing` itself,
    // so both sources feed the same length below.
    if (spacing) {
        data.windowUnit = "m";
    } else if ((spacing = evenSpacing(deck.positions))) {
        data.windowUnit = labels.positionUnit.empty() ? "position units" : labels.positionUnit;
        data.windowNote = "from the deck's even station spacing of " + significantText(*spacing, 5) + unitSuffix;
    } else {
        data.windowUnit = "station intervals";
        data.windowNote = "stations unevenly spaced: 5 \u00d7 span (edge), 9 \u00d7 span (dyke)";
    }
    // With no spacing a window counts intervals: an edge span of 4 gives 5 × 4 × 1 = 20, and at 25
    // m spacing 500 m.
    const double intervalLength = spacing.value_or(1.0);
    data.trueBodies = labels.trueBodies;
    data.sensorHeight = labels.sensorHeight;

    // The program belongs in the key because an edge and a dyke report can both have a solution on
    // the same line number. The pointers refer to filter->rows, and emplace keeps the first row of
    // a repeated key.
    std::map<std::pair<Program, std::int32_t>, const Solution*> verdicts;
    if (filter) {
        data.filtered = true;
        for (const Solution& row : filter->rows) verdicts.emplace(std::pair{row.program, row.reportLine}, &row);
        for (const Cluster& c : filter->clusters) {
            // Without both medians a cluster has no place to be drawn; it is left out here and
            // from the response below, though its members keep its number.
            if (!c.x0.median || !c.depth.median) continue;
            SectionCluster cluster;
            cluster.id = c.id;
            cluster.program = c.program;
            cluster.count = c.count;
            cluster.x0 = *c.x0.median;
            cluster.depth = *c.depth.median;
            // A missing spread counts as zero, whereas dip, halfwidth and susc stay absent when
            // their medians are.
            cluster.x0Spread = c.x0.mad.value_or(0.0);
            cluster.depthSpread = c.depth.mad.value_or(0.0);
            cluster.dip = c.dip.median;
            cluster.halfwidth = c.halfwidth.median;
            cluster.susc = c.susc.median;
            cluster.description = describeCluster(c);
            data.clusters.push_back(std::move(cluster));
        }
    }

    for (const NamedReport& named : reports) {
        const Program program = named.report.program;
        // A report without solutions is still named and still switches its program on in the
        // picture.
        data.sources += sep + (program == Program::edge ? "edgefit" : "dyke") + " report " + baseName(named.name);
        (program == Program::edge ? data.showEdge : data.showDyke) = true;
        const int intervals = program == Program::edge ? edgeWindowIntervals : dykeWindowIntervals;
        for (std::size_t j = 0; j < named.report.spans.size(); ++j) {
            // The report's own span: in a survey the programs' decks list spans of their own,
            // and `deck` is one of them. The deck's entry only stands in for asterisks.
            const std::string& spanText = named.report.spans[j].spanText;
            // from_chars leaves `span` as it was when the text does not begin with a number, so
            // the deck's entry survives.
            std::int32_t span = deck.spanAt(j);
            if (!spanText.empty()) std::from_chars(spanText.data(), spanText.data() + spanText.size(), span);
            double window = intervals * static_cast<double>(span) * intervalLength;
            if (labels.line) {
                // The record knows what each span really covers on this line.
                for (const WindowSpan& listed : labels.line->windows) {
                    // A listed coverage replaces the computed length; zero or negative coverage is
                    // ignored, and the last matching entry wins.
                    if (listed.program == program && listed.span == span && listed.coverage > 0.0) window = listed.coverage;
                }
            }
            for (const ReportSolution& s : named.report.spans[j].solutions) {
                SectionSolution solution;
                solution.program = program;
                solution.span = span;
                solution.x0 = s.x0.number;
                solution.depth = s.depth.number;
                solution.dip = s.dip.number;
                if (program == Program::dyke) solution.halfwidth = s.halfwidth.number;
                solution.susc = s.susc.number;
                solution.windowLength = window;
                solution.description = describe(program, span, window, data.windowUnit, s);
                // With no filter the map is empty, so solutions stay without cluster and
                // undropped.
                const auto verdict = verdicts.find({program, s.line});
                if (verdict != verdicts.end()) {
                    solution.cluster = verdict->second->cluster;
                    // appendSection takes a non-empty droppedBy as the sign that a solution was
                    // dropped, so the option's text must not be empty.
                    if (verdict->second->dropped) solution.droppedBy = ruleOption(*verdict->second->dropped);
                    if (solution.cluster) solution.description.append(", cluster ").append(std::to_string(*solution.cluster));
                    if (!solution.droppedBy.empty()) solution.description.append(", dropped by ").append(solution.droppedBy);
                }
                data.solutions.push_back(std::move(solution));
            }
        }
    }
    std::vector<interpretation::ClusterBody> clusterBodies;
    clusterBodies.reserve(data.clusters.size());
    for (const SectionCluster& c : data.clusters) {
        clusterBodies.push_back({{c.program, c.x0, c.depth, c.dip, c.halfwidth, c.susc}, c.count});
    }
    // No result leaves the response and its note unset. With 3 of 4 clusters used and 0.875
    // explained, the note begins "response of 3 of 4 clusters" and gives 87.5 %; the plural
    // follows the total, not the number used.
    if (const std::optional<interpretation::ClusterResponse> response =
            interpretation::clusterResponse(deck, clusterBodies, data.effectiveInclination, data.input,
                                            labels.profileHeight)) {
        data.response = response->values;
        data.responseNote.append("response of ").append(std::to_string(response->bodies));
        if (response->bodies < response->clusters) data.responseNote.append(" of ").append(std::to_string(response->clusters));
        data.responseNote.append(response->clusters == 1 ? " cluster" : " clusters");
        data.responseNote.append(" (strengths and a linear regional fitted): ");
        data.responseNote.append(significantText(100.0 * response->explained, 3));
        data.responseNote.append(" % of the profile's variance about its trend");
    }
    // Stored before the response is tried, so the sources are passed on for drawing even when no
    // response can be computed.
    data.fittedSources = labels.sources;
    if (const std::optional<interpretation::SourcesResponse> response =
            interpretation::sourcesResponse(deck, data.input, labels.profileHeight, labels.sources)) {
        data.sourceResponse = response->values;
        data.sourceResponseNote.append("response of ").append(std::to_string(labels.sources.size()));
        data.sourceResponseNote.append(labels.sources.size() == 1 ? " source: " : " sources: ");
        data.sourceResponseNote.append(significantText(100.0 * response->explained, 3));
        data.sourceResponseNote.append(" % of the profile's variance about its trend");
    }
    return data;
}

} // namespace pictures
