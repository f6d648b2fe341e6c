/*
 * Draws a SectionData as one SVG text: the field profile on top, the depth section below it on the
 * same position axis, and a legend at the right. renderSection first works out the scales, the
 * depth scale from the position scale, and then appends the elements to a single string. Their
 * order is the painting order, so what comes later covers what came before. Solutions that have no
 * place in the section are counted instead of drawn, and the counts end up in a note at the foot.
 */
#include "depthsection/section_picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "depthsection/axis_scale.hpp"
#include "depthsection/svg_text.hpp"

namespace depthsection {

namespace {

// A rectangle in canvas coordinates, where y grows downward: bottom() is the larger number, 78 +
// 200 = 278 for the profile panel.
struct Box {
    double left;
    double top;
    double width;
    double height;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

constexpr double canvasWidth = 1000;
constexpr double canvasHeight = 720;
// Both panels must keep the same left edge and width, here from 90 to 740, or a solution would no
// longer stand straight below its place on the profile. The legend at 765 starts clear of them,
// and the gap between 278 and 330 holds the tick labels of the upper panel.
constexpr Box profileBox{90, 78, 650, 200};
constexpr Box sectionBox{90, 330, 650, 320};
constexpr double legendLeft = 765;
constexpr double tickLength = 5;
constexpr double symbolSize = 6;
constexpr std::size_t mostMarkedPoints = 200;
constexpr std::string_view frameColour = "#444444";
constexpr std::string_view gridColour = "#e3e3e3";
constexpr std::string_view textColour = "#222222";
// Slightly see-through, so that clusters of agreeing solutions show their density.
constexpr std::string_view markStyle = "\" fill-opacity=\"0.85\" stroke=\"#1a1a1a\" stroke-width=\"0.7\"/>\n";

// Colour-blind friendly first, then further distinct hues; spans beyond the list reuse it.
constexpr std::array<std::string_view, 10> spanColours = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00",
                                                          "#56b4e9", "#7f3c8d", "#8c6d31", "#999933", "#332288"};

std::string_view spanColour(std::size_t group) { return spanColours[group % spanColours.size()]; }

void attribute(std::string& out, std::string_view name, double value) {
    out.append(" ").append(name).append("=\"");
    appendCoordinate(out, value);
    out.append("\"");
}

// The value is escaped but the name is not, so names have to be plain literals. Numbers go to the
// other overload and are written as coordinates.
void attribute(std::string& out, std::string_view name, std::string_view value) {
    out.append(" ").append(name).append("=\"");
    appendEscaped(out, value);
    out.append("\"");
}

// The text is escaped, while extra is put into the tag as it stands and must be ready-made
// attributes. Anything taken from a deck, a report or a file name therefore belongs in text.
void appendText(std::string& out, double x, double y, std::string_view text, std::string_view extra = {}) {
    out.append("<text");
    attribute(out, "x", x);
    attribute(out, "y", y);
    if (!extra.empty()) out.append(" ").append(extra);
    out.append(">");
    appendEscaped(out, text);
    out.append("</text>\n");
}

void appendLine(std::string& out, double x1, double y1, double x2, double y2, std::string_view extra) {
    out.append("<line");
    attribute(out, "x1", x1);
    attribute(out, "y1", y1);
    attribute(out, "x2", x2);
    attribute(out, "y2", y2);
    out.append(" ").append(extra).append("/>\n");
}

void appendRect(std::string& out, const Box& box, std::string_view extra) {
    out.append("<rect");
    attribute(out, "x", box.left);
    attribute(out, "y", box.top);
    attribute(out, "width", box.width);
    attribute(out, "height", box.height);
    out.append(" ").append(extra).append("/>\n");
}

double mapX(const AxisScale& scale, const Box& box, double value) { return box.left + scale.fraction(value) * box.width; }
// Upward and downward axes differ in the end at which fraction 0 lies. A fraction of 0.25 gives y
// = 278 - 50 = 228 in the profile, but y = 330 + 80 = 410 in the section, where depth grows
// downward.
double mapUp(const AxisScale& scale, const Box& box, double value) { return box.bottom() - scale.fraction(value) * box.height; }
double mapDown(const AxisScale& scale, const Box& box, double value) { return box.top + scale.fraction(value) * box.height; }

// An empty unit drops the brackets as well, giving "depth" and not "depth ()".
std::string axisTitle(std::string_view quantity, std::string_view unit) {
    std::string title(quantity);
    if (!unit.empty()) title.append(" (").append(unit).append(")");
    return title;
}

// Grid lines and tick labels of the shared position axis, labels under the panel.
void appendPositionAxis(std::string& out, const AxisScale& scale, const Box& box) {
    const std::string stroke = "stroke=\"" + std::string(gridColour) + "\" stroke-width=\"1\"";
    const std::string tick = "stroke=\"" + std::string(frameColour) + "\" stroke-width=\"1\"";
    for (const AxisTick& t : scale.ticks) {
        const double x = mapX(scale, box, t.value);
        appendLine(out, x, box.top, x, box.bottom(), stroke);
        appendLine(out, x, box.bottom(), x, box.bottom() + tickLength, tick);
        // The baseline lies 17 below the panel, 5 for the tick and 12 for the text: at 295 under
        // the profile and at 667 under the section. The position title, 40 below the section,
        // stays clear of it.
        appendText(out, x, box.bottom() + tickLength + 12, t.label, "text-anchor=\"middle\" font-size=\"11\"");
    }
}

// Grid lines and tick labels of a vertical axis, labels left of the panel.
void appendVerticalAxis(std::string& out, const AxisScale& scale, const Box& box, bool downward,
                        std::string_view title) {
    const std::string stroke = "stroke=\"" + std::string(gridColour) + "\" stroke-width=\"1\"";
    const std::string tick = "stroke=\"" + std::string(frameColour) + "\" stroke-width=\"1\"";
    for (const AxisTick& t : scale.ticks) {
        const double y = downward ? mapDown(scale, box, t.value) : mapUp(scale, box, t.value);
        appendLine(out, box.left, y, box.right(), y, stroke);
        appendLine(out, box.left - tickLength, y, box.left, y, tick);
        // The 4 added to y lowers the baseline so that the digits stand about level with their
        // tick.
        appendText(out, box.left - tickLength - 3, y + 4, t.label, "text-anchor=\"end\" font-size=\"11\"");
    }
    const double x = 22;
    const double y = box.top + box.height / 2;
    // The title is turned about its own anchor point, which is why x and y appear again inside the
    // transform. A rotation without a centre would turn it about the corner of the canvas and
    // carry it out of the picture.
    out.append("<text");
    attribute(out, "x", x);
    attribute(out, "y", y);
    out.append(" text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 ");
    appendCoordinate(out, x);
    out.append(" ");
    appendCoordinate(out, y);
    out.append(")\">");
    appendEscaped(out, title);
    out.append("</text>\n");
}

// Both panels call this after their contents, so the border lies over the ends of grid lines and
// over marks cut off at the edge. The fill must stay "none", or the frame would hide the panel.
void appendFrame(std::string& out, const Box& box, std::string_view id) {
    appendRect(out, box, "id=\"" + std::string(id) + "\" class=\"frame\" fill=\"none\" stroke=\"" +
                             std::string(frameColour) + "\" stroke-width=\"1\"");
}

void appendEdgeMark(std::string& out, double x, double y, std::string_view colour) {
    out.append("<polygon points=\"");
    appendCoordinate(out, x);
    out += ',';
    appendCoordinate(out, y - symbolSize * 1.1);
    out += ' ';
    appendCoordinate(out, x + symbolSize);
    out += ',';
    appendCoordinate(out, y + symbolSize * 0.55);
    out += ' ';
    appendCoordinate(out, x - symbolSize);
    out += ',';
    appendCoordinate(out, y + symbolSize * 0.55);
    // markStyle begins with the quote that closes the fill attribute, so it has to follow the bare
    // colour directly.
    out.append("\" fill=\"").append(colour).append(markStyle);
}

void appendDykeMark(std::string& out, double x, double y, std::string_view colour) {
    out.append("<circle");
    attribute(out, "cx", x);
    attribute(out, "cy", y);
    attribute(out, "r", symbolSize * 0.8);
    out.append(" fill=\"").append(colour).append(markStyle);
}

void appendWidthBar(std::string& out, double left, double right, double y, std::string_view colour) {
    // Butt ends stop the stroke exactly at left and right; round or square caps would make the
    // body look wider than reported.
    appendLine(out, left, y, right, y,
               "class=\"width\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2.5\" stroke-linecap=\"butt\"");
}

AxisScale positionScale(const SectionData& data) {
    // Starting with low above high lets the first value set both ends. If no value turns up, the
    // order stays reversed, and the last line then chooses the scale from 0 to 1.
    double low = INFINITY;
    double high = -INFINITY;
    for (const double p : data.positions) {
        low = std::fmin(low, p);
        high = std::fmax(high, p);
    }
    // Solutions set the axis only when the deck has no positions. Otherwise a solution far off the
    // line would stretch the axis and squeeze the profile.
    if (data.positions.empty()) {
        for (const SectionSolution& s : data.solutions) {
            if (!s.x0) continue;
            low = std::fmin(low, *s.x0);
            high = std::fmax(high, *s.x0);
        }
    }
    return low <= high ? niceScale(low, high, 8) : niceScale(0.0, 1.0, 8);
}

AxisScale fieldScale(const SectionData& data) {
    // An empty list has no smallest or largest element, and the iterators found below could not be
    // dereferenced.
    if (data.fieldValues.empty()) return niceScale(0.0, 1.0, 4);
    const auto [low, high] = std::minmax_element(data.fieldValues.begin(), data.fieldValues.end());
    return niceScale(*low, *high, 4);
}

// Deepest solution under the profile; estimates deeper than the profile is long are not
// resolved by it and would squash the rest of the section, so they stay below the picture.
AxisScale depthScale(const SectionData& data, const AxisScale& positions) {
    // This is the length of the axis, which may have been rounded outward from the positions.
    const double profileLength = positions.high - positions.low;
    double deepest = 0.0;
    // A depth that was asked for is used without looking at the solutions; those below it are then
    // counted as outside.
    if (data.maxDepth) {
        deepest = *data.maxDepth;
    } else {
        for (const SectionSolution& s : data.solutions) {
            // On an axis from 0 to 1000, depths of 80, 240 and 3000 give 240 as the deepest. The
            // one at 3000 does not shape the scale and is left to the note at the foot.
            if (s.x0 && s.depth && positions.contains(*s.x0) && *s.depth <= profileLength) {
                deepest = std::fmax(deepest, *s.depth);
            }
        }
        // With no usable solution the section reaches down a quarter of the axis length, 250 for
        // an axis of 1000.
        if (!(deepest > 0.0)) deepest = profileLength / 4;
    }
    // Keeps a zero, negative, infinite or NaN depth away from niceScale. The negated comparison is
    // what catches NaN.
    if (!(deepest > 0.0) || !std::isfinite(deepest)) deepest = 1.0;
    return niceScale(0.0, deepest, 5);
}

void appendLegendEntryText(std::string& out, double y, std::string_view text) {
    appendText(out, legendLeft + 22, y + 4, text, "font-size=\"12\"");
}

// The entries are laid out from the top with a running y, so the place of the span list depends on
// which programs are shown. Every entry has to advance y by its own height before the next one is
// written.
void appendLegend(std::string& out, const SectionData& data) {
    double y = profileBox.top + 4;
    out.append("<g id=\"legend\">\n");
    appendText(out, legendLeft, y, "Solutions", "font-size=\"12\" font-weight=\"bold\"");
    y += 20;
    if (data.showEdge) {
        // The sample marks are white because only their shape tells the program; colour belongs to
        // the spans listed further down.
        appendEdgeMark(out, legendLeft + 8, y, "#ffffff");
        appendLegendEntryText(out, y, "edge model (edgefit)");
        y += 20;
    }
    if (data.showDyke) {
        // The bar comes before the mark so that the circle lies on top of it, in the same order as
        // in appendSection.
        appendWidthBar(out, legendLeft, legendLeft + 16, y, "#555555");
        appendDykeMark(out, legendLeft + 8, y, "#ffffff");
        appendLegendEntryText(out, y, "dyke model (dyke)");
        y += 16;
        appendText(out, legendLeft + 22, y + 4, "bar: width 2 \u00d7 halfwidth", "font-size=\"11\"");
        y += 20;
    }
    y += 8;
    appendText(out, legendLeft, y, "Spans", "font-size=\"12\" font-weight=\"bold\"");
    y += 20;
    // A long span list is cut short rather than run off the bottom of the picture.
    constexpr double entryHeight = 18;
    // With both programs shown, the list starts at y = 186, and (650 - 186) / 18 leaves room for
    // 25 entries. A list of 25 spans is shown in full; one of 26 shows 24 and then "and 2 more
    // spans", as the closing line needs a row of its own. The room is at least 25 for every choice
    // of programs, so room - 1 cannot wrap round.
    const auto room = static_cast<std::size_t>((sectionBox.bottom() - y) / entryHeight);
    const std::size_t shown = data.spanGroups.size() <= room ? data.spanGroups.size() : room - 1;
    for (std::size_t i = 0; i < shown; ++i) {
        const SpanGroup& group = data.spanGroups[i];
        // Swatch i takes the colour of group i, which is the colour appendSection looks up through
        // a solution's spanGroup. The legend is right only while that number is an index into this
        // list.
        appendRect(out, Box{legendLeft + 2, y - 6, 12, 12},
                   "fill=\"" + std::string(spanColour(i)) + "\" stroke=\"#1a1a1a\" stroke-width=\"0.7\"");
        std::string label = "span " + std::to_string(group.span) + ":";
        if (data.showEdge) label.append(" ").append(std::to_string(group.edgeCount)).append(" edge");
        if (data.showEdge && data.showDyke) label += ",";
        if (data.showDyke) label.append(" ").append(std::to_string(group.dykeCount)).append(" dyke");
        appendLegendEntryText(out, y, label);
        y += entryHeight;
    }
    if (shown < data.spanGroups.size()) {
        appendLegendEntryText(out, y, "and " + std::to_string(data.spanGroups.size() - shown) + " more spans");
    }
    if (data.spanGroups.empty()) appendLegendEntryText(out, y, "none in the reports");
    out.append("</g>\n");
}

void appendClipPath(std::string& out, std::string_view id, const Box& box) {
    out.append("<clipPath id=\"").append(id).append("\">");
    appendRect(out, box, "");
    // Takes off the newline that appendRect has just written, so that the closing tag follows on
    // the same line.
    out.pop_back();
    out.append("</clipPath>\n");
}

void appendProfile(std::string& out, const SectionData& data, const AxisScale& x, const AxisScale& field) {
    out.append("<g id=\"profile-panel\">\n");
    appendPositionAxis(out, x, profileBox);
    appendVerticalAxis(out, field, profileBox, false, "field value (nT)");
    // The clipped group opens only after the axes are written, because their ticks and labels lie
    // outside the box and would be cut away. Its id must match the clip path that renderSection
    // defines.
    out.append("<g clip-path=\"url(#profile-clip)\">\n");
    if (!data.positions.empty()) {
        out.append("<polyline class=\"profile\" fill=\"none\" stroke=\"#1a1a1a\" stroke-width=\"1.4\" "
                   "stroke-linejoin=\"round\" points=\"");
        // Each position is joined with the field value of the same index, so both lists must have
        // the same length. The line connects the points in deck order.
        for (std::size_t i = 0; i < data.positions.size(); ++i) {
            if (i > 0) out += ' ';
            appendCoordinate(out, mapX(x, profileBox, data.positions[i]));
            out += ',';
            appendCoordinate(out, mapUp(field, profileBox, data.fieldValues[i]));
        }
        out.append("\"/>\n");
        // Two hundred points spread over 650 units lie about 3.3 apart, already a little less than
        // the 3.6 across a dot. With more of them the dots would run together, so only the line is
        // drawn.
        if (data.positions.size() <= mostMarkedPoints) {
            for (std::size_t i = 0; i < data.positions.size(); ++i) {
                out.append("<circle class=\"profile-point\"");
                attribute(out, "cx", mapX(x, profileBox, data.positions[i]));
                attribute(out, "cy", mapUp(field, profileBox, data.fieldValues[i]));
                out.append(" r=\"1.8\" fill=\"#1a1a1a\"/>\n");
            }
        }
    } else {
        appendText(out, profileBox.left + profileBox.width / 2, profileBox.top + profileBox.height / 2,
                   "no profile points in the deck", "text-anchor=\"middle\" font-size=\"12\"");
    }
    out.append("</g>\n");
    appendFrame(out, profileBox, "profile-frame");
    out.append("</g>\n");
}

// Counts the solutions left out of the section by reason. Each solution is either drawn or counted
// once under one of the two.
struct Omitted {
    std::size_t outside = 0;
    std::size_t unknown = 0;
};

Omitted appendSection(std::string& out, const SectionData& data, const AxisScale& x, const AxisScale& depth) {
    Omitted omitted;
    out.append("<g id=\"section-panel\">\n");
    appendPositionAxis(out, x, sectionBox);
    appendVerticalAxis(out, depth, sectionBox, true, axisTitle("depth", data.positionUnit));
    appendText(out, sectionBox.left + sectionBox.width / 2, sectionBox.bottom() + 40,
               axisTitle("position", data.positionUnit), "text-anchor=\"middle\" font-size=\"12\"");
    // Marks and width bars that reach over the edge of the section are cut at its frame.
    out.append("<g id=\"solutions\" clip-path=\"url(#section-clip)\">\n");
    for (const SectionSolution& s : data.solutions) {
        // Missing values must be sorted out first, since the test for the section's limits below
        // reads both of them.
        if (!s.x0 || !s.depth) {
            ++omitted.unknown;
            continue;
        }
        if (!x.contains(*s.x0) || !depth.contains(*s.depth)) {
            ++omitted.outside;
            continue;
        }
        const double cx = mapX(x, sectionBox, *s.x0);
        const double cy = mapDown(depth, sectionBox, *s.depth);
        const std::string_view colour = spanColour(s.spanGroup);
        out.append("<g class=\"solution ").append(programName(s.program)).append("\"");
        attribute(out, "data-span", std::to_string(data.spanGroups[s.spanGroup].span));
        // Viewers show a title inside a group as a tip when the pointer rests on it, so each
        // solution carries its own description. It holds text from the report and has to be
        // escaped.
        out.append("><title>");
        appendEscaped(out, s.description);
        out.append("</title>\n");
        if (s.program == Program::dyke) {
            // The bar spans x0 - halfwidth to x0 + halfwidth at the solution's depth: x0 500 with
            // halfwidth 20 runs from 480 to 520, which is 26 units on an axis from 0 to 1000. A
            // dyke without a halfwidth gets its circle alone.
            if (s.halfwidth) {
                const double left = mapX(x, sectionBox, *s.x0 - *s.halfwidth);
                const double right = mapX(x, sectionBox, *s.x0 + *s.halfwidth);
                appendWidthBar(out, left, right, cy, colour);
            }
            appendDykeMark(out, cx, cy, colour);
        } else {
            appendEdgeMark(out, cx, cy, colour);
        }
        out.append("</g>\n");
    }
    out.append("</g>\n");
    appendFrame(out, sectionBox, "section-frame");
    out.append("</g>\n");
    return omitted;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

} // namespace

std::string renderSection(const SectionData& data) {
    const AxisScale x = positionScale(data);
    const AxisScale field = fieldScale(data);
    const AxisScale depth = depthScale(data, x);

    std::string out;
    // An estimate that saves repeated growth, not a limit: 1000 positions and 50 solutions reserve
    // 16384 + 48000 + 16000 = 80384 bytes, and the string may still grow beyond that.
    out.reserve(16384 + data.positions.size() * 48 + data.solutions.size() * 320);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out.append("<svg xmlns=\"http://www.w3.org/2000/svg\"");
    attribute(out, "width", canvasWidth);
    attribute(out, "height", canvasHeight);
    out.append(" viewBox=\"0 0 ");
    appendCoordinate(out, canvasWidth);
    out += ' ';
    appendCoordinate(out, canvasHeight);
    out.append("\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\"");
    out.append(" fill=\"").append(textColour).append("\">\n");
    out.append("<title>");
    appendEscaped(out, data.title);
    out.append("</title>\n<defs>\n");
    appendClipPath(out, "profile-clip", profileBox);
    appendClipPath(out, "section-clip", sectionBox);
    out.append("</defs>\n");
    // The white background must be the first thing painted, as it would cover everything written
    // before it.
    appendRect(out, Box{0, 0, canvasWidth, canvasHeight}, "fill=\"#ffffff\"");
    appendText(out, profileBox.left, 30, data.title, "font-size=\"16\" font-weight=\"bold\"");
    appendText(out, profileBox.left, 52, data.subtitle, "font-size=\"12\"");

    appendProfile(out, data, x, field);
    const Omitted omitted = appendSection(out, data, x, depth);
    appendLegend(out, data);

    if (omitted.outside > 0 || omitted.unknown > 0) {
        // Only reasons that occurred are named, for example "Not drawn: 1 solution outside the
        // section; 3 solutions with asterisks for position or depth."
        std::string note = "Not drawn:";
        if (omitted.outside > 0) note.append(" ").append(plural(omitted.outside, "solution", "solutions")).append(" outside the section");
        if (omitted.outside > 0 && omitted.unknown > 0) note += ";";
        if (omitted.unknown > 0) {
            note.append(" ").append(plural(omitted.unknown, "solution", "solutions")).append(" with asterisks for position or depth");
        }
        appendText(out, sectionBox.left, canvasHeight - 8, note.append("."), "font-size=\"11\" id=\"omitted\"");
    }
    out.append("</svg>\n");
    return out;
}

} // namespace depthsection
