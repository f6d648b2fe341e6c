/*
 * Builds the legend under the depth section as SVG text appended to the caller's string. appendKey
 * fills a left column of symbols, a middle colour key and a right column for sizes, true bodies
 * and undecided dips, then a row of source swatches beneath them. keyHeightOf tells the caller the
 * height to set aside before drawing. Places are fixed offsets from top and panelLeft, so a change
 * to a row's height has to be checked against keyHeight.
 */
#include "pictures/section_parts.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "pictures/svg_text.hpp"

namespace pictures::section {

namespace {

void appendSizeKey(std::string& out, const SizeScale& sizes, double left, double top) {
    out.append("<g id=\"size-key\">\n");
    appendText(out, left, top, "symbol size: |susc|", "font-size=\"11\"");
    double x = left + largestMark;
    const double y = top + 22;
    // The middle entry is the value drawn at the middle radius, so the mean follows the scale:
    // geometric when logarithmic, arithmetic otherwise. From 0.001 to 0.1 it is 0.01, at fraction
    // 0.5 and radius 2.6 + 5.4 * 0.5 = 5.3.
    const double middle = sizes.logarithmic ? std::sqrt(sizes.low * sizes.high) : (sizes.low + sizes.high) / 2;
    const std::array<std::pair<double, std::string>, 3> entries = {
        std::pair{sizes.low, "\u2264 " + significantText(sizes.low)}, std::pair{middle, significantText(middle)},
        std::pair{sizes.high, "\u2265 " + significantText(sizes.high)}};
    for (const auto& [value, label] : entries) {
        appendCircle(out, x, y, sizes.radius(value), "fill=\"#777777\" fill-opacity=\"0.5\" " + outline({}));
        appendText(out, x, y + largestMark + 13, label, "text-anchor=\"middle\" font-size=\"10\"");
        x += 62;
        // When both ends are equal the three circles would be the same, so the first stands alone.
        // The negated test also stops here if a bound is NaN.
        if (!(sizes.high > sizes.low)) break;
    }
    out.append("</g>\n");
}

std::string swatchStyle(const BodyStyle& style) {
    const std::string colour(style.colour);
    return "fill=\"" + colour + "\" fill-opacity=\"" + significantText(style.fillOpacity) + "\" stroke=\"" + colour +
           "\" stroke-width=\"1.4\" stroke-dasharray=\"" + std::string(style.dashes) + "\"";
}

// One entry per kind of source drawn, in a row under the rest of the key.
void appendSourceKey(std::string& out, const SectionData& data, double top) {
    using interpretation::SourceKind;
    out.append("<g id=\"source-key\">\n");
    double left = panelLeft;
    for (const SourceKind kind : {SourceKind::sheet, SourceKind::contact, SourceKind::dyke}) {
        const bool shown = std::any_of(data.fittedSources.begin(), data.fittedSources.end(),
                                       [&](const interpretation::Source& s) { return s.kind == kind; });
        // Skipping before left moves keeps the row free of gaps for absent kinds.
        if (!shown) continue;
        const BodyStyle style = sourceStyle(kind);
        std::string label;
        out.append("<g class=\"source-key\" data-kind=\"").append(interpretation::sourceKindName(kind)).append("\">\n");
        switch (kind) {
        case SourceKind::sheet:
            appendRect(out, left + 8, top - 10, sourceThickness, 14, swatchStyle(style));
            label = "sheet source: slab along its dip";
            break;
        case SourceKind::contact:
            appendPolygon(out, {{left, top - 10}, {left + 22, top - 10}, {left + 22, top + 4}, {left + 6, top + 4}},
                          swatchStyle(style));
            label = "contact source: face along its dip, magnetised side shaded";
            break;
        case SourceKind::dyke:
            appendPolygon(out, {{left + 4, top - 10}, {left + 16, top - 10}, {left + 20, top + 4}, {left + 8, top + 4}},
                          swatchStyle(style));
            label = "dyke source: top as wide as the dyke, sides along its dip";
            break;
        }
        appendText(out, left + 28, top + 2, label, "font-size=\"11\"");
        out.append("</g>\n");
        // The text is not measured: its width is taken as 6.2 pixels a character, after 28 for the
        // swatch and with 12 as a gap. The sheet label's 32 characters put the next swatch 238.4
        // further right. size() counts bytes, so a non-ASCII label would be given too much room.
        left += 40 + 6.2 * static_cast<double>(label.size());
    }
    out.append("</g>\n");
}

} // namespace

// The extra 24 holds the row that appendKey starts at top + keyHeight + 8. Both test fittedSources
// and have to keep the same condition, or the canvas height no longer matches what is drawn.
double keyHeightOf(const SectionData& data) { return keyHeight + (data.fittedSources.empty() ? 0.0 : 24.0); }

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// undecidedDips comes from the tally appendSection returns, so the section has to be drawn before
// its key.
void appendKey(std::string& out, const SectionData& data, const ColourScale& colours, const SizeScale& sizes,
               double top, bool undecidedDips) {
    out.append("<g id=\"legend\">\n");
    // y moves down the left column past the rows that are drawn. Edge, dyke and cluster rows
    // together advance it 24 + 34 + 30 = 88, to top + 92, which is still above the counts at top +
    // 104.
    double y = top + 4;
    if (data.showEdge) {
        // The sample has a fixed dip of 60 degrees and an exaggeration of 1, so it does not change
        // with the section's own exaggeration.
        appendEdgeMark(out, panelLeft + 10, y, plainMark, {"#9a9a9a", 1.0}, {60.0}, 1.0);
        appendText(out, panelLeft + 26, y + 4, "edge (edgefit), tick along its dip", "font-size=\"11\"");
        y += 24;
    }
    if (data.showDyke) {
        appendDykeMark(out, panelLeft + 2, panelLeft + 18, panelLeft + 10, y - 4, plainMark, {"#9a9a9a", 1.0}, {60.0}, 1.0);
        appendText(out, panelLeft + 26, y + 4, "dyke (dyke): top as wide as the dyke,", "font-size=\"11\"");
        appendText(out, panelLeft + 26, y + 18, "sides along its dip", "font-size=\"11\"");
        y += 34;
    }
    if (!data.clusters.empty()) {
        // A sample drawn vertical.
        const Program program = data.showEdge ? Program::edge : Program::dyke;
        const SectionCluster sample{0, program, 0, 0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt, std::nullopt, {}};
        AxisScale unit = niceScale(0.0, 1.0, 1);
        appendClusterMark(out, sample, unit, unit, Box{panelLeft + 10, y - 4, 1, 1}, 1.0, {90.0});
        appendText(out, panelLeft + 26, y + 4, "cluster: median, cross \u00b1 1 median", "font-size=\"11\"");
        appendText(out, panelLeft + 26, y + 18, "absolute deviation; members faded", "font-size=\"11\"");
        y += 30;
    }
    std::size_t edges = 0;
    std::size_t dykes = 0;
    // Solutions are counted whether drawn or not, and any program other than edge counts as a
    // dyke.
    for (const SectionSolution& s : data.solutions) ++(s.program == Program::edge ? edges : dykes);
    std::string counts = plural(edges + dykes, "solution", "solutions");
    if (data.showEdge && data.showDyke) counts += ": " + std::to_string(edges) + " edge, " + std::to_string(dykes) + " dyke";
    if (data.filtered) {
        std::size_t dropped = 0;
        for (const SectionSolution& s : data.solutions) dropped += s.droppedBy.empty() ? 0 : 1;
        // The ending tells how dropped solutions appear, and is left out when there are none: "12
        // solutions: 7 edge, 5 dyke; 3 dropped by the filter (not drawn)".
        counts += "; " + std::to_string(dropped) + " dropped by the filter" +
                  (dropped == 0 ? "" : data.options.showDropped ? " (grey)" : " (not drawn)");
        if (!data.clusters.empty()) counts += "; " + plural(data.clusters.size(), "cluster", "clusters");
    }
    appendText(out, panelLeft, top + keyHeight - 8, counts, "font-size=\"11\" id=\"counts\"");

    const double colourLeft = panelLeft + 270;
    if (!data.solutions.empty()) {
        const std::string title = data.options.colourBy == ColourBy::window
                                      ? "colour: " + withUnit("window length", data.windowUnit)
                                      : std::string("colour: |susc|");
        appendColourKey(out, colours, colourLeft, top + 4, 250, title, "colour-key");
        if (data.options.colourBy == ColourBy::window && !data.windowNote.empty()) {
            appendText(out, colourLeft, top + 52, data.windowNote, "font-size=\"10\" fill=\"#555555\"");
        }
    }
    if (sizes.used) appendSizeKey(out, sizes, panelLeft + 600, top + 4);
    double right = top + 72; // the next free line of the right-hand column
    if (!data.trueBodies.empty()) {
        appendRect(out, panelLeft + 600, right - 8, 22, 12, swatchStyle(trueBodyStyle));
        appendText(out, panelLeft + 628, right + 2, "true body (model file)", "font-size=\"11\"");
        right += 22;
    }
    if (undecidedDips) {
        out.append("<g id=\"undecided-key\">\n");
        appendEdgeMark(out, panelLeft + 611, right - 2, plainMark, {"#9a9a9a", 1.0}, {60.0, 120.0}, 1.0);
        appendText(out, panelLeft + 628, right + 2, "dashed pair: dip undecided between two", "font-size=\"11\"");
        out.append("</g>\n");
    }
    if (!data.fittedSources.empty()) appendSourceKey(out, data, top + keyHeight + 8);
    out.append("</g>\n");
}

} // namespace pictures::section
