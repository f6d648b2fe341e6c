#include "pictures/survey_map.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <utility>

#include "pictures/axis_scale.hpp"
#include "pictures/colour_scale.hpp"
#include "pictures/label_layout.hpp"
#include "pictures/section_parts.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {

namespace {

constexpr double mapLeft = 90;
constexpr double mapTop = 50;
constexpr double tallestMap = 1200; // a survey taller than this at the page's width is drawn narrower
constexpr double keyGap = 64;    // between the map and its key; the north arrow stands in it
constexpr double keyWidth = 210;
constexpr double marginAcross = 40; // inside the frame around the lines: room for their labels
constexpr double marginDown = 24;
constexpr double paddingShare = 0.02; // of the survey's extent, around it inside the margins
constexpr double smallestSource = 3;
constexpr double largestSource = 11;
constexpr double lineLabelSize = 9;
constexpr double widestTrack = 1.1;
constexpr double narrowestTrack = 0.3;
constexpr double tickLabelSize = 10;
constexpr double bodyMark = 4.5;      // a body's symbol, from its middle to its corners
constexpr double strikeTick = 9;      // a body's strike tick, from its middle to each end
constexpr double featureLabelSize = 10;
constexpr interpretation::SourceKind bodyKinds[] = {interpretation::SourceKind::sheet, interpretation::SourceKind::contact,
                                                    interpretation::SourceKind::dyke};

struct Bounds {
    double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        west = std::fmin(west, x);
        east = std::fmax(east, x);
        south = std::fmin(south, y);
        north = std::fmax(north, y);
    }
    bool empty() const { return !(west <= east); }
};

// Map coordinates to picture units at one scale for both axes, north up.
struct Frame {
    double west = 0.0, north = 0.0, unitsPerMetre = 1.0;
    double width = 0.0, height = 0.0;
    double px(double x) const { return mapLeft + (x - west) * unitsPerMetre; }
    double py(double y) const { return mapTop + (north - y) * unitsPerMetre; }
    LabelBox box() const { return {mapLeft, mapTop, mapLeft + width, mapTop + height}; }
};

// The frame fills `mapWidth` and is as tall as the survey's shape makes it, up to tallestMap;
// a taller survey is drawn that tall and narrower.
Frame frameFor(const SurveyMap& map, double mapWidth) {
    Bounds b;
    for (const MapLine& line : map.lines) {
        b.add(line.startX, line.startY);
        b.add(line.endX, line.endY);
    }
    // Sources far off every line (a wild x0) would shrink the survey to a corner: the lines
    // alone set the extent when there are any.
    if (b.empty()) {
        for (const MapSource& s : map.sources) b.add(s.x, s.y);
    }
    if (b.empty()) b = {0, 1, 0, 1};
    // A single straight line has no extent across it: give it some of its length.
    const double least = std::fmax(std::fmax(b.east - b.west, b.north - b.south) * 0.05, 1.0);
    const double spanX = std::fmax(b.east - b.west, least) * (1 + 2 * paddingShare);
    const double spanY = std::fmax(b.north - b.south, least) * (1 + 2 * paddingShare);
    const double midX = (b.west + b.east) / 2;
    const double midY = (b.south + b.north) / 2;
    Frame f;
    f.unitsPerMetre = std::fmin((mapWidth - 2 * marginAcross) / spanX, (tallestMap - 2 * marginDown) / spanY);
    f.width = spanX * f.unitsPerMetre + 2 * marginAcross;
    f.height = spanY * f.unitsPerMetre + 2 * marginDown;
    f.west = midX - f.width / 2 / f.unitsPerMetre;
    f.north = midY + f.height / 2 / f.unitsPerMetre;
    return f;
}

// The longest round length (1, 2 or 5 times a power of ten metres) that is at most 150 units
// long on the map: between 60 and 150 units, so that it reads and fits the key.
double scaleBarLength(const Frame& f) {
    constexpr double longest = 150;
    const double metres = longest / f.unitsPerMetre;
    const double power = std::pow(10.0, std::floor(std::log10(metres)));
    for (const double m : {5.0, 2.0, 1.0}) {
        if (m * power <= metres * (1 + 1e-12)) return m * power;
    }
    return power;
}

