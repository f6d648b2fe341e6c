/*
 * Builds SVG as text by appending to a string the caller owns, so a picture grows element by
 * element in drawing order. Numbers pass through appendCoordinate and text through appendEscaped,
 * which keeps the output well formed whatever a title or label holds. The `extra` argument of the
 * shapes is the exception: it is copied as it stands, so it must already be valid, escaped
 * attributes. textWidth and significantText append nothing; they help a caller to lay out labels
 * and to word numbers.
 */
#include "pictures/svg_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace pictures {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
    // The text must not be empty, as its first byte is read unchecked; appendEscaped calls this
    // only with a byte in hand.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The lead byte fixes the length. 0x80 to 0xbf are continuation bytes, 0xc0 and 0xc1 could
    // only begin overlong forms, and those above 0xf4 would exceed U+10FFFF, so these fall through
    // to 0.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: for c2 b0 the lead gives 2, and 2 shifted by six
        // with 0x30 added is U+00B0, the degree sign.
        code = (code << 6) | (next & 0x3fu);
    }
    // An overlong form spells a code in more bytes than it needs, as e0 80 af does for 0x2f.
    // Two-byte forms need no test because their lead starts at 0xc2.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // XML 1.0 does not allow U+FFFE and U+FFFF, nor surrogates. The upper limit is still needed
    // after the lead test, since f4 90 80 80 gives 0x110000.
    const bool notCharacter = code == 0xfffe || code == 0xffff || code > 0x10ffff;
    return overlong || surrogate || notCharacter ? 0 : length;
}

} // namespace

// Escapes for both element content and quoted attributes, hence the two kinds of quotes. Bytes
// that cannot stand become '?', so the result is valid UTF-8 even when the input is not.
void appendEscaped(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const char c = text.front();
        const auto byte = static_cast<unsigned char>(c);
        std::size_t used = 1;
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\'': out.append("&apos;"); break;
        default:
            if (byte >= 0x80) {
                used = utf8SequenceLength(text);
                if (used == 0) {
                    out += '?';
                    // Only the offending byte is skipped, so a good character right after it is
                    // kept: e2 followed by 'A' gives "?A".
                    used = 1;
                } else {
                    out.append(text.substr(0, used));
                }
            } else if (byte < 0x20 || byte == 0x7f) {
                // Tabs and line breaks are among these control characters and become '?' too.
                out += '?';
            } else {
                out += c;
            }
        }
        text.remove_prefix(used);
    }
}

// Writes at most two decimals and no trailing zeros: 12.5 stays "12.5" and 3 gives "3". Infinities
// and NaN, which SVG cannot express, are written as 0.
void appendCoordinate(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0.0;
    const double rounded = std::round(value * 100.0) / 100.0;
    std::array<char, 48> buffer{};
    // A small negative such as -0.004 rounds to -0.0, which equals 0.0 and is replaced by it, so
    // that "-0" is not written.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded == 0.0 ? 0.0 : rounded,
                                      std::chars_format::fixed, 2);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    while (text.back() == '0') text.remove_suffix(1);
    // The fixed two decimals guarantee a point, which stops the stripping of zeros before it:
    // "100.00" becomes "100".
    if (text.back() == '.') text.remove_suffix(1);
    out.append(text);
}

void appendAttribute(std::string& out, std::string_view name, double value) {
    out.append(" ").append(name).append("=\"");
    appendCoordinate(out, value);
    out += '"';
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out.append(" ").append(name).append("=\"");
    appendEscaped(out, value);
    out += '"';
}

namespace {
void appendExtra(std::string& out, std::string_view extra) {
    if (!extra.empty()) out.append(" ").append(extra);
}
} // namespace

