/*
 * Turns a header's column names into positions and gathers data rows into survey lines.
 * `findColumns` settles every quantity's index once; a `LineCollector` built on that map then
 * reads each row through it, and `finish` hands the lines over. A malformed row raises InputError
 * with its source line and ends the reading, while a dummy position or field value merely drops
 * that reading and counts it. Cells pass through `cellValue`, so the dummy and number rules are
 * the same for all quantities.
 */
#include "survey/columns.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace survey {

namespace {

// The lambda takes an unsigned char because tolower is undefined for the negative values a signed
// char gives for bytes above 127.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string quoted(std::string_view text) {
    std::string out;
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
}

// The order of the candidates outranks the order of the columns: for field, tmi, mag a header
// "mag,field" gives index 1. Candidates must already be in lower case, since only the header names
// are lowered here.
std::optional<std::size_t> findName(const std::vector<std::string>& names, std::initializer_list<std::string_view> candidates) {
    for (const std::string_view candidate : candidates) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (lowered(names[i]) == candidate) return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> chosen(const std::vector<std::string>& names, const std::string& choice,
                                  std::initializer_list<std::string_view> usual, std::int64_t headerLine,
                                  std::string_view what, bool required) {
    // A name the user chose has to exist, even for an optional quantity; falling back to the usual
    // names would silently read another column.
    if (!choice.empty()) {
        const std::string wanted = lowered(choice);
        if (const auto found = findName(names, {wanted})) return found;
        throw InputError(headerLine, "no column named " + quoted(choice) + " for the " + std::string(what));
    }
    const auto found = findName(names, usual);
    if (!found && required) {
        std::string list;
        for (const std::string_view name : usual) list.append(list.empty() ? "" : ", ").append(name);
        throw InputError(headerLine, "no column for the " + std::string(what) + " (looked for " + list + ")");
    }
    return found;
}

bool isDummyText(std::string_view cell) {
    if (cell.empty() || cell == "*") return true;
    const std::string lower = lowered(cell);
    return lower == "nan" || lower == "+nan" || lower == "-nan";
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

} // namespace

ColumnMap findColumns(const std::vector<std::string>& names, const ColumnChoice& choice, bool lineRequired,
                      std::int64_t headerLine) {
    ColumnMap map;
    map.count = names.size();
    map.line = chosen(names, choice.line, {"line", "line_id", "lineid"}, headerLine, "line id", lineRequired);
    // Longitude and latitude are inferred only when nothing was chosen and no x or easting exists,
    // so a header holding both x and lon is read as projected coordinates.
    const bool lonLatNamed = choice.x.empty() && choice.y.empty() && !choice.geographic &&
                             !findName(names, {"x", "easting"}) && findName(names, {"lon", "long", "longitude"});
    map.geographic = choice.geographic || lonLatNamed;
    if (map.geographic) {
        // With `required` set, `chosen` either returns an index or throws, so these dereferences
        // have a value.
        map.x = *chosen(names, choice.x, {"lon", "long", "longitude"}, headerLine, "longitude", true);
        map.y = *chosen(names, choice.y, {"lat", "latitude"}, headerLine, "latitude", true);
    } else {
        map.x = *chosen(names, choice.x, {"x", "easting"}, headerLine, "x coordinate", true);
        map.y = *chosen(names, choice.y, {"y", "northing"}, headerLine, "y coordinate", true);
    }
    map.field = *chosen(names, choice.field, {"field", "tmi", "mag"}, headerLine, "field value", true);
    map.clearance = chosen(names, choice.clearance, {"height", "clearance"}, headerLine, "sensor height", false);
    map.elevation = chosen(names, choice.elevation, {"elevation"}, headerLine, "sensor elevation", false);
    map.declination = chosen(names, choice.declination, {"declination"}, headerLine, "declination", false);
    return map;
}

std::optional<double> cellValue(std::string_view cell, std::optional<double> dummyValue, std::string_view column,
                                std::int64_t sourceLine) {
    cell = trimmed(cell);
    if (isDummyText(cell)) return std::nullopt;
    std::string_view digits = cell;
    // from_chars does not accept a leading plus. The cell is not empty here, because `isDummyText`
    // has already taken empty cells out.
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parse must reach the last character, so "12abc" fails; the finite test refuses "inf",
    // which from_chars accepts.
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) {
        throw InputError(sourceLine, "the " + std::string(column) + " " + quoted(cell) + " is not a number");
    }
    // The dummy is compared as a number, not as text: with a dummy of -99999 both "-99999" and
    // "-99999.0" count as missing.
    if (dummyValue && value == *dummyValue) return std::nullopt;
    return value;
}

