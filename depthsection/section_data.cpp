#include "depthsection/section_data.hpp"

#include <algorithm>

#include "depthsection/axis_scale.hpp"

namespace depthsection {

namespace {

constexpr std::string_view separator = "  \u00b7  ";

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string shown(const ReportValue& value) { return value.text.empty() ? "***" : value.text; }

std::string describe(Program program, std::int32_t span, const ReportSolution& s) {
    std::string text = std::string(programName(program)) + " solution, span " + std::to_string(span) + " (report line " +
                       std::to_string(s.line) + "): x0 " + shown(s.x0) + ", depth " + shown(s.depth) + ", dip " +
                       shown(s.dip);
    if (program == Program::dyke) text += ", halfwidth " + shown(s.halfwidth);
    return text + ", susc " + shown(s.susc);
}

std::size_t groupOf(std::vector<SpanGroup>& groups, std::int32_t span) {
    const auto found = std::find_if(groups.begin(), groups.end(), [span](const SpanGroup& g) { return g.span == span; });
    if (found != groups.end()) return static_cast<std::size_t>(found - groups.begin());
    groups.push_back({span, 0, 0});
    return groups.size() - 1;
}

} // namespace

SectionData describeSection(const SurveyDeck& deck, const std::vector<NamedReport>& reports,
                            const SectionLabels& labels) {
    SectionData data;
    const std::string tolUnit = labels.positionUnit.empty() ? "" : " " + labels.positionUnit;
    data.title = "Depth section" + std::string(separator) + "totf " + shortestText(deck.totf) + " nT" +
                 std::string(separator) + "inc " + shortestText(deck.inc) + "\u00b0" + std::string(separator) + "str " +
                 shortestText(deck.str) + "\u00b0" + std::string(separator) + "tol " + shortestText(deck.tol) + tolUnit;
    data.subtitle = "deck " + baseName(labels.deckName);
    data.positionUnit = labels.positionUnit;
    data.maxDepth = labels.maxDepth;
    data.positions = deck.positions;
    data.fieldValues = deck.fieldValues;

    // Colours follow the deck's span list, so both programs' solutions of one span match.
    std::size_t blocks = 0;
    for (const NamedReport& named : reports) blocks = std::max(blocks, named.report.spans.size());
    for (std::size_t j = 0; j < blocks; ++j) groupOf(data.spanGroups, deck.spanAt(j));

    for (const NamedReport& named : reports) {
        const Program program = named.report.program;
        data.subtitle += std::string(separator) + (program == Program::edge ? "edgefit" : "dyke") + " report " +
                         baseName(named.name);
        (program == Program::edge ? data.showEdge : data.showDyke) = true;
        for (std::size_t j = 0; j < named.report.spans.size(); ++j) {
            const std::int32_t span = deck.spanAt(j);
            const std::size_t group = groupOf(data.spanGroups, span);
            for (const ReportSolution& s : named.report.spans[j].solutions) {
                SectionSolution solution;
                solution.program = program;
                solution.spanGroup = group;
                solution.x0 = s.x0.number;
                solution.depth = s.depth.number;
                if (program == Program::dyke) solution.halfwidth = s.halfwidth.number;
                solution.description = describe(program, span, s);
                data.solutions.push_back(std::move(solution));
                ++(program == Program::edge ? data.spanGroups[group].edgeCount : data.spanGroups[group].dykeCount);
            }
        }
    }
    return data;
}

} // namespace depthsection
