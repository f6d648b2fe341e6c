#include "pictures/section_parts.hpp"

#include <algorithm>
#include <cmath>

#include "pictures/svg_text.hpp"

namespace pictures::section {

namespace {

// An axis from `low` to exactly `high`, ticked at round values between them.
AxisScale exactScale(double low, double high) {
    AxisScale scale = niceScale(low, high, 5);
    scale.low = low;
    scale.high = high;
    return scale;
}

// Deepest solution under the profile; estimates deeper than the profile is long are not
// resolved by it and would squash the rest of the section, so they stay below the picture.
double deepestShown(const SectionData& data, const AxisScale& positions, double top) {
    const double profileLength = positions.high - positions.low;
    double deepest = top;
    for (const SectionSolution& s : data.solutions) {
        if (!s.droppedBy.empty() && !data.options.showDropped) continue;
        if (s.x0 && s.depth && positions.contains(*s.x0) && *s.depth <= top + profileLength) {
            deepest = std::fmax(deepest, *s.depth);
        }
    }
    if (!(deepest > top)) deepest = top + profileLength / 4;
    return deepest;
}

} // namespace

std::string withUnit(std::string_view quantity, std::string_view unit) {
    std::string title(quantity);
    if (!unit.empty()) title.append(" (").append(unit).append(")");
    return title;
}

// Grid lines and tick labels of the shared position axis, labels under the panel.
void appendPositionAxis(std::string& out, const AxisScale& scale, const Box& box) {
    const std::string grid = "stroke=\"" + std::string(gridColour) + "\" stroke-width=\"1\"";
    const std::string tick = "stroke=\"" + std::string(frameColour) + "\" stroke-width=\"1\"";
    for (const AxisTick& t : scale.ticks) {
        if (!scale.contains(t.value)) continue;
        const double x = mapX(scale, box, t.value);
        appendLine(out, x, box.top, x, box.bottom(), grid);
        appendLine(out, x, box.bottom(), x, box.bottom() + tickLength, tick);
        appendText(out, x, box.bottom() + tickLength + 12, t.label, "text-anchor=\"middle\" font-size=\"11\"");
    }
}

// Grid lines and tick labels of a vertical axis, labels left of the panel, title turned upright.
void appendVerticalAxis(std::string& out, const AxisScale& scale, const Box& box, bool downward,
                        std::string_view title) {
    const std::string grid = "stroke=\"" + std::string(gridColour) + "\" stroke-width=\"1\"";
    const std::string tick = "stroke=\"" + std::string(frameColour) + "\" stroke-width=\"1\"";
    for (const AxisTick& t : scale.ticks) {
        if (!scale.contains(t.value)) continue;
        const double y = downward ? mapDown(scale, box, t.value) : mapUp(scale, box, t.value);
        appendLine(out, box.left, y, box.right(), y, grid);
        appendLine(out, box.left - tickLength, y, box.left, y, tick);
        appendText(out, box.left - tickLength - 3, y + 4, t.label, "text-anchor=\"end\" font-size=\"11\"");
    }
    const double x = 20;
    const double y = box.top + box.height / 2;
    std::string turn = "text-anchor=\"middle\" font-size=\"12\" transform=\"rotate(-90 ";
    appendCoordinate(turn, x);
    turn += ' ';
    appendCoordinate(turn, y);
    turn += ")\"";
    appendText(out, x, y, title, turn);
}

void appendFrame(std::string& out, const Box& box, std::string_view id) {
    appendRect(out, box.left, box.top, box.width, box.height,
               "id=\"" + std::string(id) + "\" class=\"frame\" fill=\"none\" stroke=\"" + std::string(frameColour) +
                   "\" stroke-width=\"1\"");
}

void appendClipPath(std::string& out, std::string_view id, const Box& box) {
    out.append("<clipPath id=\"").append(id).append("\">");
    appendRect(out, box.left, box.top, box.width, box.height, {});
    out.pop_back();
    out.append("</clipPath>\n");
}

AxisScale positionScale(const SectionData& data) {
    double low = INFINITY;
    double high = -INFINITY;
    for (const double p : data.positions) {
        low = std::fmin(low, p);
        high = std::fmax(high, p);
    }
    if (data.positions.empty()) {
        for (const SectionSolution& s : data.solutions) {
            if (!s.x0) continue;
            low = std::fmin(low, *s.x0);
            high = std::fmax(high, *s.x0);
        }
    }
    return low <= high ? niceScale(low, high, 10) : niceScale(0.0, 1.0, 10);
}

AxisScale fieldScale(const SectionData& data) {
    if (data.fieldValues.empty()) return niceScale(0.0, 1.0, 4);
    auto [low, high] = std::minmax_element(data.fieldValues.begin(), data.fieldValues.end());
    double bottom = *low;
    double top = *high;
    for (const double v : data.response) {
        bottom = std::fmin(bottom, v);
        top = std::fmax(top, v);
    }
    return niceScale(bottom, top, 4);
}

// The depth axis and the section's height: at a chosen vertical exaggeration the height follows
// from the depth range (within bounds, the range giving way); otherwise the height is fixed and
// the exaggeration is whatever the ranges give.
SectionGeometry sectionGeometry(const SectionData& data, const AxisScale& positions) {
    const PictureOptions& options = data.options;
    const double top = options.topDepth.value_or(0.0);
    const double unitsPerPixel = (positions.high - positions.low) / panelWidth;
    SectionGeometry g;
    g.box = Box{panelLeft, sectionTop, panelWidth, sectionHeight};
    double foot = options.maxDepth ? *options.maxDepth : deepestShown(data, positions, top);
    if (!std::isfinite(foot) || !(foot > top)) foot = top + 1.0;
    // A foot of the data's choosing lies below the deepest marks, which reach down from their
    // solution's point (a dyke's body, an edge's triangle and tick), so they are drawn whole.
    constexpr double markReach = dykeBodyLength + largestMark;
    if (options.verticalExaggeration && unitsPerPixel > 0.0) {
        const double ve = *options.verticalExaggeration;
        if (!options.maxDepth) foot = niceScale(top, foot + markReach * unitsPerPixel / ve, 5).high;
        double height = (foot - top) / unitsPerPixel * ve;
        if (!(height >= lowestSection)) height = lowestSection;
        if (height > highestSection) height = highestSection;
        foot = top + height * unitsPerPixel / ve;
        g.depth = exactScale(top, foot);
        g.box.height = height;
        g.verticalExaggeration = ve;
        return g;
    }
    g.depth = options.maxDepth ? exactScale(top, foot) : niceScale(top, foot + (foot - top) * markReach / sectionHeight, 5);
    if (options.topDepth) g.depth.low = top;
    const double depthPerPixel = (g.depth.high - g.depth.low) / sectionHeight;
    g.verticalExaggeration = unitsPerPixel > 0.0 && depthPerPixel > 0.0 ? unitsPerPixel / depthPerPixel : 1.0;
    return g;
}

std::string exaggerationText(double ve) {
    if (std::fabs(ve - 1.0) < 0.005) return "true scale (vertical exaggeration 1 : 1)";
    return "vertical exaggeration " + significantText(ve, ve >= 10 ? 3 : 2) + " : 1";
}

} // namespace pictures::section