std::string lengthText(double metres) {
    return metres >= 1000 ? shortestText(metres / 1000) + " km" : shortestText(metres) + " m";
}

// The scale bar in the key, with its left end at (x, y): beside the map, it hides no line and
// no label of one.
void appendScaleBar(std::string& out, const Frame& f, double x, double y) {
    const double length = scaleBarLength(f);
    const double units = length * f.unitsPerMetre;
    out.append("<g id=\"scale-bar\">\n");
    for (int i = 0; i < 4; ++i) {
        appendRect(out, x + i * units / 4, y, units / 4, 5,
                   std::string("stroke=\"#222222\" stroke-width=\"0.7\" fill=\"") + (i % 2 == 0 ? "#222222" : "#ffffff") + "\"");
    }
    appendText(out, x, y - 4, "0", "font-size=\"10\" text-anchor=\"middle\"");
    appendText(out, x + units + 4, y + 6, lengthText(length), "font-size=\"10\"");
    out.append("</g>\n");
}

void appendNorthArrow(std::string& out, const Frame& f) {
    // Outside the frame, so that it never hides a line.
    const double x = mapLeft + f.width + keyGap / 2;
    const double y = mapTop;
    out.append("<g id=\"north-arrow\">\n");
    appendPolygon(out, {{x, y}, {x + 8, y + 26}, {x, y + 20}, {x - 8, y + 26}}, "fill=\"#222222\"");
    appendText(out, x, y + 40, "N", "font-size=\"13\" font-weight=\"bold\" text-anchor=\"middle\"");
    appendText(out, x, y + 52, "grid north", "font-size=\"9\" text-anchor=\"middle\"");
    out.append("</g>\n");
}

// The ticks of one axis that lie on the frame, with their labels thinned so that none touch:
// the outermost two first, then the ones that spread the rest evenly.
template <typename Place, typename Box>
std::vector<std::pair<double, const AxisTick*>> ticksOnFrame(const AxisScale& scale, double low, double high,
                                                             const Place& place, const Box& boxOf, std::vector<bool>& labelled) {
    std::vector<std::pair<double, const AxisTick*>> ticks;
    for (const AxisTick& t : scale.ticks) {
        const double at = place(t.value);
        if (at >= low && at <= high) ticks.emplace_back(at, &t);
    }
    labelled.assign(ticks.size(), false);
    LabelSpace space(6.0);
    for (const std::size_t i : spreadOrder(ticks.size())) labelled[i] = space.place(boxOf(ticks[i].first, ticks[i].second->label));
    return ticks;
}

// Easting and northing ticks on the frame, in the CRS's own numbers.
void appendGrid(std::string& out, const Frame& f) {
    const double eastEnd = f.west + f.width / f.unitsPerMetre;
    const double southEnd = f.north - f.height / f.unitsPerMetre;
    // About one tick per two label widths across and one per 60 units down; labels that would
    // still touch are left out.
    const double widest = textWidth(shortestText(std::round(std::fmax(std::fabs(f.west), std::fabs(eastEnd)))), tickLabelSize) + 8;
    const AxisScale east = niceScale(f.west, eastEnd, std::max(1, static_cast<int>(f.width / (2 * widest))));
    const AxisScale north = niceScale(southEnd, f.north, std::max(1, static_cast<int>(f.height / 60)));
    const std::string grid = "stroke=\"#ececec\" stroke-width=\"1\"";
    const std::string tickText = "font-size=\"10\" class=\"tick-label\" text-anchor=";
    const double eastBaseline = mapTop + f.height + 16;
    std::vector<bool> labelled;
    const auto eastings = ticksOnFrame(
        east, mapLeft, mapLeft + f.width, [&](double v) { return f.px(v); },
        [&](double x, const std::string& label) { return textBox(x, eastBaseline, label, tickLabelSize, TextAnchor::middle); },
        labelled);
    for (std::size_t i = 0; i < eastings.size(); ++i) {
        const auto [x, tick] = eastings[i];
        appendLine(out, x, mapTop, x, mapTop + f.height, grid);
        if (labelled[i]) appendText(out, x, eastBaseline, tick->label, tickText + "\"middle\"");
    }
    const auto northings = ticksOnFrame(
        north, mapTop, mapTop + f.height, [&](double v) { return f.py(v); },
        [&](double y, const std::string& label) { return textBox(mapLeft - 6, y + 4, label, tickLabelSize, TextAnchor::end); },
        labelled);
    for (std::size_t i = 0; i < northings.size(); ++i) {
        const auto [y, tick] = northings[i];
        appendLine(out, mapLeft, y, mapLeft + f.width, y, grid);
        if (labelled[i]) appendText(out, mapLeft - 6, y + 4, tick->label, tickText + "\"end\"");
    }
}

