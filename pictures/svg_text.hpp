#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pictures {

// The opening of an SVG picture: the XML declaration when the picture is a file of its own, the
// svg element with its size and viewBox in picture units, the pictures' font and text colour, and
// its title.
struct SvgOpening {
    double width = 0.0;
    double height = 0.0;
    std::string_view title;
    bool standalone = true; // a file of its own (with the XML declaration), not inside an HTML page
    bool links = false;     // declares the xlink namespace, for links that older viewers follow
    std::string_view id;    // of the svg element; none when empty
};
void appendSvgOpening(std::string& out, const SvgOpening& opening);

// Appends `text` as XML character data or attribute content: markup characters become entity
// references, and bytes that XML cannot carry (control characters, broken UTF-8) become "?".
void appendEscaped(std::string& out, std::string_view text);

// Appends a coordinate with at most two decimals ("12.5", "300", "-0.25").
void appendCoordinate(std::string& out, double value);

// The small set of SVG elements the pictures are drawn with. `extra` is attribute text written
// as given (already escaped), such as "fill=\"none\" class=\"frame\"".
void appendAttribute(std::string& out, std::string_view name, double value);
void appendAttribute(std::string& out, std::string_view name, std::string_view value);
void appendText(std::string& out, double x, double y, std::string_view text, std::string_view extra = {});
void appendLine(std::string& out, double x1, double y1, double x2, double y2, std::string_view extra);
void appendRect(std::string& out, double x, double y, double width, double height, std::string_view extra);
void appendCircle(std::string& out, double cx, double cy, double r, std::string_view extra);
void appendPolygon(std::string& out, const std::vector<std::pair<double, double>>& corners, std::string_view extra);

// Estimated advance width of `text` in the pictures' sans-serif font at `fontSize` units: the
// widths of DejaVu Sans, the first and widest of the fonts the pictures ask for, so that text
// drawn in any of them takes no more room. A character outside ASCII counts as one em.
double textWidth(std::string_view text, double fontSize, bool bold = false);
// The height of a line of that font above and below the baseline, as a fraction of its size.
inline constexpr double textAscent = 0.93;
inline constexpr double textDescent = 0.24;

// A number with `digits` significant digits, without trailing zeros ("0.0125", "2.45", "1.2e-05").
std::string significantText(double value, int digits = 3);

} // namespace pictures
