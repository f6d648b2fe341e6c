/*
 * Writes the profile panel of a section picture as SVG text: axes first, then the measured curve
 * with up to two computed curves, then the frame and a key. Everything is appended to one string,
 * and SVG paints in document order, so whatever is written later lies on top. The curves share the
 * two scales passed in, which keeps them comparable point by point. They sit in an inner clipped
 * group, closed before the frame and key are written.
 */
#include "pictures/section_parts.hpp"

#include "pictures/svg_text.hpp"

#include <algorithm>
#include <string_view>

namespace pictures::section {

// The positions drive every loop here, so fieldValues must hold at least as many entries; it is
// read by the same index without a check.
void appendProfile(std::string& out, const SectionData& data, const AxisScale& x, const AxisScale& field) {
    out.append("<g id=\"profile-panel\">\n");
    appendPositionAxis(out, x, profileBox);
    // A position unit of "m" gives "nT/m". The text is used only in the two derivative labels.
    const std::string perUnit = data.positionUnit.empty() ? std::string("nT per unit") : "nT/" + data.positionUnit;
    appendVerticalAxis(out, field, profileBox, false,
                       data.input == InputKind::dz   ? "vertical derivative (" + perUnit + ")"
                       : data.input == InputKind::dx ? "horizontal derivative (" + perUnit + ")"
                                                     : std::string("total field (nT)"));
    // The clip path is looked up by id, so profile-clip has to be defined in the same SVG
    // document.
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
        // A response is drawn only with exactly one value per position, which also keeps the index
        // below in range. An empty one is skipped.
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
        if (data.sourceResponse.size() == data.positions.size()) {
            out.append("<polyline class=\"source-response\" fill=\"none\" stroke=\"").append(sourceResponseColour);
            out.append("\" stroke-width=\"1.6\" stroke-linejoin=\"round\" points=\"");
            for (std::size_t i = 0; i < data.positions.size(); ++i) {
                if (i > 0) out += ' ';
                appendCoordinate(out, mapX(x, profileBox, data.positions[i]));
                out += ',';
                appendCoordinate(out, mapUp(field, profileBox, data.sourceResponse[i]));
            }
            out.append("\"/>\n");
        }
        // Dots are left out above this count; at exactly mostMarkedPoints they are still drawn.
        // Coming last, they lie over the curves.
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
    // The key of the profile's lines, each under the one before.
    struct KeyLine {
        // Holds whole SVG attributes, width and dashes included, so that the key's sample matches
        // its curve.
        std::string stroke;
        std::string label;
        // A view that owns nothing: the ids given below are string literals, which outlive the
        // list.
        std::string_view id;
    };
    std::vector<KeyLine> lines;
    if (!data.response.empty()) {
        lines.push_back({"stroke=\"#c0392b\" stroke-width=\"1.6\" stroke-dasharray=\"6 3\"", data.responseNote, "response-note"});
    }
    if (!data.sourceResponse.empty()) {
        lines.push_back({"stroke=\"" + std::string(sourceResponseColour) + "\" stroke-width=\"1.6\"", data.sourceResponseNote,
                         "source-response-note"});
    }
    if (!lines.empty()) {
        // Text baseline of the first row, "measured"; the rows and the backing rectangle are
        // placed from it.
        const double y = profileBox.top + 14;
        std::size_t longest = 0;
        for (const KeyLine& line : lines) longest = std::max(longest, line.label.size());
        // The width is estimated from the longest label's byte count, not measured. A label of 20
        // bytes gives 50 + 124 = 174 units, and two lines give a height of 16 + 28 = 44. It must
        // come before the key's text, which it would otherwise veil.
        appendRect(out, profileBox.left + 6, y - 11, 50 + 6.2 * static_cast<double>(longest),
                   16 + 14 * static_cast<double>(lines.size()), "fill=\"#ffffff\" fill-opacity=\"0.85\"");
        appendLine(out, profileBox.left + 12, y - 4, profileBox.left + 34, y - 4, "stroke=\"#1a1a1a\" stroke-width=\"1.4\"");
        appendText(out, profileBox.left + 40, y, "measured", "font-size=\"11\"");
        double row = y;
        for (const KeyLine& line : lines) {
            // Stepping before drawing leaves the first row to "measured".
            row += 14;
            appendLine(out, profileBox.left + 12, row - 4, profileBox.left + 34, row - 4, line.stroke);
            appendText(out, profileBox.left + 40, row, line.label, "font-size=\"11\" id=\"" + std::string(line.id) + "\"");
        }
    }
    out.append("</g>\n");
}

} // namespace pictures::section