// A line's label, placed beyond one of its ends in the line's own direction.
struct LineLabel {
    double x = 0.0, y = 0.0;
    TextAnchor anchor = TextAnchor::start;
    LabelBox box;
};

// The label beyond the end at (x, y) of a line that runs from there outwards along (dx, dy)
// (picture units, y down).
LineLabel labelBeyond(const std::string& name, double x, double y, double dx, double dy) {
    const double length = std::hypot(dx, dy);
    const double ux = length > 0 ? dx / length : 1.0;
    const double uy = length > 0 ? dy / length : 0.0;
    LineLabel label;
    if (std::fabs(ux) >= 0.5) {
        // Beside the end, centred on the line's height there.
        label.anchor = ux > 0 ? TextAnchor::start : TextAnchor::end;
        label.x = x + 4 * ux;
        label.y = y + 4 * uy + 0.35 * lineLabelSize;
    } else {
        // Above or below the end.
        label.anchor = TextAnchor::middle;
        label.x = x + 4 * ux;
        label.y = uy < 0 ? y - 4 : y + 3 + 0.75 * lineLabelSize;
    }
    label.box = textBox(label.x, label.y, name, lineLabelSize, label.anchor);
    return label;
}

// The order to offer the lines' labels in: the lines fall into families of one direction (the
// survey lines, the ties), each ordered across the survey, its outermost two first and then those
// that spread the rest evenly; the families take turns.
std::vector<std::size_t> lineLabelOrder(const SurveyMap& map) {
    constexpr double familyWidth = 15; // degrees of direction
    std::map<int, std::vector<std::pair<double, std::size_t>>> families;
    for (std::size_t i = 0; i < map.lines.size(); ++i) {
        const MapLine& line = map.lines[i];
        const double degrees = std::atan2(line.endY - line.startY, line.endX - line.startX) * 180 / std::numbers::pi;
        const double direction = std::fmod(degrees + 360, 180); // a line flown the other way is one of the family
        const int family = std::isfinite(direction) ? static_cast<int>(std::lround(direction / familyWidth)) % 12 : 0;
        const double across = family * familyWidth * std::numbers::pi / 180;
        const double midX = (line.startX + line.endX) / 2, midY = (line.startY + line.endY) / 2;
        const double offset = -midX * std::sin(across) + midY * std::cos(across);
        families[family].emplace_back(std::isfinite(offset) ? offset : 0.0, i);
    }
    std::vector<std::vector<std::size_t>> turns;
    for (auto& [family, members] : families) {
        std::stable_sort(members.begin(), members.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::size_t> order;
        for (const std::size_t k : spreadOrder(members.size())) order.push_back(members[k].second);
        turns.push_back(std::move(order));
    }
    std::vector<std::size_t> order;
    order.reserve(map.lines.size());
    for (std::size_t round = 0; order.size() < map.lines.size(); ++round) {
        for (const std::vector<std::size_t>& family : turns) {
            if (round < family.size()) order.push_back(family[round]);
        }
    }
    return order;
}

// Labels of the lines that find room inside the frame and clear of what `space` holds and of
// one another; each line's label goes beyond its last reading, or else beyond its first.
std::vector<std::optional<LineLabel>> placeLineLabels(const SurveyMap& map, const Frame& f, LabelSpace& space) {
    std::vector<std::optional<LineLabel>> labels(map.lines.size());
    for (const std::size_t i : lineLabelOrder(map)) {
        const MapLine& line = map.lines[i];
        const double x0 = f.px(line.startX), y0 = f.py(line.startY);
        const double x1 = f.px(line.endX), y1 = f.py(line.endY);
        for (const LineLabel& candidate : {labelBeyond(line.name, x1, y1, x1 - x0, y1 - y0),
                                           labelBeyond(line.name, x0, y0, x0 - x1, y0 - y1)}) {
            if (candidate.box.inside(f.box()) && space.place(candidate.box)) {
                labels[i] = candidate;
                break;
            }
        }
    }
    return labels;
}

// Lines drawn thinner where they lie close, so that a survey of a thousand lines is not one
// grey patch: their mean spacing is the frame's area over their length.
double trackWidth(const SurveyMap& map, const Frame& f) {
    double length = 0.0;
    for (const MapLine& line : map.lines) {
        const double l = std::hypot(f.px(line.endX) - f.px(line.startX), f.py(line.endY) - f.py(line.startY));
        if (std::isfinite(l)) length += l;
    }
    if (!(length > 0.0)) return widestTrack;
    return std::clamp(0.35 * f.width * f.height / length, narrowestTrack, widestTrack);
}

std::string_view anchorName(TextAnchor anchor) {
    return anchor == TextAnchor::start ? "start" : anchor == TextAnchor::middle ? "middle" : "end";
}

// Area grows with the count, from the smallest count of the map to the largest.
double sourceRadius(std::int64_t count, std::int64_t smallest, std::int64_t largest) {
    if (largest <= smallest) return smallestSource + 2;
    const double f = std::sqrt(static_cast<double>(count - smallest) / static_cast<double>(largest - smallest));
    return smallestSource + (largestSource - smallestSource) * std::clamp(f, 0.0, 1.0);
}


// A body's colour: that of its kind in the sections.
std::string kindColour(interpretation::SourceKind kind) { return std::string(section::sourceStyle(kind).colour); }

// A body's symbol by kind, its tick along the strike under it: a sheet a diamond, a contact a
// square, a dyke a triangle.
void appendBodyMark(std::string& out, interpretation::SourceKind kind, double x, double y, double strike) {
    const double radians = strike * std::numbers::pi / 180;
    const double dx = std::sin(radians) * strikeTick, dy = -std::cos(radians) * strikeTick;
    appendLine(out, x - dx, y - dy, x + dx, y + dy, "class=\"strike\" stroke=\"" + kindColour(kind) + "\" stroke-width=\"1.8\"");
    const double r = bodyMark;
    switch (kind) {
    case interpretation::SourceKind::sheet: appendPolygon(out, {{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}}, {}); break;
    case interpretation::SourceKind::contact:
        appendPolygon(out, {{x - 0.8 * r, y - 0.8 * r}, {x + 0.8 * r, y - 0.8 * r}, {x + 0.8 * r, y + 0.8 * r}, {x - 0.8 * r, y + 0.8 * r}}, {});
        break;
    case interpretation::SourceKind::dyke: appendPolygon(out, {{x, y - 1.15 * r}, {x + r, y + 0.6 * r}, {x - r, y + 0.6 * r}}, {}); break;
    }
}

// The style of the group of one kind's bodies.
std::string bodyGroup(interpretation::SourceKind kind) {
    return "<g class=\"bodies\" data-kind=\"" + std::string(interpretation::sourceKindName(kind)) + "\" fill=\"" +
           kindColour(kind) + "\" stroke=\"#1a1a1a\" stroke-width=\"0.8\">\n";
}

void appendBodies(std::string& out, const SurveyMap& map, const Frame& f) {
    if (map.bodies.empty()) return;
    out.append("<g id=\"map-bodies\" clip-path=\"url(#map-clip)\">\n");
    for (const interpretation::SourceKind kind : bodyKinds) {
        bool any = false;
        for (const MapBody& body : map.bodies) {
            if (body.kind != kind) continue;
            if (!any) out.append(bodyGroup(kind));
            any = true;
            out.append("<g class=\"body\"><title>");
            appendEscaped(out, body.description);
            out.append("</title>");
            appendBodyMark(out, kind, f.px(body.x), f.py(body.y), body.strike);
            out.pop_back();
            out.append("</g>\n");
        }
        if (any) out.append("</g>\n");
    }
    out.append("</g>\n");
}

std::string depthLabel(double depth) { return significantText(depth, 3) + " m"; }

// Where a feature's label goes: beside one of its vertices or the middles of its pieces, the
// middle of the feature first, to the right or else to the left, inside the frame and clear of
// the labels already placed.
std::optional<std::pair<double, double>> placeFeatureLabel(const std::vector<std::pair<double, double>>& points,
                                                           const std::string& text, const Frame& f, LabelSpace& space,
                                                           TextAnchor& anchor) {
    std::vector<std::pair<double, double>> spots;
    for (std::size_t i = 0; i < points.size(); ++i) {
        spots.push_back(points[i]);
        if (i + 1 < points.size()) {
            spots.emplace_back((points[i].first + points[i + 1].first) / 2, (points[i].second + points[i + 1].second) / 2);
        }
    }
    // From the middle outwards.
    std::vector<std::size_t> order(spots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const double middle = (static_cast<double>(spots.size()) - 1) / 2;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::fabs(static_cast<double>(a) - middle) < std::fabs(static_cast<double>(b) - middle);
    });
    for (const std::size_t i : order) {
        const auto [x, y] = spots[i];
        for (const TextAnchor side : {TextAnchor::start, TextAnchor::end}) {
            const double at = side == TextAnchor::start ? x + bodyMark + 4 : x - bodyMark - 4;
            const LabelBox box = textBox(at, y + 0.35 * featureLabelSize, text, featureLabelSize, side, true);
            if (box.inside(f.box()) && space.place(box)) {
                anchor = side;
                return std::pair{at, y + 0.35 * featureLabelSize};
            }
        }
    }
    return std::nullopt;
}