void LineCollector::add(const std::vector<std::string_view>& cells, std::string_view lineId, std::int64_t sourceLine) {
    // Checked before any cell is read: the map's indices are all below `count`, so a row of the
    // right width covers them.
    if (cells.size() != columns_.count) {
        throw InputError(sourceLine, std::to_string(cells.size()) + " columns where the header names " +
                                         std::to_string(columns_.count));
    }
    std::string_view id = columns_.line ? trimmed(cells[*columns_.line]) : lineId;
    if (id.empty()) throw InputError(sourceLine, "the line id is empty");
    if (id.find_first_of("\r\n") != std::string_view::npos) throw InputError(sourceLine, "the line id holds a line end");

    // The index holds positions in `data_.lines` rather than pointers, which would dangle when the
    // vector grows. Rows of one id join the same line even when other lines come between them, and
    // lines keep the order of first appearance.
    auto found = index_.find(id);
    if (found == index_.end()) {
        found = index_.emplace(std::string(id), data_.lines.size()).first;
        SurveyLine line;
        line.id = std::string(id);
        line.firstSourceLine = sourceLine;
        data_.lines.push_back(std::move(line));
    }
    SurveyLine& line = data_.lines[found->second];

    const auto x = cellValue(cells[columns_.x], dummyValue_, columns_.geographic ? "longitude" : "x coordinate", sourceLine);
    const auto y = cellValue(cells[columns_.y], dummyValue_, columns_.geographic ? "latitude" : "y coordinate", sourceLine);
    const std::string_view fieldText = trimmed(cells[columns_.field]);
    const auto field = cellValue(fieldText, dummyValue_, "field value", sourceLine);
    // The limit of 360 admits longitudes counted from 0 to 360 as well as from -180 to 180.
    if (columns_.geographic && x && y && (std::fabs(*x) > 360.0 || std::fabs(*y) > 90.0)) {
        throw InputError(sourceLine, "longitude or latitude out of range");
    }
    Reading reading;
    // These are parsed before the reading may be dropped, so a malformed height is an error even
    // in a row whose field value is a dummy.
    if (columns_.clearance) reading.clearance = cellValue(cells[*columns_.clearance], dummyValue_, "sensor height", sourceLine);
    if (columns_.elevation) reading.elevation = cellValue(cells[*columns_.elevation], dummyValue_, "sensor elevation", sourceLine);
    if (columns_.declination) reading.declination = cellValue(cells[*columns_.declination], dummyValue_, "declination", sourceLine);
    if (!x || !y || !field) {
        // The line was entered above, so a line holding nothing but dummies still appears, with no
        // readings and its count of drops.
        ++line.dropped;
        return;
    }
    reading.x = *x;
    reading.y = *y;
    reading.field = *field;
    // The text is kept beside the number so that a deck can repeat the digits as they were given,
    // less a leading plus.
    reading.fieldText = std::string(fieldText.front() == '+' ? fieldText.substr(1) : fieldText);
    reading.sourceLine = sourceLine;
    line.readings.push_back(std::move(reading));
}

// Moves the gathered lines out while the index still refers to them, so no row may be added
// afterwards.
LineData LineCollector::finish() {
    data_.geographic = columns_.geographic;
    return std::move(data_);
}

} // namespace survey
