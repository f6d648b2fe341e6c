/*
 * Builds the deck, the line data and the outlines as whole strings in memory, leaving the writing
 * to the caller. Floating-point numbers all go through exactNumber, so the outputs carry the same
 * digits for the same value. Stations and values are paired by index, so values needs an entry for
 * every station, dropped-out ones included.
 */
#include "forward/outputs.hpp"

#include <charconv>

namespace forward {

namespace {

// A CSV field: quoted when it holds a delimiter, a quote or a line end.
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // A quote inside the field is doubled, so a"b is written as "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out.append("\"");
}

} // namespace

std::string exactNumber(double value) {
    // Negative zero also compares equal to 0.0, so it is written without its sign.
    if (value == 0.0) return "0";
    char buffer[64];
    // 0.1 comes out as 0.10000000000000001. Seventeen digits with sign, point and exponent stay
    // far below 64 characters, so the conversion cannot run out of room.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

std::string deckText(const DeckHeader& header, const std::vector<LineStation>& stations, const std::vector<double>& values) {
    std::string out;
    out.reserve(stations.size() * 44 + 128);
    out.append(exactNumber(header.totf)).append(" ").append(exactNumber(header.inc)).append(" ");
    out.append(exactNumber(header.str)).append("\n");
    out.append(std::to_string(header.spans.size())).append(" ").append(exactNumber(header.tol)).append("\n");
    for (std::size_t i = 0; i < header.spans.size(); ++i) {
        if (i > 0) out.append(" ");
        out.append(std::to_string(header.spans[i]));
    }
    out.append("\n");
    for (std::size_t i = 0; i < stations.size(); ++i) {
        // The index still advances past a dropped-out station, which keeps the later values beside
        // their own positions.
        if (stations[i].dummy) continue;
        out.append(exactNumber(stations[i].station.along)).append(" ").append(exactNumber(values[i])).append("\n");
    }
    return out;
}

std::string lineDataText(std::string_view line, const std::vector<LineStation>& stations,
                         const std::vector<double>& values, std::string_view dummy) {
    std::string out = "line,x,y,field,height\n";
    out.reserve(stations.size() * 80 + 32);
    const std::string name = csvField(line);
    const std::string dummyField = csvField(dummy);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const LineStation& s = stations[i];
        out.append(name).append(",").append(exactNumber(s.x)).append(",").append(exactNumber(s.y)).append(",");
        // A dropped-out station keeps its row, position and height; only the field gives way to
        // the dummy text.
        out.append(s.dummy ? dummyField : exactNumber(values[i])).append(",").append(exactNumber(s.station.height));
        out.append("\n");
    }
    return out;
}

std::string outlineText(const std::vector<Body>& bodies, const OutlineLimits& limits) {
    std::string out = "body,kind,line,vertex,x,z,cut\n";
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        const std::vector<OutlineVertex> vertices = outline(bodies[b], limits);
        for (std::size_t v = 0; v < vertices.size(); ++v) {
            out.append(std::to_string(b + 1)).append(",").append(kindName(bodies[b])).append(",");
            // The line comes from the body as read from the model, while the vertex number
            // restarts at 1 for each body.
            out.append(std::to_string(bodies[b].line)).append(",").append(std::to_string(v + 1)).append(",");
            out.append(exactNumber(vertices[v].x)).append(",").append(exactNumber(vertices[v].z)).append(",");
            out.append(vertices[v].cut ? "1" : "0").append("\n");
        }
    }
    return out;
}

} // namespace forward
