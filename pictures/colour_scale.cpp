/*
 * Turns numbers into colours and draws the key that explains them. colourScaleFor takes the ends
 * and the spacing from the data, fraction places a value between those ends, and rampColour turns
 * that place into a hex colour. appendColourKey puts its ticks through the same fraction, so they
 * line up with the colours the picture uses. A scale whose high does not exceed its low counts as
 * one colour: fraction gives 0.5, keyValues one value and the key a single swatch.
 */
#include "pictures/colour_scale.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "pictures/axis_scale.hpp"
#include "pictures/label_layout.hpp"
#include "pictures/svg_text.hpp"

namespace pictures {

namespace {

// Samples of the viridis ramp (van der Walt and Smith, 2015) from 0 to 0.9: its last tenth is too
// pale to read on white.
constexpr std::array<std::array<int, 3>, 10> ramp = {{{68, 1, 84},
                                                      {72, 36, 117},
                                                      {65, 68, 135},
                                                      {53, 95, 141},
                                                      {42, 120, 142},
                                                      {33, 145, 140},
                                                      {34, 168, 132},
                                                      {68, 191, 112},
                                                      {122, 209, 81},
                                                      {189, 223, 38}}};

constexpr double logarithmicRatio = 3.0;
constexpr int keyStops = 12;
constexpr double keyLabelSize = 10;

} // namespace

// Blends the two neighbouring samples channel by channel. Fraction 0.5 gives place 4.5, halfway
// between samples 4 and 5, hence (37.5, 132.5, 141), rounded to #26858d.
std::string rampColour(double fraction) {
    // Written as a negation so that NaN becomes 0 too; it would otherwise reach the integer cast
    // below, which is undefined for it.
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    const double place = fraction * static_cast<double>(ramp.size() - 1);
    // Stops one short of the last sample so that below + 1 stays inside the ramp: at fraction 1,
    // below is 8 and the weight 1.
    const auto below = std::min(static_cast<std::size_t>(place), ramp.size() - 2);
    const double weight = place - static_cast<double>(below);
    std::array<char, 8> text{};
    int channel[3];
    for (std::size_t c = 0; c < 3; ++c) {
        const double value = ramp[below][c] * (1.0 - weight) + ramp[below + 1][c] * weight;
        channel[c] = static_cast<int>(std::lround(value));
    }
    std::snprintf(text.data(), text.size(), "#%02x%02x%02x", channel[0], channel[1], channel[2]);
    return std::string(text.data(), 7);
}

double ColourScale::fraction(double value) const {
    if (!(high > low)) return 0.5;
    double f = 0.0;
    if (logarithmic) {
        // Needs low > 0, which colourScaleFor checks before it sets logarithmic. From 1 to 100,
        // the value 10 falls at 0.5; zero and negative values go to the low end.
        f = value > 0.0 ? std::log(value / low) / std::log(high / low) : 0.0;
    } else {
        f = (value - low) / (high - low);
    }
    return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : (std::isnan(f) ? 0.0 : f));
}

std::string ColourScale::colour(double value) const { return rampColour(fraction(value)); }

std::vector<double> ColourScale::keyValues() const {
    std::vector<double> values;
    if (!(high > low)) {
        values.push_back(low);
        return values;
    }
    if (logarithmic) {
        // The exponents reach outwards past both ends and the test on v trims them: for 3 to 40
        // they run from 0 to 2, and 5, 10 and 20 remain.
        const int first = static_cast<int>(std::floor(std::log10(low)));
        const int last = static_cast<int>(std::ceil(std::log10(high)));
        // Over more than three decades, powers of ten alone, and no more than six of them.
        const bool sparse = last - first > 3;
        const int step = sparse ? (last - first + 5) / 6 : 1;
        for (int e = first; e <= last; e += step) {
            for (const double m : {1.0, 2.0, 5.0}) {
                if (sparse && m != 1.0) continue;
                const double v = m * std::pow(10.0, e);
                if (v >= low * (1 - 1e-9) && v <= high * (1 + 1e-9)) values.push_back(v);
            }
        }
    } else {
        for (const AxisTick& tick : niceScale(low, high, 4).ticks) {
            if (contains(tick.value)) values.push_back(tick.value);
        }
    }
    // Too few round values to read the scale by: label its ends too.
    if (values.size() < 3) {
        // An end is added when the nearest round value is over 8 % of the span away: from 2.5 to
        // 9, logarithmic, 5 is found and both ends join it. An empty list gets low first, so
        // back() has an element.
        const double span = high - low;
        if (values.empty() || values.front() - low > 0.08 * span) values.insert(values.begin(), low);
        if (values.back() < high - 0.08 * span) values.push_back(high);
    }
    return values;
}

