/*
 * Places stations on a survey line, each with its position relative to the line and its map
 * coordinates, and draws random numbers for noise. Stations come either from a start, end and step
 * or from a delimited table with a header row; both ways end in the two functions that convert
 * between line and map. Those conversions take x as east, y as north and the azimuth clockwise
 * from north. The random part keeps state: each draw advances the engine, and every second
 * Gaussian value comes from a stored spare.
 */
#include "forward/line_stations.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace forward {

namespace {

constexpr double radian = std::numbers::pi / 180.0;
// A line of more stations than this is surely a mistake in the start, end or step.
constexpr double mostStations = 1e8;

std::string lowerCase(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, which a plain char can hold for bytes above
    // 127, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // One pair of quotes is removed after the outer blanks, so blanks inside the quotes stay.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// The fields are views into the line and stay valid only as long as its text. Empty fields are
// kept, so "a,,b" gives three and a delimiter at the end adds an empty one.
std::vector<std::string_view> splitFields(std::string_view line, char delimiter) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(delimiter, start);
        fields.push_back(trimmed(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

// Returns nothing instead of throwing, so that the caller can name the row and column in its
// message.
std::optional<double> number(std::string_view text) {
    double value = 0.0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

LineStation stationAtPosition(double along, double height, const LineGeometry& line) {
    LineStation s;
    s.station = {along, 0.0, height};
    // With azimuth 30, a station 100 along lies 50 east and about 86.6 north of the origin.
    s.x = line.originX + along * std::sin(line.azimuth * radian);
    s.y = line.originY + along * std::cos(line.azimuth * radian);
    return s;
}

LineStation stationAtMapPoint(double x, double y, double height, const LineGeometry& line) {
    const double east = x - line.originX, north = y - line.originY;
    const double sinA = std::sin(line.azimuth * radian), cosA = std::cos(line.azimuth * radian);
    LineStation s;
    // Rotates the map offset into the line's axes, the second positive to the right. With azimuth
    // 0, a point 3 east and 4 north of the origin is 4 along and 3 to the right.
    s.station = {east * sinA + north * cosA, east * cosA - north * sinA, height};
    s.x = x;
    s.y = y;
    return s;
}

std::vector<LineStation> stationsAlong(double from, double to, double step, double height, const LineGeometry& line) {
    if (!(step > 0.0) || !std::isfinite(step)) throw std::invalid_argument("the step must be greater than 0");
    if (!std::isfinite(from) || !std::isfinite(to) || !(to >= from)) {
        throw std::invalid_argument("the end of the line must not lie before its start");
    }
    // The tiny factor saves the last station from rounding: 0.3 / 0.1 gives 2.9999999999999996,
    // whose floor of 2 would lose the station at 0.3. An end equal to the start gives 0 intervals
    // and one station.
    const double intervals = std::floor((to - from) / step * (1.0 + 1e-12));
    // Tested while still a floating-point number, because casting a value too large for size_t is
    // undefined; a quotient that overflows to infinity is caught too.
    if (intervals + 1.0 > mostStations) throw std::invalid_argument("the line would hold more than 1e8 stations");
    std::vector<LineStation> stations;
    stations.reserve(static_cast<std::size_t>(intervals) + 1);
    for (std::size_t i = 0; i <= static_cast<std::size_t>(intervals); ++i) {
        // Multiplying from the start keeps rounding errors from adding up, as they would with
        // repeated addition of the step.
        stations.push_back(stationAtPosition(from + static_cast<double>(i) * step, height, line));
    }
    return stations;
}

std::vector<LineStation> readStations(std::string_view text, double height, const LineGeometry& line) {
    std::vector<LineStation> stations;
    std::int32_t number_ = 0;
    std::size_t start = 0;
    char delimiter = ',';
    std::optional<std::size_t> positionColumn, xColumn, yColumn, heightColumn;
    std::size_t columns = 0;
    bool header = true;
    // A byte-order mark, as spreadsheets write before the header of a UTF-8 CSV file.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(start, end - start);
        start = end + 1;
        // Blank rows are counted too, so the number in an error matches the row as an editor shows
        // it.
        ++number_;
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (trimmed(row).empty()) continue;
        if (header) {
            // Tabs are used only when the header has a tab and no comma; a header with the single
            // name "position" keeps the comma, which does no harm.
            if (row.find(',') == std::string_view::npos && row.find('\t') != std::string_view::npos) delimiter = '\t';
            const std::vector<std::string_view> names = splitFields(row, delimiter);
            columns = names.size();
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string name = lowerCase(names[i]);
                std::optional<std::size_t>* target = name == "position" ? &positionColumn
                                                     : name == "x"      ? &xColumn
                                                     : name == "y"      ? &yColumn
                                                     : name == "height" ? &heightColumn
                                                                        : nullptr;
                // Columns with other names are ignored, but they still count towards the number of
                // fields each row must have.
                if (target == nullptr) continue;
                if (target->has_value()) throw StationFileError(number_, "the column \"" + name + "\" is named twice");
                *target = i;
            }
            if (!positionColumn && !(xColumn && yColumn)) {
                throw StationFileError(number_, "the header names neither a column \"position\" nor columns \"x\" and \"y\"");
            }
            header = false;
            continue;
        }
        const std::vector<std::string_view> fields = splitFields(row, delimiter);
        if (fields.size() != columns) {
            throw StationFileError(number_, "the row has " + std::to_string(fields.size()) + " fields, the header " +
                                                std::to_string(columns));
        }
        auto value = [&](std::size_t column, std::string_view name) {
            const std::optional<double> v = number(fields[column]);
            if (!v) throw StationFileError(number_, std::string(name) + " is not a number: \"" + std::string(fields[column]) + "\"");
            return *v;
        };
        const double h = heightColumn ? value(*heightColumn, "height") : height;
        // A position column takes precedence: x and y are then not even read, and the map
        // coordinates are computed from the line.
        if (positionColumn) {
            stations.push_back(stationAtPosition(value(*positionColumn, "position"), h, line));
        } else {
            stations.push_back(stationAtMapPoint(value(*xColumn, "x"), value(*yColumn, "y"), h, line));
        }
    }
    // Row 0 marks an error that belongs to no single row.
    if (header) throw StationFileError(0, "the file has no header row");
    if (stations.empty()) throw StationFileError(0, "the file holds no station");
    return stations;
}

double ReproducibleNoise::uniform() {
    // Drops the lowest 11 bits and scales by 2^-53. For a 64-bit draw this leaves 53 bits, which a
    // double holds exactly, so the result can be 0 but stays below 1.
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

// The Box-Muller method: two uniform values give two independent Gaussian ones, of mean 0 and
// standard deviation 1. The order of the draws and the use of the spare fix the sequence for a
// seed, so changing either changes the noise.
double ReproducibleNoise::gaussian() {
    if (spareReady_) {
        spareReady_ = false;
        return spare_;
    }
    // Zero is drawn again because its logarithm is minus infinity.
    double u = 0.0;
    while (u == 0.0) u = uniform();
    const double v = uniform();
    const double radius = std::sqrt(-2.0 * std::log(u));
    // With u = e^-2 the radius is 2; v = 0.25 then stores 2 for the next call and returns 0, up to
    // rounding.
    spare_ = radius * std::sin(2.0 * std::numbers::pi * v);
    spareReady_ = true;
    return radius * std::cos(2.0 * std::numbers::pi * v);
}

} // namespace forward
