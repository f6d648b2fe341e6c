/*
 * Turns one SectionData into a complete SVG document held in a string. renderSection first derives
 * the scales and the section's geometry, since the canvas height in the opening tag depends on
 * them, then appends heading, panels, axis titles, key and a closing note from top to bottom. The
 * scales are computed once and passed on, so the profile and the section share one position axis.
 */
#include "pictures/section_picture.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "pictures/section_parts.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {

using namespace section;

namespace {

// Gives the compass name of one end of the line: the azimuth itself where positions increase, its
// opposite at the other end. An azimuth of 90 gives "E" and, from 270, "W". Without a finite
// azimuth both ends are empty, so the caller need test just one.
std::string endLabel(const SectionData& data, bool increasing) {
    if (!data.azimuth || !std::isfinite(*data.azimuth)) return {};
    return compassPoint(*data.azimuth + (increasing ? 0.0 : 180.0));
}

} // namespace

std::string compassPoint(double bearing) {
    static constexpr std::array<std::string_view, 8> names = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    double b = std::fmod(bearing, 360.0);
    if (b < 0) b += 360.0;
    // Each name covers 45 degrees centred on its direction. 350 / 45 rounds to 8, which the
    // remainder brings back to 0, "N". The bearing has to be finite, as endLabel ensures.
    const auto index = static_cast<std::size_t>(std::lround(b / 45.0)) % names.size();
    return std::string(names[index]);
}

std::string renderSection(const SectionData& data) {
    const AxisScale x = positionScale(data);
    const AxisScale field = fieldScale(data);
    // The geometry settles the depth axis, which the colour and size scales below take as input.
    const SectionGeometry geometry = sectionGeometry(data, x);
    const ColourScale colours = colourScaleOf(data, x, geometry.depth);
    const SizeScale sizes = sizeScaleFor(data, x, geometry.depth);
    const double keyTop = geometry.box.bottom() + 54;
    const double canvasHeight = keyTop + keyHeightOf(data) + 18;

    std::string out;
    out.reserve(16384 + data.positions.size() * 48 + data.solutions.size() * 560);
    appendSvgOpening(out, {.width = canvasWidth, .height = canvasHeight, .title = data.title, .standalone = true, .links = false, .id = {}});
    out.append("<defs>\n");
    appendClipPath(out, "profile-clip", profileBox);
    appendClipPath(out, "section-clip", geometry.box);
    out.append("</defs>\n");
    // SVG paints in document order, so the white ground has to come before everything visible.
    appendRect(out, 0, 0, canvasWidth, canvasHeight, "fill=\"#ffffff\"");
    appendText(out, panelLeft, 26, data.title, "font-size=\"16\" font-weight=\"bold\" id=\"heading\"");
    appendText(out, panelLeft, 45, data.subtitle, "font-size=\"12\" id=\"parameters\"");
    appendText(out, panelLeft, 61, data.sources, "font-size=\"10\" fill=\"#666666\" id=\"source-files\"");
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
    // The tally is used twice below: for the key's entry on undecided dips and for the note of
    // what was left out.
    const SectionTally omitted = appendSection(out, data, x, geometry, colours, sizes);
    const double below = geometry.box.bottom() + 36;
    std::string positionTitle = withUnit("position along the line", data.positionUnit);
    if (!low.empty()) positionTitle += ", " + low + " to " + high;
    appendText(out, panelLeft + panelWidth / 2, below, positionTitle, "text-anchor=\"middle\" font-size=\"12\"");
    appendText(out, profileBox.right(), below, exaggerationText(geometry.verticalExaggeration),
               "text-anchor=\"end\" font-size=\"12\" font-weight=\"bold\" id=\"exaggeration\"");
    appendKey(out, data, colours, sizes, keyTop, omitted.undecidedDips);

    if (omitted.outside > 0 || omitted.unknown > 0 || omitted.dropped > 0) {
        std::string note = "Not drawn:";
        if (omitted.outside > 0) note.append(" ").append(plural(omitted.outside, "solution", "solutions")).append(" outside the section");
        if (omitted.outside > 0 && omitted.unknown > 0) note += ";";
        if (omitted.unknown > 0) {
            note.append(" ").append(plural(omitted.unknown, "solution", "solutions")).append(" with asterisks for position or depth");
        }
        // The separator is written only if an earlier part exists: 3 outside and 2 dropped give
        // "Not drawn: 3 solutions outside the section; 2 solutions dropped by the filter."
        if ((omitted.outside > 0 || omitted.unknown > 0) && omitted.dropped > 0) note += ";";
        if (omitted.dropped > 0) note.append(" ").append(plural(omitted.dropped, "solution", "solutions")).append(" dropped by the filter");
        appendText(out, panelLeft, canvasHeight - 8, note.append("."), "font-size=\"11\" id=\"omitted\"");
    }
    out.append("</svg>\n");
    return out;
}

} // namespace pictures
