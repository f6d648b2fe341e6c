/*
 * Draws the plan map of a survey as SVG text. A frame is fitted around the survey lines first,
 * with one scale for both axes, and the later steps place their shapes by that frame or its size.
 * Shapes are appended to a single string in paint order, so the grid lies under the lines, the
 * lines under the sources, and the border, scale bar and north arrow come after them. Source radii
 * follow the range of counts on this map alone, so equal circles on two maps need not mean equal
 * counts.
 */
#include "depthsection/survey_map.hpp"

#include <algorithm>
#include <cmath>

#include "depthsection/axis_scale.hpp"
#include "depthsection/colour_scale.hpp"
#include "depthsection/svg_text.hpp"

namespace depthsection {

namespace {

// The left margin holds the northing labels, which end 6 units short of the frame.
constexpr double mapLeft = 90;
constexpr double mapTop = 50;
constexpr double mapWidth = 700;   // at most; one of width and height is used whole
constexpr double mapHeight = 640;
constexpr double keyGap = 64;    // between the map and its key; the north arrow stands in it
constexpr double keyWidth = 210;
constexpr double smallestSource = 3;
constexpr double largestSource = 11;

// Starts inside out, west above east, so that the first point added sets each side without a
// special case.
struct Bounds {
    double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
    void add(double x, double y) {
        // A point with one bad coordinate is skipped whole, so a NaN or infinity never stretches
        // the extent.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        west = std::fmin(west, x);
        east = std::fmax(east, x);
        south = std::fmin(south, y);
        north = std::fmax(north, y);
    }
    // True only while no finite point has been added; a single point gives west equal to east and
    // counts as not empty.
    bool empty() const { return !(west <= east); }
};

// Map coordinates to picture units at one scale for both axes, north up.
struct Frame {
    double west = 0.0, north = 0.0, unitsPerMetre = 1.0;
    double width = mapWidth, height = mapHeight;
    double px(double x) const { return mapLeft + (x - west) * unitsPerMetre; }
    // SVG's y grows downward, so the northing is taken from the north edge: with north 1000 and
    // 0.5 units per metre, y 900 lands at 50 + 100 * 0.5 = 100.
    double py(double y) const { return mapTop + (north - y) * unitsPerMetre; }
};

Frame frameFor(const SurveyMap& map) {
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
    // With no finite point at all a square of one metre stands in, so that an empty survey still
    // gets a frame.
    if (b.empty()) b = {0, 1, 0, 1};
    double spanX = b.east - b.west;
    double spanY = b.north - b.south;
    // At least 1 m on each side: lines or sources all on one spot have zero span, and the division
    // for the scale below needs a positive one.
    const double pad = std::fmax(std::fmax(spanX, spanY) * 0.06, 1.0);
    b.west -= pad;
    b.east += pad;
    b.south -= pad;
    b.north += pad;
    // The spans are measured again because the scale must fit the padded extent, not the bare one.
    spanX = b.east - b.west;
    spanY = b.north - b.south;
    Frame f;
    // The smaller ratio fits both ways. Lines spanning 1000 m by 500 m get a pad of 60 m and spans
    // of 1120 and 620 m; 700 / 1120 = 0.625 beats 640 / 620, so the frame is 700 units wide and
    // 387.5 high.
    f.unitsPerMetre = std::fmin(mapWidth / spanX, mapHeight / spanY);
    f.width = spanX * f.unitsPerMetre;
    f.height = spanY * f.unitsPerMetre;
    f.west = b.west;
    f.north = b.north;
    return f;
}

// A round length (1, 2 or 5 times a power of ten metres) at least a fifth of the map's width and
// at least 60 units long, so that it reads on a narrow map too.
double scaleBarLength(const Frame& f) {
    // The wanted length in metres. A frame 700 units wide at 0.625 units per metre gives 140 /
    // 0.625 = 224 m; the power is then 100, the steps 100 and 200 are too short, and the bar
    // becomes 500 m.
    const double target = std::fmax(f.width / 5, 60.0) / f.unitsPerMetre;
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= target) return m * power;
    }
    // Reached when the target lies between 5 and 10 times the power, as 700 m does, which gives
    // 1000 m.
    return 10 * power;
}