// Leaves the svg element open; the caller appends the content and the closing tag. With
// `standalone` the XML declaration comes first, so `out` should then be empty, as XML allows it
// only at the very start.
void appendSvgOpening(std::string& out, const SvgOpening& opening) {
    if (opening.standalone) out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    out.append("<svg xmlns=\"http://www.w3.org/2000/svg\"");
    if (opening.links) out.append(" xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    appendAttribute(out, "width", opening.width);
    appendAttribute(out, "height", opening.height);
    // The viewBox repeats width and height, so one drawing unit is one unit of the stated size.
    // The quote opened here is closed by the string that starts the font-family.
    out.append(" viewBox=\"0 0 ");
    appendCoordinate(out, opening.width);
    out += ' ';
    appendCoordinate(out, opening.height);
    // DejaVu Sans first: textWidth measures its widths.
    out.append("\" font-family=\"DejaVu Sans, Liberation Sans, Arial, sans-serif\" fill=\"#222222\"");
    if (!opening.id.empty()) appendAttribute(out, "id", opening.id);
    out.append(">\n<title>");
    appendEscaped(out, opening.title);
    out.append("</title>\n");
}

void appendText(std::string& out, double x, double y, std::string_view text, std::string_view extra) {
    out.append("<text");
    appendAttribute(out, "x", x);
    appendAttribute(out, "y", y);
    appendExtra(out, extra);
    out.append(">");
    appendEscaped(out, text);
    out.append("</text>\n");
}

void appendLine(std::string& out, double x1, double y1, double x2, double y2, std::string_view extra) {
    out.append("<line");
    appendAttribute(out, "x1", x1);
    appendAttribute(out, "y1", y1);
    appendAttribute(out, "x2", x2);
    appendAttribute(out, "y2", y2);
    appendExtra(out, extra);
    out.append("/>\n");
}

void appendRect(std::string& out, double x, double y, double width, double height, std::string_view extra) {
    out.append("<rect");
    appendAttribute(out, "x", x);
    appendAttribute(out, "y", y);
    appendAttribute(out, "width", width);
    appendAttribute(out, "height", height);
    appendExtra(out, extra);
    out.append("/>\n");
}

void appendCircle(std::string& out, double cx, double cy, double r, std::string_view extra) {
    out.append("<circle");
    appendAttribute(out, "cx", cx);
    appendAttribute(out, "cy", cy);
    appendAttribute(out, "r", r);
    appendExtra(out, extra);
    out.append("/>\n");
}

// The corners become "x,y" pairs parted by spaces, as in "0,0 10,0 10,5". The shape closes itself,
// so the first corner need not be repeated.
void appendPolygon(std::string& out, const std::vector<std::pair<double, double>>& corners, std::string_view extra) {
    out.append("<polygon points=\"");
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (i > 0) out += ' ';
        appendCoordinate(out, corners[i].first);
        out += ',';
        appendCoordinate(out, corners[i].second);
    }
    out += '"';
    appendExtra(out, extra);
    out.append("/>\n");
}

namespace {

// Advance widths of DejaVu Sans Book in units of 1/2048 em, from ' ' (32) to '~' (126).
constexpr std::array<std::uint16_t, 95> asciiAdvance = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,  // space to /
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303,                                 // 0 to 9
    690,  690,  1716, 1716, 1716, 1087, 2048,                                                   // : to @
    1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767,               // A to M
    1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403,               // N to Z
    799,  690,  799,  1716, 1024, 1024,                                                         // [ to `
    1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995,               // a to m
    1298, 1253, 1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075,               // n to z
    1303, 690,  1303, 1716};                                                                    // { to ~
// The bold face is wider by about this much.
constexpr double boldWidening = 1.13;

} // namespace

// Sums the advances without kerning, as an estimate for layout. "10" at size 12 is 2606 / 2048 *
// 12, about 15.27, and about 17.25 in bold.
double textWidth(std::string_view text, double fontSize, bool bold) {
    double units = 0.0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The table starts at the space, so 'A' (65) is read at index 33.
        if (byte >= 32 && byte <= 126) {
            units += asciiAdvance[byte - 32];
        } else if ((byte & 0xc0u) != 0x80u) {
            units += 2048; // the first byte of any other character (continuation bytes add nothing)
        }
    }
    return units / 2048.0 * fontSize * (bold ? boldWidening : 1.0);
}

// `digits` counts significant digits, not decimals, and trailing zeros are dropped after a point.
std::string significantText(double value, int digits) {
    if (!std::isfinite(value)) return "?";
    std::array<char, 48> buffer{};
    const double magnitude = std::fabs(value);
    int n = 0;
    // Zero falls outside this range, which keeps log10 away from it; the last branch prints it as
    // "0".
    if (magnitude >= 1e-4 && magnitude < 1e7) {
        // Plain decimals in the range people read without exponents.
        const int leading = static_cast<int>(std::floor(std::log10(magnitude)));
        // `leading` is the power of ten of the first digit. With 3 digits, 0.01234 has -2, hence 4
        // decimals and "0.0123"; 1234.6 has 3, hence none, and keeps its whole part as "1235".
        const int decimals = std::max(0, digits - 1 - leading);
        n = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
        std::string text(buffer.data(), static_cast<std::size_t>(n > 0 ? n : 0));
        // Without this test, the zeros of a whole number such as "1200" would be stripped.
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
        }
        return text;
    }
    // Very small and very large values may take an exponent here: 25000000 with 3 digits gives
    // "2.5e+07".
    n = std::snprintf(buffer.data(), buffer.size(), "%.*g", digits, value);
    return std::string(buffer.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

} // namespace pictures
