#include "pictures/section_picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "forward/body.hpp"
#include "interpretation/body_dip.hpp"
#include "pictures/axis_scale.hpp"
#include "pictures/colour_scale.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {

namespace {

struct Box {
    double left;
    double top;
    double width;
    double height;
    constexpr double right() const { return left + width; }
    constexpr double bottom() const { return top + height; }
};

// Layout, in picture units (pixels at 100 %).
constexpr double canvasWidth = 1000;
constexpr double panelLeft = 84;
constexpr double panelWidth = 876;
constexpr Box profileBox{panelLeft, 80, panelWidth, 170};
constexpr double sectionTop = profileBox.bottom() + 40;
constexpr double sectionHeight = 330;     // when the vertical exaggeration is left to fit
constexpr double lowestSection = 120;     // bounds of the section's height at a chosen exaggeration
constexpr double highestSection = 1200;
constexpr double keyHeight = 112;
constexpr double tickLength = 5;
constexpr std::size_t mostMarkedPoints = 200;
constexpr double smallestMark = 2.6;      // symbol radius at the low end of the size key
constexpr double largestMark = 8.0;
constexpr double plainMark = 4.5;         // symbol radius when no size is given by susc
constexpr double dykeBodyLength = 16;     // down-dip extent of a dyke's parallelogram on the picture
constexpr std::string_view frameColour = "#444444";
constexpr std::string_view gridColour = "#e6e6e6";
constexpr std::string_view textColour = "#222222";

double mapX(const AxisScale& scale, const Box& box, double value) { return box.left + scale.fraction(value) * box.width; }
double mapUp(const AxisScale& scale, const Box& box, double value) { return box.bottom() - scale.fraction(value) * box.height; }
double mapDown(const AxisScale& scale, const Box& box, double value) { return box.top + scale.fraction(value) * box.height; }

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

double percentile(const std::vector<double>& sorted, double p) {
    const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(sorted.size() - 1)));
    return sorted[at];
}

// Symbol sizes follow |susc| between its 10th and 90th percentiles, so that a few wild values do
// not shrink the rest to one size; spaced logarithmically over more than a decade.
struct SizeScale {
    bool used = false;
    double low = 0.0;
    double high = 0.0;
    bool logarithmic = false;

    double fraction(double value) const {
        if (!(high > low)) return 0.5;
        const double f = logarithmic ? std::log(value / low) / std::log(high / low) : (value - low) / (high - low);
        return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    }
    double radius(const std::optional<double>& susc) const {
        if (!used || !susc || !std::isfinite(*susc)) return plainMark;
        return smallestMark + (largestMark - smallestMark) * fraction(std::fabs(*susc));
    }
};

// Whether a solution is drawn in the section, and why not when it is not.
enum class Shown { drawn, dropped, unknown, outside };

Shown shownInSection(const SectionData& data, const AxisScale& x, const AxisScale& depth, const SectionSolution& s) {
    if (!s.droppedBy.empty() && !data.options.showDropped) return Shown::dropped;
    if (!s.x0 || !s.depth) return Shown::unknown;
    if (!x.contains(*s.x0) || !depth.contains(*s.depth)) return Shown::outside;
    return Shown::drawn;
}

// The sizes of |susc| that the section draws: values of solutions left out would stretch the
// keys over marks that are not there.
std::vector<double> drawnSuscSizes(const SectionData& data, const AxisScale& x, const AxisScale& depth) {
    std::vector<double> values;
    for (const SectionSolution& s : data.solutions) {
        if (shownInSection(data, x, depth, s) != Shown::drawn) continue;
        if (s.susc && std::isfinite(*s.susc) && *s.susc != 0.0) values.push_back(std::fabs(*s.susc));
    }
    return values;
}

SizeScale sizeScaleFor(const SectionData& data, const AxisScale& x, const AxisScale& depth) {
    SizeScale scale;
    if (data.options.colourBy == ColourBy::susc) return scale;
    std::vector<double> values = drawnSuscSizes(data, x, depth);
    if (values.empty()) return scale;
    std::sort(values.begin(), values.end());
    scale.used = true;
    scale.low = percentile(values, 0.1);
    scale.high = percentile(values, 0.9);
    scale.logarithmic = scale.high / scale.low > 10.0;
    return scale;
}

