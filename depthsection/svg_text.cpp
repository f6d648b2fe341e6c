/*
 * Writes text and numbers into SVG by appending to a string the caller owns. Text is consumed from
 * the front, one character or one UTF-8 sequence at a time, and what XML cannot carry is replaced
 * rather than reported, so neither function has a failure result.
 */
#include "depthsection/svg_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace depthsection {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text) {
    // Reads the first byte unchecked, so the text must not be empty.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // Leads 0xc0 and 0xc1 are left out because they could only start overlong forms; 0x80 to 0xbf
    // are continuation bytes and cannot lead.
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
        code = (code << 6) | (next & 0x3fu);
    }
    // The bytes e0 80 80 decode to 0, below 0x800, and are refused as overlong; f4 90 80 80 gives
    // 0x110000, past the last code point.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    const bool notCharacter = code == 0xfffe || code == 0xffff || code > 0x10ffff;
    return overlong || surrogate || notCharacter ? 0 : length;
}

} // namespace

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
                // Only one byte is skipped, so what follows is tried afresh: c3 28 becomes "?(".
                if (used == 0) {
                    out += '?';
                    used = 1;
                } else {
                    out.append(text.substr(0, used));
                }
            } else if (byte < 0x20 || byte == 0x7f) {
                out += '?';
            } else {
                out += c;
            }
        }
        text.remove_prefix(used);
    }
}

void appendCoordinate(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0.0;
    const double rounded = std::round(value * 100.0) / 100.0;
    std::array<char, 48> buffer{};
    // Comparing with 0.0 also catches negative zero: -0.001 rounds to -0.0 and is written "0", not
    // "-0".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded == 0.0 ? 0.0 : rounded,
                                      std::chars_format::fixed, 2);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    while (text.back() == '0') text.remove_suffix(1);
    // Two decimals are always written, so trimming zeros stops at the point at the latest:
    // "300.00" becomes "300." and then "300", with the zeros of 300 kept.
    if (text.back() == '.') text.remove_suffix(1);
    out.append(text);
}

} // namespace depthsection