// The features as lines through their sources, the longest first offered room for their labels.
void appendFeatures(std::string& out, const SurveyMap& map, const Frame& f, LabelSpace& space) {
    if (map.features.empty()) return;
    std::vector<std::size_t> order(map.features.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return map.features[a].path.size() > map.features[b].path.size(); });
    std::vector<std::optional<std::pair<double, double>>> labels(map.features.size());
    std::vector<TextAnchor> anchors(map.features.size(), TextAnchor::start);
    std::vector<std::vector<std::pair<double, double>>> drawn(map.features.size());
    for (const std::size_t i : order) {
        for (const auto& [x, y] : map.features[i].path) drawn[i].emplace_back(f.px(x), f.py(y));
        labels[i] = placeFeatureLabel(drawn[i], depthLabel(map.features[i].depth), f, space, anchors[i]);
    }
    out.append("<g id=\"map-features\" clip-path=\"url(#map-clip)\">\n");
    for (std::size_t i = 0; i < map.features.size(); ++i) {
        const MapFeature& feature = map.features[i];
        out.append("<g class=\"feature\" data-kind=\"").append(interpretation::sourceKindName(feature.kind)).append("\"><title>");
        appendEscaped(out, feature.description);
        out.append("</title><polyline fill=\"none\" stroke=\"").append(kindColour(feature.kind));
        out.append("\" stroke-width=\"2.2\" stroke-opacity=\"0.85\" stroke-linejoin=\"round\" points=\"");
        for (std::size_t k = 0; k < drawn[i].size(); ++k) {
            if (k > 0) out += ' ';
            appendCoordinate(out, drawn[i][k].first);
            out += ',';
            appendCoordinate(out, drawn[i][k].second);
        }
        out.append("\"/>");
        if (labels[i]) {
            // A white halo keeps the label legible over the lines.
            appendText(out, labels[i]->first, labels[i]->second, depthLabel(feature.depth),
                       "class=\"feature-label\" font-size=\"10\" font-weight=\"bold\" fill=\"" + kindColour(feature.kind) +
                           "\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\" text-anchor=\"" +
                           std::string(anchorName(anchors[i])) + "\"");
            out.pop_back();
        }
        out.append("</g>\n");
    }
    out.append("</g>\n");
}