ColourScale colourScaleOf(const SectionData& data, const AxisScale& x, const AxisScale& depth) {
    std::vector<double> values;
    if (data.options.colourBy == ColourBy::window) {
        values.reserve(data.solutions.size());
        for (const SectionSolution& s : data.solutions) values.push_back(s.windowLength);
    } else {
        values = drawnSuscSizes(data, x, depth);
    }
    if (data.options.colourBy == ColourBy::window || values.empty()) return colourScaleFor(values);
    // |susc| spreads over many decades with a few wild values: the key spans the middle 80 %.
    std::sort(values.begin(), values.end());
    return colourScaleFor({percentile(values, 0.1), percentile(values, 0.9)});
}

std::string colourOf(const SectionData& data, const ColourScale& colours, const SectionSolution& s) {
    if (data.options.colourBy == ColourBy::window) return colours.colour(s.windowLength);
    if (!s.susc || *s.susc == 0.0 || !std::isfinite(*s.susc)) return "#9a9a9a";
    return colours.colour(std::fabs(*s.susc));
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

struct SectionGeometry {
    AxisScale depth;
    Box box{};
    double verticalExaggeration = 1.0;
};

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

// How a mark is painted: its colour and how strongly (1 for a kept solution on its own, less for a
// cluster's member or a dropped solution).
struct MarkPaint {
    std::string colour;
    double strength = 1.0;
    double outlineWidth = 0.6;
    std::string bodyStroke = std::string(); // a dyke body's outline; its colour when empty
};

std::string opacity(std::string_view name, double value) {
    std::string out(name);
    out.append("=\"");
    appendCoordinate(out, std::fmin(value, 1.0));
    return out.append("\"");
}

std::string outline(const MarkPaint& paint) {
    std::string out = "stroke=\"#1a1a1a\" " + opacity("stroke-opacity", 0.55 * paint.strength) + " stroke-width=\"";
    appendCoordinate(out, paint.outlineWidth);
    return out.append("\"");
}

void appendEdgeMark(std::string& out, double x, double y, double r, const MarkPaint& paint,
                    const std::optional<double>& dip, double ve) {
    appendPolygon(out, {{x, y - r * 1.15}, {x + r, y + r * 0.6}, {x - r, y + r * 0.6}},
                  "class=\"mark\" fill=\"" + paint.colour + "\" " + opacity("fill-opacity", 0.5 * paint.strength) + " " +
                      outline(paint));
    if (dip && std::isfinite(*dip)) {
        const auto [dx, dy] = dipDirection(*dip, ve);
        const double reach = r + 5;
        appendLine(out, x - dx * reach, y - dy * reach, x + dx * reach, y + dy * reach,
                   "class=\"dip\" stroke=\"#1a1a1a\" " + opacity("stroke-opacity", 0.8 * paint.strength) +
                       " stroke-width=\"1.1\" stroke-linecap=\"round\"");
    }
}

// A dyke: the top of the parallelogram spans its width at its depth, its sides run down at its dip.
void appendDykeMark(std::string& out, double left, double right, double x, double y, double r, const MarkPaint& paint,
                    const std::optional<double>& dip, double ve) {
    if (right > left) {
        if (dip && std::isfinite(*dip)) {
            const auto [dx, dy] = dipDirection(*dip, ve);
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
    appendCircle(out, x, y, r * 0.85,
                 "class=\"mark\" fill=\"" + paint.colour + "\" " + opacity("fill-opacity", 0.5 * paint.strength) + " " +
                     outline(paint));
}

// A cluster: a cross of one median absolute deviation each way in position and depth, under a bold
// mark of its program at the medians, with its dip.
void appendClusterMark(std::string& out, const SectionCluster& c, const AxisScale& x, const AxisScale& depth,
                       const Box& box, double ve, double effectiveInclination, InputKind input) {
    std::optional<double> dip;
    if (c.dip) dip = interpretation::bodyDip(c.program, *c.dip, effectiveInclination, input, c.susc);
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
        appendDykeMark(out, left, right, cx, cy, 6.5, paint, dip, ve);
    } else {
        appendEdgeMark(out, cx, cy, 6.5, paint, dip, ve);
    }
    out.append("</g>\n");
}

void appendProfile(std::string& out, const SectionData& data, const AxisScale& x, const AxisScale& field) {
    out.append("<g id=\"profile-panel\">\n");
    appendPositionAxis(out, x, profileBox);
    const std::string perUnit = data.positionUnit.empty() ? std::string("nT per unit") : "nT/" + data.positionUnit;
    appendVerticalAxis(out, field, profileBox, false,
                       data.input == InputKind::dz   ? "vertical derivative (" + perUnit + ")"
                       : data.input == InputKind::dx ? "horizontal derivative (" + perUnit + ")"
                                                     : std::string("total field (nT)"));
    out.append("<g clip-path=\"url(#profile-clip)\">\n");
    if (!data.positions.empty()) {
        out.append("<polyline class=\"profile\" fill=\"none\" stroke=\"#1a1a1a\" stroke-width=\"1.4\" "
                   "stroke-linejoin=\"round\" points=\"");
        for (std::size_t i = 0; i < data.positions.size(); ++i) {
            if (i > 0) out += ' ';
            appendCoordinate(out, mapX(x, profileBox, data.positions[i]));
            out += ',';
            appendCoordinate(out, mapUp(field, profileBox, data.fieldValues[i]));
        }
        out.append("\"/>\n");
        if (data.response.size() == data.positions.size()) {
            out.append("<polyline class=\"response\" fill=\"none\" stroke=\"#c0392b\" stroke-width=\"1.6\" "
                       "stroke-dasharray=\"6 3\" stroke-linejoin=\"round\" points=\"");
            for (std::size_t i = 0; i < data.positions.size(); ++i) {
                if (i > 0) out += ' ';
                appendCoordinate(out, mapX(x, profileBox, data.positions[i]));
                out += ',';
                appendCoordinate(out, mapUp(field, profileBox, data.response[i]));
            }
            out.append("\"/>\n");
        }
        if (data.positions.size() <= mostMarkedPoints) {
            for (std::size_t i = 0; i < data.positions.size(); ++i) {
                appendCircle(out, mapX(x, profileBox, data.positions[i]), mapUp(field, profileBox, data.fieldValues[i]),
                             1.8, "class=\"profile-point\" fill=\"#1a1a1a\"");
            }
        }
    } else {
        appendText(out, profileBox.left + profileBox.width / 2, profileBox.top + profileBox.height / 2,
                   "no profile points in the deck", "text-anchor=\"middle\" font-size=\"12\"");
    }
    out.append("</g>\n");
    appendFrame(out, profileBox, "profile-frame");
    if (!data.response.empty()) {
        const double y = profileBox.top + 14;
        appendRect(out, profileBox.left + 6, y - 11, 50 + 6.2 * static_cast<double>(data.responseNote.size()), 30,
                   "fill=\"#ffffff\" fill-opacity=\"0.85\"");
        appendLine(out, profileBox.left + 12, y - 4, profileBox.left + 34, y - 4, "stroke=\"#1a1a1a\" stroke-width=\"1.4\"");
        appendText(out, profileBox.left + 40, y, "measured", "font-size=\"11\"");
        appendLine(out, profileBox.left + 12, y + 10, profileBox.left + 34, y + 10,
                   "stroke=\"#c0392b\" stroke-width=\"1.6\" stroke-dasharray=\"6 3\"");
        appendText(out, profileBox.left + 40, y + 14, data.responseNote, "font-size=\"11\" id=\"response-note\"");
    }
    out.append("</g>\n");
}

// The bodies of a model file as outlines, their open sides (where a body without end is cut by
// the picture) left undrawn.
void appendTrueBodies(std::string& out, const SectionData& data, const AxisScale& x, const SectionGeometry& g) {
    if (data.trueBodies.empty()) return;
    const forward::OutlineLimits limits{x.low, x.high, g.depth.high - data.sensorHeight};
    out.append("<g id=\"true-bodies\" clip-path=\"url(#section-clip)\">\n");
    for (const forward::Body& body : data.trueBodies) {
        const std::vector<forward::OutlineVertex> corners = forward::outline(body, limits);
        if (corners.size() < 2) continue;
        std::vector<std::pair<double, double>> points;
        for (const forward::OutlineVertex& v : corners) {
            points.emplace_back(mapX(x, g.box, v.x), mapDown(g.depth, g.box, v.z + data.sensorHeight));
        }
        out.append("<g class=\"true-body\"><title>");
        std::string tip = "true " + std::string(forward::kindName(body));
        if (body.line > 0) tip += " (model line " + std::to_string(body.line) + ")";
        tip += ", susceptibility " + significantText(body.magnetisation.susceptibility, 3);
        appendEscaped(out, tip);
        out.append("</title>\n");
        appendPolygon(out, points, "fill=\"#c0392b\" fill-opacity=\"0.07\"");
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const std::size_t j = (i + 1) % corners.size();
            if (corners[i].cut && corners[j].cut) continue;
            appendLine(out, points[i].first, points[i].second, points[j].first, points[j].second,
                       "class=\"outline\" stroke=\"#c0392b\" stroke-width=\"1.4\" stroke-dasharray=\"5 3\"");
        }
        out.append("</g>\n");
    }
    out.append("</g>\n");
}

struct Omitted {
    std::size_t outside = 0;
    std::size_t unknown = 0;
    std::size_t dropped = 0; // by the filter, and not asked to be drawn
};

Omitted appendSection(std::string& out, const SectionData& data, const AxisScale& x, const SectionGeometry& g,
                      const ColourScale& colours, const SizeScale& sizes) {
    Omitted omitted;
    const Box& box = g.box;
    out.append("<g id=\"section-panel\">\n");
    appendPositionAxis(out, x, box);
    appendVerticalAxis(out, g.depth, box, true, withUnit("depth below the sensor", data.positionUnit));
    out.append("<g id=\"solutions\" clip-path=\"url(#section-clip)\">\n");
    // Dykes first: their bodies are the larger marks and should not hide the edges.
    for (const Program pass : {Program::dyke, Program::edge}) {
        for (const SectionSolution& s : data.solutions) {
            if (s.program != pass) continue;
            const bool dropped = !s.droppedBy.empty();
            const Shown shown = shownInSection(data, x, g.depth, s);
            if (shown == Shown::dropped) ++omitted.dropped;
            if (shown == Shown::unknown) ++omitted.unknown;
            if (shown == Shown::outside) ++omitted.outside;
            if (shown != Shown::drawn) continue;
            const double cx = mapX(x, box, *s.x0);
            const double cy = mapDown(g.depth, box, *s.depth);
            // Dropped solutions faint and grey; a cluster's members faded under its median.
            MarkPaint paint{dropped ? std::string("#9a9a9a") : colourOf(data, colours, s), 1.0};
            if (dropped) paint.strength = 0.45;
            else if (s.cluster && !data.clusters.empty()) paint.strength = 0.4;
            const double r = sizes.radius(s.susc);
            out.append("<g class=\"solution ").append(programName(s.program)).append(dropped ? " dropped" : "").append("\"");
            appendAttribute(out, "data-span", std::to_string(s.span));
            out.append("><title>");
            appendEscaped(out, s.description);
            out.append("</title>\n");
            std::optional<double> dip;
            if (s.dip) dip = interpretation::bodyDip(s.program, *s.dip, data.effectiveInclination, data.input, s.susc);
            if (s.program == Program::dyke) {
                double left = cx;
                double right = cx;
                if (s.halfwidth) {
                    left = mapX(x, box, *s.x0 - *s.halfwidth);
                    right = mapX(x, box, *s.x0 + *s.halfwidth);
                }
                appendDykeMark(out, left, right, cx, cy, r, paint, dip, g.verticalExaggeration);
            } else {
                appendEdgeMark(out, cx, cy, r, paint, dip, g.verticalExaggeration);
            }
            out.append("</g>\n");
        }
    }
    out.append("</g>\n");
    // Over the solutions, so that a spray of them does not hide the truth; under the clusters.
    appendTrueBodies(out, data, x, g);
    out.append("<g id=\"clusters\" clip-path=\"url(#section-clip)\">\n");
    for (const SectionCluster& c : data.clusters) {
        if (x.contains(c.x0) && g.depth.contains(c.depth)) appendClusterMark(out, c, x, g.depth, box, g.verticalExaggeration, data.effectiveInclination, data.input);
    }
    out.append("</g>\n");
    appendFrame(out, box, "section-frame");
    out.append("</g>\n");
    return omitted;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void appendSizeKey(std::string& out, const SizeScale& sizes, double left, double top) {
    out.append("<g id=\"size-key\">\n");
    appendText(out, left, top, "symbol size: |susc|", "font-size=\"11\"");
    double x = left + largestMark;
    const double y = top + 22;
    const double middle = sizes.logarithmic ? std::sqrt(sizes.low * sizes.high) : (sizes.low + sizes.high) / 2;
    const std::array<std::pair<double, std::string>, 3> entries = {
        std::pair{sizes.low, "\u2264 " + significantText(sizes.low)}, std::pair{middle, significantText(middle)},
        std::pair{sizes.high, "\u2265 " + significantText(sizes.high)}};
    for (const auto& [value, label] : entries) {
        appendCircle(out, x, y, sizes.radius(value), "fill=\"#777777\" fill-opacity=\"0.5\" " + outline({}));
        appendText(out, x, y + largestMark + 13, label, "text-anchor=\"middle\" font-size=\"10\"");
        x += 62;
        if (!(sizes.high > sizes.low)) break;
    }
    out.append("</g>\n");
}

void appendKey(std::string& out, const SectionData& data, const ColourScale& colours, const SizeScale& sizes,
               double top) {
    out.append("<g id=\"legend\">\n");
    double y = top + 4;
    if (data.showEdge) {
        appendEdgeMark(out, panelLeft + 10, y, plainMark, {"#9a9a9a", 1.0}, 60.0, 1.0);
        appendText(out, panelLeft + 26, y + 4, "edge (edgefit), tick along its dip", "font-size=\"11\"");
        y += 24;
    }
    if (data.showDyke) {
        appendDykeMark(out, panelLeft + 2, panelLeft + 18, panelLeft + 10, y - 4, plainMark, {"#9a9a9a", 1.0}, 60.0, 1.0);
        appendText(out, panelLeft + 26, y + 4, "dyke (dyke): top as wide as the dyke,", "font-size=\"11\"");
        appendText(out, panelLeft + 26, y + 18, "sides along its dip", "font-size=\"11\"");
        y += 34;
    }
    if (!data.clusters.empty()) {
        // A sample drawn vertical.
        const Program program = data.showEdge ? Program::edge : Program::dyke;
        const double vertical = data.input == InputKind::dz ? 90.0
                                : program == Program::dyke ? 180.0 : 4.0 * data.effectiveInclination - 180.0;
        const SectionCluster sample{0, program, 0, 0.0, 0.0, 0.0, 0.0, vertical, std::nullopt, std::nullopt, {}};
        AxisScale unit = niceScale(0.0, 1.0, 1);
        appendClusterMark(out, sample, unit, unit, Box{panelLeft + 10, y - 4, 1, 1}, 1.0, data.effectiveInclination, data.input);
        appendText(out, panelLeft + 26, y + 4, "cluster: median, cross \u00b1 1 median", "font-size=\"11\"");
        appendText(out, panelLeft + 26, y + 18, "absolute deviation; members faded", "font-size=\"11\"");
        y += 30;
    }
    std::size_t edges = 0;
    std::size_t dykes = 0;
    for (const SectionSolution& s : data.solutions) ++(s.program == Program::edge ? edges : dykes);
    std::string counts = plural(edges + dykes, "solution", "solutions");
    if (data.showEdge && data.showDyke) counts += ": " + std::to_string(edges) + " edge, " + std::to_string(dykes) + " dyke";
    if (data.filtered) {
        std::size_t dropped = 0;
        for (const SectionSolution& s : data.solutions) dropped += s.droppedBy.empty() ? 0 : 1;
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
    if (!data.trueBodies.empty()) {
        const double y = top + 72;
        appendRect(out, panelLeft + 600, y - 8, 22, 12,
                   "fill=\"#c0392b\" fill-opacity=\"0.07\" stroke=\"#c0392b\" stroke-width=\"1.4\" stroke-dasharray=\"5 3\"");
        appendText(out, panelLeft + 628, y + 2, "true body (model file)", "font-size=\"11\"");
    }
    out.append("</g>\n");
}

std::string endLabel(const SectionData& data, bool increasing) {
    if (!data.azimuth || !std::isfinite(*data.azimuth)) return {};
    return compassPoint(*data.azimuth + (increasing ? 0.0 : 180.0));
}

} // namespace

std::string compassPoint(double bearing) {
    static constexpr std::array<std::string_view, 8> names = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    double b = std::fmod(bearing, 360.0);
    if (b < 0) b += 360.0;
    const auto index = static_cast<std::size_t>(std::lround(b / 45.0)) % names.size();
    return std::string(names[index]);
}

std::string renderSection(const SectionData& data) {
    const AxisScale x = positionScale(data);
    const AxisScale field = fieldScale(data);
    const SectionGeometry geometry = sectionGeometry(data, x);
    const ColourScale colours = colourScaleOf(data, x, geometry.depth);
    const SizeScale sizes = sizeScaleFor(data, x, geometry.depth);
    const double keyTop = geometry.box.bottom() + 54;
    const double canvasHeight = keyTop + keyHeight + 18;

    std::string out;
    out.reserve(16384 + data.positions.size() * 48 + data.solutions.size() * 560);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out.append("<svg xmlns=\"http://www.w3.org/2000/svg\"");
    appendAttribute(out, "width", canvasWidth);
    appendAttribute(out, "height", canvasHeight);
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
    appendClipPath(out, "section-clip", geometry.box);
    out.append("</defs>\n");
    appendRect(out, 0, 0, canvasWidth, canvasHeight, "fill=\"#ffffff\"");
    appendText(out, panelLeft, 26, data.title, "font-size=\"16\" font-weight=\"bold\" id=\"heading\"");
    appendText(out, panelLeft, 45, data.subtitle, "font-size=\"12\" id=\"parameters\"");
    appendText(out, panelLeft, 61, data.sources, "font-size=\"10\" fill=\"#666666\" id=\"sources\"");
    const std::string low = endLabel(data, false);
    const std::string high = endLabel(data, true);
    if (!low.empty()) {
        for (const double top : {profileBox.top, geometry.box.top}) {
            appendText(out, panelLeft, top - 6, low, "font-size=\"13\" font-weight=\"bold\" class=\"end-bearing\"");
            appendText(out, profileBox.right(), top - 6, high,
                       "font-size=\"13\" font-weight=\"bold\" text-anchor=\"end\" class=\"end-bearing\"");
        }
    }

    appendProfile(out, data, x, field);
    const Omitted omitted = appendSection(out, data, x, geometry, colours, sizes);
    const double below = geometry.box.bottom() + 36;
    std::string positionTitle = withUnit("position along the line", data.positionUnit);
    if (!low.empty()) positionTitle += ", " + low + " to " + high;
    appendText(out, panelLeft + panelWidth / 2, below, positionTitle, "text-anchor=\"middle\" font-size=\"12\"");
    appendText(out, profileBox.right(), below, exaggerationText(geometry.verticalExaggeration),
               "text-anchor=\"end\" font-size=\"12\" font-weight=\"bold\" id=\"exaggeration\"");
    appendKey(out, data, colours, sizes, keyTop);

    if (omitted.outside > 0 || omitted.unknown > 0 || omitted.dropped > 0) {
        std::string note = "Not drawn:";
        if (omitted.outside > 0) note.append(" ").append(plural(omitted.outside, "solution", "solutions")).append(" outside the section");
        if (omitted.outside > 0 && omitted.unknown > 0) note += ";";
        if (omitted.unknown > 0) {
            note.append(" ").append(plural(omitted.unknown, "solution", "solutions")).append(" with asterisks for position or depth");
        }
        if ((omitted.outside > 0 || omitted.unknown > 0) && omitted.dropped > 0) note += ";";
        if (omitted.dropped > 0) note.append(" ").append(plural(omitted.dropped, "solution", "solutions")).append(" dropped by the filter");
        appendText(out, panelLeft, canvasHeight - 8, note.append("."), "font-size=\"11\" id=\"omitted\"");
    }
    out.append("</svg>\n");
    return out;
}

} // namespace pictures
