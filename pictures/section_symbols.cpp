#include "pictures/section_parts.hpp"

#include <cmath>
#include <vector>

#include "interpretation/body_dip.hpp"
#include "pictures/svg_text.hpp"

namespace pictures::section {

namespace {

// Unit vector on the picture along a body's dip, measured from the direction of increasing
// position, downward (below 90 it goes down to the right); the depth scale stretches it, so that
// it reads right against the section's own scale.
std::pair<double, double> dipDirection(double dip, double verticalExaggeration) {
    const double radians = dip * (3.14159265358979323846 / 180.0);
    double dx = std::cos(radians);
    double dy = std::sin(radians) * verticalExaggeration;
    if (dy < 0.0) { // a line has two directions: take the one that goes down
        dx = -dx;
        dy = -dy;
    }
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0)) return {1.0, 0.0};
    return {dx / length, dy / length};
}

std::string opacity(std::string_view name, double value) {
    std::string out(name);
    out.append("=\"");
    appendCoordinate(out, std::fmin(value, 1.0));
    return out.append("\"");
}

// Ticks through (x, y) along each dip: one solid, or a dashed pair for a dip undecided between two.
void appendDipTicks(std::string& out, double x, double y, double reach, const MarkPaint& paint,
                    const std::vector<double>& dips, double ve) {
    const bool undecided = dips.size() > 1;
    for (const double dip : dips) {
        if (!std::isfinite(dip)) continue;
        const auto [dx, dy] = dipDirection(dip, ve);
        appendLine(out, x - dx * reach, y - dy * reach, x + dx * reach, y + dy * reach,
                   std::string(undecided ? "class=\"dip undecided\" stroke-dasharray=\"2.5 2\" " : "class=\"dip\" ") +
                       "stroke=\"#1a1a1a\" " + opacity("stroke-opacity", 0.8 * paint.strength) +
                       (undecided ? " stroke-width=\"1\"" : " stroke-width=\"1.1\" stroke-linecap=\"round\""));
    }
}

} // namespace

std::vector<double> markDips(const SectionData& data, Program program, const std::optional<double>& reportedDip,
                             const std::optional<double>& susc) {
    if (!reportedDip || !std::isfinite(*reportedDip)) return {};
    return interpretation::bodyDipCandidates(program, *reportedDip, data.effectiveInclination, data.input, susc);
}

std::string outline(const MarkPaint& paint) {
    std::string out = "stroke=\"#1a1a1a\" " + opacity("stroke-opacity", 0.55 * paint.strength) + " stroke-width=\"";
    appendCoordinate(out, paint.outlineWidth);
    return out.append("\"");
}

void appendEdgeMark(std::string& out, double x, double y, double r, const MarkPaint& paint,
                    const std::vector<double>& dips, double ve) {
    appendPolygon(out, {{x, y - r * 1.15}, {x + r, y + r * 0.6}, {x - r, y + r * 0.6}},
                  "class=\"mark\" fill=\"" + paint.colour + "\" " + opacity("fill-opacity", 0.5 * paint.strength) + " " +
                      outline(paint));
    appendDipTicks(out, x, y, r + 5, paint, dips, ve);
}

// A dyke: the top of the parallelogram spans its width at its depth, its sides run down at its dip;
// a flat bar with the dashed pair of ticks when the dip is undecided.
void appendDykeMark(std::string& out, double left, double right, double x, double y, double r, const MarkPaint& paint,
                    const std::vector<double>& dips, double ve) {
    if (right > left) {
        if (dips.size() == 1 && std::isfinite(dips.front())) {
            const auto [dx, dy] = dipDirection(dips.front(), ve);
            const double ox = dx * dykeBodyLength;
            const double oy = dy * dykeBodyLength;
            appendPolygon(out, {{left, y}, {right, y}, {right + ox, y + oy}, {left + ox, y + oy}},
                          "class=\"body\" fill=\"" + paint.colour + "\" " + opacity("fill-opacity", 0.22 * paint.strength) +
                              " stroke=\"" + (paint.bodyStroke.empty() ? paint.colour : paint.bodyStroke) + "\" " +
                              opacity("stroke-opacity", 0.8 * paint.strength) + " stroke-width=\"1\"");
        } else {
            appendLine(out, left, y, right, y,
                       "class=\"body\" stroke=\"" + (paint.bodyStroke.empty() ? paint.colour : paint.bodyStroke) + "\" " +
                           opacity("stroke-opacity", 0.8 * paint.strength) + " stroke-width=\"2\"");
        }
    }
    if (dips.size() > 1) appendDipTicks(out, x, y, r + 5, paint, dips, ve);
    appendCircle(out, x, y, r * 0.85,
                 "class=\"mark\" fill=\"" + paint.colour + "\" " + opacity("fill-opacity", 0.5 * paint.strength) + " " +
                     outline(paint));
}

// A cluster: a cross of one median absolute deviation each way in position and depth, under a bold
// mark of its program at the medians, with its dip.
void appendClusterMark(std::string& out, const SectionCluster& c, const AxisScale& x, const AxisScale& depth,
                       const Box& box, double ve, const std::vector<double>& dips) {
    const double cx = mapX(x, box, c.x0);
    const double cy = mapDown(depth, box, c.depth);
    const double halfX = std::fmax(mapX(x, box, c.x0 + c.x0Spread) - cx, 3.0);
    const double halfY = std::fmax(mapDown(depth, box, c.depth + c.depthSpread) - cy, 3.0);
    out.append("<g class=\"cluster ").append(programName(c.program)).append("\"");
    appendAttribute(out, "data-count", std::to_string(c.count));
    out.append("><title>");
    appendEscaped(out, c.description);
    out.append("</title>\n");
    const std::string cross = "class=\"spread\" stroke=\"#111111\" stroke-width=\"1.6\" stroke-linecap=\"round\"";
    appendLine(out, cx - halfX, cy, cx + halfX, cy, cross);
    appendLine(out, cx, cy - halfY, cx, cy + halfY, cross);
    const MarkPaint paint{"#ffffff", 2.0, 1.8, "#111111"};
    if (c.program == Program::dyke) {
        double left = cx;
        double right = cx;
        if (c.halfwidth) {
            left = mapX(x, box, c.x0 - *c.halfwidth);
            right = mapX(x, box, c.x0 + *c.halfwidth);
        }
        appendDykeMark(out, left, right, cx, cy, 6.5, paint, dips, ve);
    } else {
        appendEdgeMark(out, cx, cy, 6.5, paint, dips, ve);
    }
    out.append("</g>\n");
}

} // namespace pictures::section