// The key's rows of the bodies (one per kind drawn) and of the features, from `y` down; returns
// the y below them.
double appendBodyKey(std::string& out, const SurveyMap& map, double left, double y) {
    bool anyBody = false;
    for (const interpretation::SourceKind kind : bodyKinds) {
        bool drawn = false;
        for (const MapBody& body : map.bodies) drawn = drawn || body.kind == kind;
        if (!drawn) continue;
        if (!anyBody) {
            y += 14; // clear of the size key's labels
            appendText(out, left, y, "sources by kind, tick along strike", "font-size=\"11\"");
            y += 18;
            anyBody = true;
        }
        out.append(bodyGroup(kind));
        appendBodyMark(out, kind, left + 11, y - 4, 90);
        out.append("</g>\n");
        appendText(out, left + 28, y, interpretation::sourceKindName(kind), "font-size=\"11\" class=\"body-key\"");
        y += 18;
    }
    if (!map.features.empty()) {
        if (!anyBody) y += 14;
        appendLine(out, left, y - 4, left + 22, y - 4, "stroke=\"#555555\" stroke-width=\"2.2\"");
        appendText(out, left + 28, y, "feature: median depth", "font-size=\"11\" id=\"feature-key\"");
        y += 18;
    }
    return anyBody || !map.features.empty() ? y + 6 : y;
}

} // namespace