bool ColourScale::contains(double value) const {
    const double slack = (high - low) * 1e-9;
    return value >= low - slack && value <= high + slack;
}

ColourScale colourScaleFor(const std::vector<double>& values) {
    ColourScale scale;
    // The inverted start fails low <= high when no value is finite, and the default scale from 0
    // to 1 is returned.
    double low = INFINITY;
    double high = -INFINITY;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        low = std::fmin(low, v);
        high = std::fmax(high, v);
    }
    if (!(low <= high)) return scale;
    scale.low = low;
    scale.high = high;
    scale.logarithmic = low > 0.0 && high / low > logarithmicRatio;
    return scale;
}

void appendColourKey(std::string& out, const ColourScale& scale, double x, double y, double width,
                     std::string_view title, std::string_view id) {
    constexpr double barHeight = 10;
    out.append("<g id=\"").append(id).append("\" class=\"colour-key\">\n");
    appendText(out, x, y, title, "font-size=\"11\"");
    const double top = y + 6;
    if (!(scale.high > scale.low)) {
        appendRect(out, x, top, 24, barHeight, "fill=\"" + scale.colour(scale.low) + "\" stroke=\"#444444\" stroke-width=\"0.5\"");
        appendText(out, x + 30, top + 9, significantText(scale.low, 4), "font-size=\"10\"");
        out.append("</g>\n");
        return;
    }
    // The gradient is drawn as thin bands so that any SVG renderer shows it.
    const double band = width / keyStops;
    for (int i = 0; i < keyStops; ++i) {
        // Each band takes the colour at its middle, from 0.5 / 12 to 11.5 / 12, and overlaps the
        // next by 0.3 so that no seam shows.
        const double f = (i + 0.5) / keyStops;
        appendRect(out, x + i * band, top, band + 0.3, barHeight, "fill=\"" + rampColour(f) + "\"");
    }
    appendRect(out, x, top, width, barHeight, "fill=\"none\" stroke=\"#444444\" stroke-width=\"0.5\"");
    // Every value gets a tick; labels that would touch are left out, the ends always kept, and
    // of the rest the roundest first (1, then 5, then 2 times a power of ten).
    const std::vector<double> values = scale.keyValues();
    const double labelBaseline = top + barHeight + 13;
    // Lower ranks are offered first. 0.05 has exponent -2 and leading digit 5, so rank 2; a zero
    // between the ends yields NaN, matches nothing and gets 4.
    const auto rank = [&](std::size_t i) {
        if (i == 0 || i + 1 == values.size()) return 0;
        const double leading = std::fabs(values[i]) / std::pow(10.0, std::floor(std::log10(std::fabs(values[i]))));
        for (const auto& [round, r] : {std::pair{1.0, 1}, std::pair{5.0, 2}, std::pair{2.0, 3}}) {
            if (std::fabs(leading - round) < 1e-9 * round) return r;
        }
        return 4;
    };
    // The stable sort keeps the spread-out order among values of equal rank.
    std::vector<std::size_t> order = spreadOrder(values.size());
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    std::vector<bool> labelled(values.size(), false);
    LabelSpace space(4.0);
    for (const std::size_t i : order) {
        const double at = x + scale.fraction(values[i]) * width;
        // Text, place and size here have to match those drawn below, or the space reserved is not
        // the space taken.
        labelled[i] = space.place(textBox(at, labelBaseline, significantText(values[i], 3), keyLabelSize, TextAnchor::middle));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double at = x + scale.fraction(values[i]) * width;
        appendLine(out, at, top + barHeight, at, top + barHeight + 3, "stroke=\"#444444\" stroke-width=\"0.7\"");
        if (labelled[i]) {
            appendText(out, at, labelBaseline, significantText(values[i], 3),
                       "text-anchor=\"middle\" font-size=\"10\" class=\"key-label\"");
        }
    }
    out.append("</g>\n");
}

} // namespace pictures
