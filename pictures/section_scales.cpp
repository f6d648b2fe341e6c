/*
 * Decides which solutions a section draws and derives the size and colour scales of their marks.
 * One visibility test feeds the susceptibility values behind both scales, so callers should pass
 * the same axis scales throughout for the keys to match the marks.
 */
#include "pictures/section_parts.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pictures::section {

namespace {

// Takes the nearest rank without interpolating: with 11 values, 0.9 picks index 9. The input must
// be in ascending order and not empty, since size() - 1 would wrap around.
double percentile(const std::vector<double>& sorted, double p) {
    const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(sorted.size() - 1)));
    return sorted[at];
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

} // namespace

// The order of tests matters: a dropped solution without a position counts as dropped, and both
// optionals are checked before they are read.
Shown shownInSection(const SectionData& data, const AxisScale& x, const AxisScale& depth, const SectionSolution& s) {
    if (!s.droppedBy.empty() && !data.options.showDropped) return Shown::dropped;
    if (!s.x0 || !s.depth) return Shown::unknown;
    if (!x.contains(*s.x0) || !depth.contains(*s.depth)) return Shown::outside;
    return Shown::drawn;
}

// The scale stays at its defaults when colour already carries susc, or when no usable value is
// drawn.
SizeScale sizeScaleFor(const SectionData& data, const AxisScale& x, const AxisScale& depth) {
    SizeScale scale;
    if (data.options.colourBy == ColourBy::susc) return scale;
    std::vector<double> values = drawnSuscSizes(data, x, depth);
    if (values.empty()) return scale;
    std::sort(values.begin(), values.end());
    scale.used = true;
    scale.low = percentile(values, 0.1);
    scale.high = percentile(values, 0.9);
    // The values are non-zero magnitudes, so the divisor is positive. From 0.001 to 0.02 the ratio
    // is 20, hence logarithmic.
    scale.logarithmic = scale.high / scale.low > 10.0;
    return scale;
}

// Window lengths come from every solution, even those not drawn; susc values come only from drawn
// ones.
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
    // Grey marks the same values that drawnSuscSizes leaves out of the scale.
    if (!s.susc || *s.susc == 0.0 || !std::isfinite(*s.susc)) return "#9a9a9a";
    return colours.colour(std::fabs(*s.susc));
}

} // namespace pictures::section
