/*
 * Gathers the deck, its reports and the labels into one SectionData, the description from which
 * the picture is drawn. describeSection looks for a station spacing first in the line facts and
 * then in the deck positions, and uses it to turn each span into a window length. Each reported
 * solution is then copied with its window and a line of descriptive text. Report blocks and deck
 * spans are paired by index, so the reports must have been checked against this deck beforehand.
 */
#include "depthsection/section_data.hpp"

#include <algorithm>
#include <cmath>

#include "depthsection/axis_scale.hpp"
#include "depthsection/svg_text.hpp"

namespace depthsection {

namespace {

constexpr std::string_view separator = "  \u00b7  ";
// Relative to the first interval: with stations 25 apart, each further interval may differ from 25
// by up to 0.025.
constexpr double evenTolerance = 1e-3;

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The report's own text is shown instead of a reformatted number, so the digits can be found again
// in the report. A value without text appears as three asterisks.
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

} // namespace

LineFacts lineFactsOf(const LineRecord& record) {
    LineFacts facts;
    facts.name = record.line;
    if (record.segment > 1) facts.name += ", segment " + std::to_string(record.segment);
    facts.azimuth = record.azimuth;
    // A spacing of zero or less counts as unknown and stays unset, which sends describeSection to
    // the deck's positions instead.
    if (record.spacing > 0.0) facts.stationSpacing = record.spacing;
    facts.windows = record.spans;
    return facts;
}

// Gives the common distance between stations, or nothing if there are fewer than two or the first
// two coincide. The sign of the first interval is kept while comparing, so a falling profile is
// even too: 100, 75, 50 gives 25. A turn back is not: in 0, 25, 0 the second interval is 50 away
// from the first.
std::optional<double> evenSpacing(const std::vector<double>& positions) {
    if (positions.size() < 2) return std::nullopt;
    const double first = positions[1] - positions[0];
    if (!(std::fabs(first) > 0.0) || !std::isfinite(first)) return std::nullopt;
    for (std::size_t i = 2; i < positions.size(); ++i) {
        // The negated comparison makes a NaN position count as uneven, where a plain "greater
        // than" would let it pass.
        if (!(std::fabs(positions[i] - positions[i - 1] - first) <= std::fabs(first) * evenTolerance)) return std::nullopt;
    }
    return std::fabs(first);
}

SectionData describeSection(const SurveyDeck& deck, const std::vector<NamedReport>& reports,
                            const SectionLabels& labels) {
    SectionData data;
    const std::string unitSuffix = labels.positionUnit.empty() ? "" : " " + labels.positionUnit;
    const std::string sep(separator);
    data.title = "Depth section" + sep + (labels.line && !labels.line->name.empty()
                                              ? "line " + labels.line->name
                                              : "deck " + baseName(labels.deckName));
    data.subtitle = "field intensity " + shortestText(deck.totf) + " nT" + sep + "inclination " +
                    shortestText(deck.inc) + "\u00b0" + sep + "line azimuth " + shortestText(deck.str) +
                    "\u00b0 from magnetic north" + sep + "screening tolerance " + shortestText(deck.tol) + unitSuffix;
    data.sources = "deck " + baseName(labels.deckName);
    data.positionUnit = labels.positionUnit;
    data.options = labels.options;
    data.positions = deck.positions;
    data.fieldValues = deck.fieldValues;
    if (labels.line) data.azimuth = labels.line->azimuth;

    // Window lengths in metres from the line record; else from an evenly spaced deck in its own
    // unit; else counted in station intervals, which is all the deck then tells.
    std::optional<double> spacing = labels.line ? labels.line->stationSpacing : std::nullopt;
    if (spacing) {
        data.windowUnit = "m";
    } else if ((spacing = evenSpacing(deck.positions))) {
        data.windowUnit = labels.positionUnit.empty() ? "position units" : labels.positionUnit;
        data.windowNote = "from the deck's even station spacing of " + shortestText(*spacing) + unitSuffix;
    } else {
        data.windowUnit = "station intervals";
        data.windowNote = "stations unevenly spaced: 5 \u00d7 span (edge), 9 \u00d7 span (dyke)";
    }
    // Without a spacing the factor 1 leaves the window as a count of station intervals: by the
    // note above, span 3 gives 15 for edge and 27 for dyke.
    const double intervalLength = spacing.value_or(1.0);

    for (const NamedReport& named : reports) {
        const Program program = named.report.program;
        data.sources += sep + (program == Program::edge ? "edgefit" : "dyke") + " report " + baseName(named.name);
        (program == Program::edge ? data.showEdge : data.showDyke) = true;
        const int intervals = program == Program::edge ? edgeWindowIntervals : dykeWindowIntervals;
        for (std::size_t j = 0; j < named.report.spans.size(); ++j) {
            const std::int32_t span = deck.spanAt(j);
            double window = intervals * static_cast<double>(span) * intervalLength;
            if (labels.line) {
                // The record knows what each span really covers on this line.
                for (const WindowSpan& listed : labels.line->windows) {
                    // The calculated length gives way only to an entry for the same program and
                    // span with a positive coverage. If several entries fit, the last one counts.
                    if (listed.program == program && listed.span == span && listed.coverage > 0.0) window = listed.coverage;
                }
            }
            for (const ReportSolution& s : named.report.spans[j].solutions) {
                SectionSolution solution;
                solution.program = program;
                solution.span = span;
                // Position and depth may be without a value here; the drawing code has to test
                // them before use.
                solution.x0 = s.x0.number;
                solution.depth = s.depth.number;
                solution.dip = s.dip.number;
                if (program == Program::dyke) solution.halfwidth = s.halfwidth.number;
                solution.susc = s.susc.number;
                solution.windowLength = window;
                solution.description = describe(program, span, window, data.windowUnit, s);
                data.solutions.push_back(std::move(solution));
            }
        }
    }
    return data;
}

} // namespace depthsection