std::string renderSurveyMap(const SurveyMap& map, bool standalone, double width) {
    const Frame f = frameFor(map, width - mapLeft - keyGap - keyWidth);
    std::vector<double> depths;
    std::int64_t largest = 1;
    std::int64_t smallest = map.sources.empty() ? 1 : map.sources.front().count;
    for (const MapSource& s : map.sources) {
        depths.push_back(s.depth);
        largest = std::max(largest, s.count);
        smallest = std::min(smallest, s.count);
    }
    const ColourScale colours = colourScaleFor(depths);
    const double keyLeft = mapLeft + f.width + keyGap;
    // The key first: the picture is as tall as the map or the key.
    std::string key;
    key.append("<g id=\"map-key\">\n");
    double y = mapTop + 4;
    appendLine(key, keyLeft, y, keyLeft + 22, y, "stroke=\"#555555\" stroke-width=\"1.1\"");
    appendText(key, keyLeft + 28, y + 4, "survey line", "font-size=\"11\"");
    y += 28;
    if (!map.sources.empty()) {
        appendColourKey(key, colours, keyLeft, y, 150, "colour: depth below the sensor (m)", "depth-key");
        y += 56;
        appendText(key, keyLeft, y,
                   map.sourcesAreClusters ? "size: solutions in the cluster"
                   : map.thinned          ? "each: one of the solutions there"
                                          : "each: one solution",
                   "font-size=\"11\"");
        y += 22;
        if (map.sourcesAreClusters) {
            double x = keyLeft + largestSource;
            std::vector<std::int64_t> counts = {smallest, (smallest + largest) / 2, largest};
            counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
            for (std::size_t i = 0; i < counts.size(); ++i) {
                const std::string label = std::to_string(counts[i]);
                appendCircle(key, x, y, sourceRadius(counts[i], smallest, largest), "fill=\"#888888\" fill-opacity=\"0.6\" stroke=\"#1a1a1a\" stroke-width=\"0.6\"");
                appendText(key, x, y + largestSource + 12, label, "font-size=\"10\" text-anchor=\"middle\" class=\"key-label\"");
                // The next sample far enough on that large counts' labels do not touch.
                if (i + 1 < counts.size()) {
                    const std::string next = std::to_string(counts[i + 1]);
                    x += std::fmax(40.0, (textWidth(label, 10) + textWidth(next, 10)) / 2 + 8);
                }
            }
            y += 30;
        }
    }
    y = appendBodyKey(key, map, keyLeft, y);
    appendScaleBar(key, f, keyLeft + 4, y + 24);
    key.append("</g>\n");
    const double height = std::fmax(std::fmax(mapTop + f.height + 40, 420), y + 50);
    const double canvasWidth = std::fmax(width, keyLeft + keyWidth);
    LabelSpace labelSpace(2.0);
    const std::vector<std::optional<LineLabel>> lineLabels = placeLineLabels(map, f, labelSpace);

    std::string out;
    out.reserve(8192 + map.lines.size() * 300 + map.sources.size() * 200 + map.bodies.size() * 260);
    appendSvgOpening(out, {.width = canvasWidth, .height = height, .title = map.title, .standalone = standalone, .links = true,
                           .id = "survey-map"});
    out.append("<defs><clipPath id=\"map-clip\">");
    appendRect(out, mapLeft, mapTop, f.width, f.height, {});
    out.pop_back();
    out.append("</clipPath></defs>\n");
    appendRect(out, 0, 0, canvasWidth, height, "fill=\"#ffffff\"");
    appendText(out, mapLeft, 30, map.title, "font-size=\"16\" font-weight=\"bold\" id=\"map-title\"");
    appendGrid(out, f);

    std::string track = "class=\"track\" stroke=\"#555555\"";
    appendAttribute(track, "stroke-width", trackWidth(map, f));
    out.append("<g id=\"lines\" clip-path=\"url(#map-clip)\">\n");
    for (std::size_t i = 0; i < map.lines.size(); ++i) {
        const MapLine& line = map.lines[i];
        const bool linked = !line.sectionLink.empty();
        if (linked) {
            out.append("<a class=\"line-link\"");
            appendAttribute(out, "href", line.sectionLink);
            appendAttribute(out, "xlink:href", line.sectionLink);
            out.append(">");
        }
        out.append("<g class=\"line\"><title>");
        appendEscaped(out, "line " + line.name + (linked ? ": click for its depth section" : ""));
        out.append("</title>\n");
        // A wide invisible stroke under the thin line makes it easy to hit with the pointer.
        appendLine(out, f.px(line.startX), f.py(line.startY), f.px(line.endX), f.py(line.endY),
                   "stroke=\"#ffffff\" stroke-opacity=\"0\" stroke-width=\"9\"");
        appendLine(out, f.px(line.startX), f.py(line.startY), f.px(line.endX), f.py(line.endY),
                   track);
        // Labels with no room are left out: the line's tooltip still names it.
        if (const std::optional<LineLabel>& label = lineLabels[i]) {
            appendText(out, label->x, label->y, line.name,
                       "font-size=\"9\" fill=\"#555555\" class=\"line-label\" text-anchor=\"" +
                           std::string(anchorName(label->anchor)) + "\"");
        }
        out.append("</g>");
        if (linked) out.append("</a>");
        out.append("\n");
    }
    out.append("</g>\n<g id=\"map-sources\" clip-path=\"url(#map-clip)\">\n");
    // Largest first, so that small sources stay visible on top of big ones.
    std::vector<std::size_t> order(map.sources.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return map.sources[a].count > map.sources[b].count; });
    for (const std::size_t i : order) {
        const MapSource& s = map.sources[i];
        out.append("<g class=\"source\"><title>");
        appendEscaped(out, s.description);
        out.append("</title>");
        appendCircle(out, f.px(s.x), f.py(s.y), sourceRadius(s.count, smallest, largest),
                     "fill=\"" + colours.colour(s.depth) +
                         "\" fill-opacity=\"0.75\" stroke=\"#1a1a1a\" stroke-opacity=\"0.6\" stroke-width=\"0.6\"");
        out.pop_back();
        out.append("</g>\n");
    }
    out.append("</g>\n");
    appendFeatures(out, map, f, labelSpace);
    appendBodies(out, map, f);
    appendRect(out, mapLeft, mapTop, f.width, f.height, "id=\"map-frame\" fill=\"none\" stroke=\"#444444\" stroke-width=\"1\"");
    appendNorthArrow(out, f);
    appendText(out, mapLeft, mapTop + f.height + 32, "CRS: " + (map.crs.empty() ? std::string("not given") : map.crs),
               "font-size=\"11\" id=\"crs\"");

    out.append(key);
    out.append("</svg>\n");
    return out;
}