std::string lengthText(double metres) {
    return metres >= 1000 ? shortestText(metres / 1000) + " km" : shortestText(metres) + " m";
}

void appendScaleBar(std::string& out, const Frame& f) {
    const double length = scaleBarLength(f);
    const double units = length * f.unitsPerMetre;
    const double x = mapLeft + 12;
    const double y = mapTop + f.height - 18;
    out.append("<g id=\"scale-bar\">\n");
    // A translucent white plate keeps the bar readable over lines and sources; the extra 48 units
    // make room for the length label at its right.
    appendRect(out, x - 6, y - 16, units + 12 + 48, 30, "fill=\"#ffffff\" fill-opacity=\"0.8\"");
    for (int i = 0; i < 4; ++i) {
        // Four equal blocks, dark and white in turn, so each marks a quarter of the labelled
        // length: 125 m on a 500 m bar.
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

// Easting and northing ticks on the frame, in the CRS's own numbers.
void appendGrid(std::string& out, const Frame& f) {
    // About one label per 130 units across and 90 down, so that long eastings never touch.
    const AxisScale east = niceScale(f.west, f.west + f.width / f.unitsPerMetre, std::max(1, static_cast<int>(f.width / 130)));
    // The frame stores only its north edge, so the south edge is worked out from the height in
    // metres. A frame 387.5 units high asks for 387.5 / 90, cut to 4 labels; the floor of 1 serves
    // very flat frames.
    const AxisScale north = niceScale(f.north - f.height / f.unitsPerMetre, f.north, std::max(1, static_cast<int>(f.height / 90)));
    const std::string grid = "stroke=\"#ececec\" stroke-width=\"1\"";
    for (const AxisTick& t : east.ticks) {
        const double x = f.px(t.value);
        // The grid is not clipped, so a tick beyond the frame has to be skipped here, line and
        // label together.
        if (x < mapLeft || x > mapLeft + f.width) continue;
        appendLine(out, x, mapTop, x, mapTop + f.height, grid);
        appendText(out, x, mapTop + f.height + 16, t.label, "font-size=\"10\" text-anchor=\"middle\"");
    }
    for (const AxisTick& t : north.ticks) {
        const double y = f.py(t.value);
        if (y < mapTop || y > mapTop + f.height) continue;
        appendLine(out, mapLeft, y, mapLeft + f.width, y, grid);
        appendText(out, mapLeft - 6, y + 4, t.label, "font-size=\"10\" text-anchor=\"end\"");
    }
}

// Area grows with the count, from the smallest count of the map to the largest.
double sourceRadius(std::int64_t count, std::int64_t smallest, std::int64_t largest) {
    // With equal counts the division below would be by zero, so each source gets the same radius,
    // 5.
    if (largest <= smallest) return smallestSource + 2;
    // The root makes the radius grow more slowly than the count: with counts from 1 to 17, a count
    // of 5 gives sqrt(4 / 16) = 0.5 and a radius of 3 + 8 * 0.5 = 7.
    const double f = std::sqrt(static_cast<double>(count - smallest) / static_cast<double>(largest - smallest));
    return smallestSource + (largestSource - smallestSource) * std::clamp(f, 0.0, 1.0);
}

} // namespace

std::string renderSurveyMap(const SurveyMap& map, bool standalone) {
    const Frame f = frameFor(map);
    std::vector<double> depths;
    std::int64_t largest = 1;
    std::int64_t smallest = map.sources.empty() ? 1 : map.sources.front().count;
    for (const MapSource& s : map.sources) {
        depths.push_back(s.depth);
        largest = std::max(largest, s.count);
        smallest = std::min(smallest, s.count);
    }
    const ColourScale colours = colourScaleFor(depths);
    // The 40 units under the frame hold the easting labels and the CRS line; the floor of 420
    // leaves room for the key beside a flat map.
    const double height = std::fmax(mapTop + f.height + 40, 420);
    const double keyLeft = mapLeft + f.width + keyGap;
    const double canvasWidth = keyLeft + keyWidth;

    std::string out;
    out.reserve(8192 + map.lines.size() * 300 + map.sources.size() * 200);
    // An XML declaration may stand only at the very start of a document, so it is left out when
    // the map goes inside a page.
    if (standalone) out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out.append("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    appendAttribute(out, "width", canvasWidth);
    appendAttribute(out, "height", height);
    out.append(" viewBox=\"0 0 ");
    appendCoordinate(out, canvasWidth);
    out += ' ';
    appendCoordinate(out, height);
    out.append("\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\" fill=\"#222222\" id=\"survey-map\">\n");
    out.append("<title>");
    appendEscaped(out, map.title);
    out.append("</title>\n<defs><clipPath id=\"map-clip\">");
    appendRect(out, mapLeft, mapTop, f.width, f.height, {});
    // Drops the last character that appendRect wrote, so this relies on that character being no
    // part of the element itself.
    out.pop_back();
    out.append("</clipPath></defs>\n");
    appendRect(out, 0, 0, canvasWidth, height, "fill=\"#ffffff\"");
    appendText(out, mapLeft, 30, map.title, "font-size=\"16\" font-weight=\"bold\" id=\"map-title\"");
    appendGrid(out, f);

    out.append("<g id=\"lines\" clip-path=\"url(#map-clip)\">\n");
    for (const MapLine& line : map.lines) {
        const bool linked = !line.sectionLink.empty();
        if (linked) {
            out.append("<a class=\"line-link\"");
            // The address is written under both names: plain href is the SVG 2 form, xlink:href
            // the one SVG 1.1 viewers know.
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
                   "class=\"track\" stroke=\"#555555\" stroke-width=\"1.1\"");
        appendText(out, f.px(line.endX) + 3, f.py(line.endY) - 3, line.name, "font-size=\"9\" fill=\"#555555\"");
        out.append("</g>");
        if (linked) out.append("</a>");
        out.append("\n");
    }
    out.append("</g>\n<g id=\"sources\" clip-path=\"url(#map-clip)\">\n");
    // Largest first, so that small sources stay visible on top of big ones.
    std::vector<std::size_t> order(map.sources.size());
    // Indices are sorted because the map is const; the stable sort keeps sources of equal count in
    // their given order.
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
    // Drawn after the clipped groups, so that no line or source covers the border.
    appendRect(out, mapLeft, mapTop, f.width, f.height, "id=\"map-frame\" fill=\"none\" stroke=\"#444444\" stroke-width=\"1\"");
    appendScaleBar(out, f);
    appendNorthArrow(out, f);
    appendText(out, mapLeft, mapTop + f.height + 32, "CRS: " + (map.crs.empty() ? std::string("not given") : map.crs),
               "font-size=\"11\" id=\"crs\"");

    out.append("<g id=\"map-key\">\n");
    double y = mapTop + 4;
    appendLine(out, keyLeft, y, keyLeft + 22, y, "stroke=\"#555555\" stroke-width=\"1.1\"");
    appendText(out, keyLeft + 28, y + 4, "survey line", "font-size=\"11\"");
    y += 28;
    if (!map.sources.empty()) {
        appendColourKey(out, colours, keyLeft, y, 150, "colour: depth below the sensor (m)", "depth-key");
        y += 56;
        appendText(out, keyLeft, y, map.sourcesAreClusters ? "size: solutions in the cluster" : "each: one solution",
                   "font-size=\"11\"");
        y += 22;
        if (map.sourcesAreClusters) {
            double x = keyLeft + largestSource;
            // The list is in ascending order, so equal counts are neighbours and unique finds
            // them: counts 1 and 2 give 1, 1, 2 and leave two circles.
            std::vector<std::int64_t> counts = {smallest, (smallest + largest) / 2, largest};
            counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
            for (const std::int64_t count : counts) {
                appendCircle(out, x, y, sourceRadius(count, smallest, largest), "fill=\"#888888\" fill-opacity=\"0.6\" stroke=\"#1a1a1a\" stroke-width=\"0.6\"");
                appendText(out, x, y + largestSource + 12, std::to_string(count), "font-size=\"10\" text-anchor=\"middle\"");
                x += 40;
            }
        }
    }
    out.append("</g>\n</svg>\n");
    return out;
}

} // namespace depthsection