MapCells::MapCells(const SurveyMap& map, std::size_t most, double width) {
    const Frame f = frameFor(map, width - mapLeft - keyGap - keyWidth);
    const double cell = std::sqrt(f.width * f.height / static_cast<double>(std::max<std::size_t>(most, 1)));
    metresPerCell_ = cell / f.unitsPerMetre;
    west_ = f.west;
    north_ = f.north;
    columns_ = static_cast<std::size_t>(std::max(1.0, std::floor(f.width / cell)));
    rows_ = static_cast<std::size_t>(std::max(1.0, std::floor(f.height / cell)));
}

std::optional<std::size_t> MapCells::cellOf(double x, double y) const {
    const double column = std::floor((x - west_) / metresPerCell_);
    const double row = std::floor((north_ - y) / metresPerCell_);
    // The last column and row take what the floor of the frame's size left over.
    if (!(column >= 0.0 && row >= 0.0) || !(column <= static_cast<double>(columns_)) || !(row <= static_cast<double>(rows_))) {
        return std::nullopt;
    }
    const auto c = std::min(static_cast<std::size_t>(column), columns_ - 1);
    const auto r = std::min(static_cast<std::size_t>(row), rows_ - 1);
    return r * columns_ + c;
}

std::vector<MapBody> sampleBodies(const SurveyMap& map, std::vector<MapBody> bodies, std::size_t most) {
    if (bodies.size() <= most) return bodies;
    const MapCells grid(map, most);
    std::map<std::size_t, std::size_t> keptOfCell; // cell: its body in `out`
    std::vector<MapBody> out;
    std::vector<std::size_t> members;
    for (MapBody& body : bodies) {
        const std::optional<std::size_t> cell = grid.cellOf(body.x, body.y);
        if (!cell) continue;
        const auto [at, fresh] = keptOfCell.emplace(*cell, out.size());
        if (!fresh) {
            ++members[at->second];
            continue;
        }
        out.push_back(std::move(body));
        members.push_back(1);
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (members[i] < 2) continue;
        out[i].description.append(" (one of ").append(std::to_string(members[i]));
        out[i].description.append(" sources close together here: the line's section shows each)");
    }
    return out;
}

MapSourceSample::MapSourceSample(const SurveyMap& map, std::size_t most, double width)
    : most_(std::max<std::size_t>(most, 1)), grid_(map, most_, width) {}

void MapSourceSample::keepInCell(Kept kept) {
    const std::optional<std::size_t> cell = grid_.cellOf(kept.source.x, kept.source.y);
    if (!cell) return;
    const auto [at, fresh] = cells_.emplace(*cell, kept);
    if (fresh) return;
    const std::size_t members = at->second.members + kept.members;
    if (kept.source.count > at->second.source.count) at->second = std::move(kept);
    at->second.members = members;
}

void MapSourceSample::add(double x, double y, double depth, std::int64_t count, const std::function<std::string()>& describe) {
    ++added_;
    if (!thinned_ && listed_.size() < most_) {
        listed_.push_back({{x, y, depth, count, describe()}, 1});
        return;
    }
    if (!thinned_) {
        thinned_ = true;
        for (Kept& kept : listed_) keepInCell(std::move(kept));
        listed_.clear();
        listed_.shrink_to_fit();
    }
    const std::optional<std::size_t> cell = grid_.cellOf(x, y);
    if (!cell) return;
    const auto found = cells_.find(*cell);
    if (found != cells_.end() && count <= found->second.source.count) {
        ++found->second.members;
        return;
    }
    keepInCell({{x, y, depth, count, describe()}, 1});
}

std::vector<MapSource> MapSourceSample::sources(std::string_view what) const {
    std::vector<MapSource> out;
    if (!thinned_) {
        for (const Kept& kept : listed_) out.push_back(kept.source);
        return out;
    }
    out.reserve(cells_.size());
    for (const auto& [cell, kept] : cells_) {
        out.push_back(kept.source);
        if (kept.members > 1) {
            out.back().description.append(" (one of ").append(std::to_string(kept.members)).append(" ").append(what);
            out.back().description.append(" close together here: the line's section shows each)");
        }
    }
    return out;
}

} // namespace pictures
