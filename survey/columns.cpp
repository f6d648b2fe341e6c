/*
 * Decides which columns of a header hold the line id, position, field, heights and declination,
 * and turns rows of cells into readings grouped by line. `findColumns` matches the header's names
 * against the chosen and the usual ones and gives a `ColumnMap`. `RowReader` reads rows by that
 * map and keeps running counts of dummy values and field outliers, and `LineCollector` files its
 * readings under their line ids. `finish` puts both into one `LineData`, from which the functions
 * at the end write their messages. A bad header or cell raises `InputError` with its source line,
 * while a missing value is counted and reading goes on.
 */
#include "survey/columns.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace survey {

namespace {

// Values of this size or more mark missing readings, as line-data exports write them (1e32).
constexpr double smallestHugeDummy = 1e30;
// Field values beyond any magnetic field that are warned about one by one; the rest are counted.
constexpr std::size_t fieldWarningsShown = 10;
// The header's names shown in a message about it.
constexpr std::size_t namesShown = 40;

std::string lowered(std::string_view text) {
    std::string out(text);
    // `std::tolower` is undefined for negative values, and a plain char may be negative for bytes
    // beyond ASCII, hence the unsigned parameter.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A name or cell of the data in double quotes, for a message of one line: control characters
// are shown escaped ("\n", "\x01").
std::string quoted(std::string_view text) {
    std::string out;
    out.push_back('"');
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') out.append("\\n");
        else if (c == '\r') out.append("\\r");
        else if (c == '\t') out.append("\\t");
        else if (u < 0x20 || u == 0x7f) {
            // Two hex digits, the high four bits first: byte 0x1b becomes "\x1b". Quotes,
            // backslashes and bytes from 0x80 up go through unchanged, so UTF-8 names stay
            // readable.
            constexpr char digits[] = "0123456789abcdef";
            out.append("\\x").push_back(digits[u >> 4]);
            out.push_back(digits[u & 15u]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

// Strips blanks and tabs but no line ends, and returns a view into the caller's text, which must
// outlive it. Text of nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// `substr` cuts the count to the text's length, so a text shorter than `start` compares unequal
// without a size check of its own.
bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool endsWith(std::string_view text, std::string_view end) {
    // The size test must come first: without it the unsigned subtraction would wrap round for a
    // short text and `substr` would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}
bool startsWithOneOf(std::string_view text, std::initializer_list<std::string_view> starts) {
    return std::any_of(starts.begin(), starts.end(), [&](std::string_view start) { return startsWith(text, start); });
}

// A column name as the usual names are compared with it: lower case, every run of other
// characters than letters and digits one "_", none at the ends, and a unit at the end dropped:
// "TMI (nT)" is "tmi", "Line No." is "line_no", "X_MGA54" is "x_mga54".
std::string normalized(std::string_view name) {
    // "TMI (nT)" goes t, m, i, then one "_" for the blank and the bracket, then n, t, then "_" for
    // the closing bracket. The last "_" is removed, leaving "tmi_nt", and the unit loop makes it
    // "tmi". A leading run of other characters adds nothing, as `out` is still empty there.
    std::string out;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) out.push_back(static_cast<char>(std::tolower(u)));
        else if (!out.empty() && out.back() != '_') out.push_back('_');
    }
    if (!out.empty() && out.back() == '_') out.pop_back();
    for (const std::string_view unit : {"_m", "_nt", "_deg", "_degrees", "_metres", "_meters"}) {
        // The strict comparison keeps a name from being emptied by its own unit. The loop stops at
        // the first unit found, so one unit at most is dropped.
        if (out.size() > unit.size() && endsWith(out, unit)) {
            out.resize(out.size() - unit.size());
            break;
        }
    }
    return out;
}

// What a column can be taken for. A survey's positions use either `x` and `y` or `lon` and `lat`,
// as `ColumnMap::geographic` says; both pairs end up in the map's `x` and `y`.
enum class Role { line, x, y, lon, lat, field, clearance, elevation, declination };

// The wording of a role in messages. The views point at string literals, so copies of this struct
// can be kept and passed freely.
struct RoleText {
    std::string_view what;   // in messages: "no column for the field value"
    std::string_view option; // the option that names the column
    std::string_view usual;  // the usual names, as messages list them
    std::string_view taken;  // in the summary: "field"
};

// `usual` is a shortened list for the reader of a message, with * for any ending or beginning;
// `isUsualName` decides what is accepted, so a change there may need one here. `taken` is also
// compared with `ColumnUse::role` in `readingSummary`, which relies on the texts of clearance and
// elevation being different.
RoleText roleText(Role role) {
    switch (role) {
    case Role::line: return {"line id", "--line-column", "line, line_no, lineno, line_id, flight_line", "line"};
    case Role::x: return {"x coordinate", "--x-column", "x, easting, e, x_*", "x"};
    case Role::y: return {"y coordinate", "--y-column", "y, northing, n, y_*", "y"};
    case Role::lon: return {"longitude", "--x-column (with --lonlat)", "lon, long, longitude", "longitude"};
    case Role::lat: return {"latitude", "--y-column (with --lonlat)", "lat, latitude", "latitude"};
    case Role::field: return {"field value", "--field-column", "field, tmi, tmi*, mag*, *_tmi", "field"};
    case Role::clearance:
        return {"sensor height", "--height-column", "radalt, clearance, height, laser_alt", "height above ground"};
    case Role::elevation:
        return {"sensor elevation", "--elevation-column", "alt, gps_alt, elev, elevation", "sensor elevation"};
    case Role::declination: return {"declination", "--declination-column", "declination, dec, mag_dec", "declination"};
    }
    // Reached for no named role; it gives functions with a return value an end after a switch
    // without a default.
    return {};
}

bool isDeclinationName(std::string_view name) {
    return isOneOf(name, {"declination", "decl", "dec", "mag_dec", "magdec", "mag_declination", "magnetic_declination"});
}

// Whether a normalized name is one of the usual names of the role in line data.
bool isUsualName(Role role, std::string_view name) {
    // Names are compared in their normalized form, so the lists hold lower case, "_" and no
    // trailing unit. Prefixes such as "x_" take in names with a projection or datum added, as in
    // "x_mga54"; bare "x" or "e" must match whole, or "elev" would count as an easting.
    switch (role) {
    case Role::line:
        return isOneOf(name, {"line", "line_no", "lineno", "line_number", "linenumber", "line_num", "line_id", "lineid",
                              "line_name", "linename", "flight_line", "flightline", "flight_line_no"});
    case Role::x:
        return isOneOf(name, {"x", "e", "east", "easting", "eastings"}) || startsWithOneOf(name, {"x_", "easting_"});
    case Role::y:
        return isOneOf(name, {"y", "n", "north", "northing", "northings"}) || startsWithOneOf(name, {"y_", "northing_"});
    case Role::lon:
        return isOneOf(name, {"lon", "long", "longitude", "lng"}) || startsWithOneOf(name, {"lon_", "long_", "longitude_"});
    case Role::lat: return isOneOf(name, {"lat", "latitude"}) || startsWithOneOf(name, {"lat_", "latitude_"});
    case Role::field: {
        // The total field by its usual names and its stages of processing (MAG_RAW, MAGCOR,
        // MAG_LEV, TMI_nT), not the field's declination or inclination.
        const bool named = isOneOf(name, {"field", "total_field", "totalfield"}) || startsWithOneOf(name, {"mag", "tmi", "tmf"}) ||
                           endsWith(name, "_tmi") || endsWith(name, "_tmf");
        // The prefix "mag" also catches angles: "mag_dec" is a declination name, and "mag_inc" and
        // "maginc" are inclinations. Without this test such a column would compete with the real
        // field column and make the header ambiguous.
        const bool angle = isDeclinationName(name) || startsWith(name, "maginc") || name.find("_inc") != std::string_view::npos ||
                           name.find("inclination") != std::string_view::npos;
        return named && !angle;
    }
    case Role::clearance:
        return isOneOf(name, {"radalt", "rad_alt", "radar_alt", "radaralt", "ralt", "laser_alt", "laseralt", "lidar_alt",
                              "clearance", "terrain_clearance", "ground_clearance", "height", "sensor_height", "agl",
                              "height_agl", "alt_agl"});
    case Role::elevation:
        return isOneOf(name, {"alt", "altitude", "gps_alt", "gpsalt", "gps_altitude", "gps_height", "gps_elev",
                              "gps_elevation", "gps_z", "gpsz", "baro_alt", "baroalt", "elev", "elevation", "sensor_elev",
                              "sensor_elevation", "alt_msl"});
    case Role::declination: return isDeclinationName(name);
    }
    return false;
}

// Hands out columns to roles, one role after another. `taken_` runs parallel to the names and
// records what is spoken for: `reserve` and the two taking methods set it, and `candidates` and
// `untakenHeights` skip what it marks. Chosen names must therefore be reserved before any usual
// name is looked up. The names are held by reference and must outlive the finder.
class ColumnFinder {
public:
    ColumnFinder(const std::vector<std::string>& names, std::int64_t headerLine)
        : names_(names), headerLine_(headerLine), taken_(names.size(), false) {
        for (const std::string& name : names) normalized_.push_back(normalized(name));
    }

    // The column a chosen name names; raises InputError when none or two do.
    std::size_t chosen(Role role, const std::string& choice) {
        // A choice is matched with the header's name as written, apart from case and blanks round
        // the choice, and not in normalized form: the column "TMI (nT)" is found by "tmi (nt)" but
        // not by "tmi". `taken_` is not asked, since `reserve` has already marked this very
        // column.
        const std::string wanted = lowered(trimmed(choice));
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (lowered(names_[i]) == wanted) found.push_back(i);
        }
        const RoleText text = roleText(role);
        if (found.empty()) {
            throw InputError(headerLine_, std::string(text.option) + ": no column named " + quoted(choice) + " for the " +
                                              std::string(text.what) + " among " + header());
        }
        if (found.size() > 1) namedTwice(found);
        taken_[found.front()] = true;
        return found.front();
    }

    // The columns not taken yet whose names are usual for the role.
    std::vector<std::size_t> candidates(Role role) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!taken_[i] && isUsualName(role, normalized_[i])) found.push_back(i);
        }
        return found;
    }

    // The one column of the role's usual names; none when there is none and the role is optional.
    std::optional<std::size_t> usual(Role role, bool required) {
        // With several candidates nothing is picked by position, because a silent wrong guess
        // would spoil the whole survey: "TMI" beside "MAG_RAW" raises an error that asks for the
        // option. This holds for optional roles too; `required` matters only when no candidate is
        // left.
        const std::vector<std::size_t> found = candidates(role);
        const RoleText text = roleText(role);
        if (found.empty()) {
            if (!required) return std::nullopt;
            throw InputError(headerLine_, "no column for the " + std::string(text.what) + " among " + header() +
                                              " (looked for " + std::string(text.usual) + "); name it with " +
                                              std::string(text.option));
        }
        if (found.size() > 1) {
            // Two names that differ at most in case cannot be told apart by an option, so they get
            // the message about a repeated name instead of the advice to name one.
            if (lowered(names_[found[0]]) == lowered(names_[found[1]])) namedTwice(found);
            std::string list;
            for (std::size_t k = 0; k < found.size(); ++k) {
                list.append(k == 0 ? "" : k + 1 == found.size() ? " and " : ", ").append(quoted(names_[found[k]]));
            }
            throw InputError(headerLine_, "the columns " + list + (found.size() == 2 ? " could both" : " could each") +
                                              " be the " + std::string(text.what) +
                                              ": name one with " + std::string(text.option));
        }
        taken_[found.front()] = true;
        return found.front();
    }

    // Marks the columns that a choice names, so that no usual name takes them for another role.
    void reserve(const std::string& choice) {
        // An empty choice means the option was not given. A choice that matches no column passes
        // quietly here; `chosen` raises the error when its role comes up.
        if (choice.empty()) return;
        const std::string wanted = lowered(trimmed(choice));
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (lowered(names_[i]) == wanted) taken_[i] = true;
        }
    }

    // The columns not taken whose names speak of a height (BARO_ALT, DEM_HEIGHT), which the
    // user may have meant for one.
    std::vector<std::size_t> untakenHeights() const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const std::string& name = normalized_[i];
            const bool height = std::any_of(heightWords.begin(), heightWords.end(), [&](std::string_view word) {
                return name.find(word) != std::string::npos;
            });
            if (!taken_[i] && height) found.push_back(i);
        }
        return found;
    }

private:
    // Looked for anywhere in the normalized name, so this net is wider than the usual names:
    // "dem_height" is no usual name of a role, yet it contains "height" and is reported.
    static constexpr std::array<std::string_view, 5> heightWords = {"alt", "height", "elev", "clearance", "agl"};

    [[noreturn]] void namedTwice(const std::vector<std::size_t>& found) const {
        // Positions count from 1, as a user counts columns. `found` must hold at least two
        // entries; further ones are not mentioned.
        throw InputError(headerLine_, "the column " + quoted(names_[found[0]]) + " is named twice (columns " +
                                          std::to_string(found[0] + 1) + " and " + std::to_string(found[1] + 1) + ")");
    }

    std::string header() const {
        std::string out;
        // The cap keeps the message readable for wide files: of 55 names the first 40 are listed,
        // followed by ", ... (55 columns)".
        for (std::size_t i = 0; i < names_.size() && i < namesShown; ++i) out.append(i == 0 ? "" : ", ").append(quoted(names_[i]));
        if (names_.empty()) out = "no names";
        if (names_.size() > namesShown) out.append(", ... (" + std::to_string(names_.size()) + " columns)");
        return out;
    }

    const std::vector<std::string>& names_;
    std::vector<std::string> normalized_;
    std::int64_t headerLine_;
    std::vector<bool> taken_;
};

// Expects a trimmed cell. NaN is caught here as text because `cellValue` refuses results that are
// not finite, and would otherwise report it as a bad number.
bool isDummyText(std::string_view cell) {
    if (cell.empty() || cell == "*") return true;
    const std::string lower = lowered(cell);
    return lower == "nan" || lower == "+nan" || lower == "-nan";
}

// -9999, -99999, -999999.0, -9999.99: a minus, four nines or more, and a fraction of nines and
// zeros, as line data marks missing values.
bool isNinesDummy(std::string_view text) {
    if (text.empty() || text.front() != '-') return false;
    text.remove_prefix(1);
    // `find_first_not_of` gives npos when the rest is all nines, and `min` turns that into the
    // length. "-9999.90" has four nines, then a fraction of one nine and a zero, and is a dummy;
    // "-999" has too few nines, and "-9999.5" has another digit, so both stay values.
    const std::size_t nines = std::min(text.find_first_not_of('9'), text.size());
    if (nines < 4) return false;
    text.remove_prefix(nines);
    if (text.empty()) return true;
    if (text.front() != '.') return false;
    text.remove_prefix(1);
    const std::size_t fractionNines = std::min(text.find_first_not_of('9'), text.size());
    return text.find_first_not_of('0', fractionNines) == std::string_view::npos;
}

} // namespace

// Raises `InputError` when a required role has no column or a role has several. `lineRequired` is
// false when rows may get their line id from outside the cells; `map.line` can then stay empty,
// and `RowReader::read` uses the id passed to it.
ColumnMap findColumns(const std::vector<std::string>& names, const ColumnChoice& choice, bool lineRequired,
                      std::int64_t headerLine) {
    ColumnMap map;
    map.count = names.size();
    map.names = names;
    ColumnFinder finder(names, headerLine);
    // Chosen columns first, so that the usual names of other roles leave them alone.
    for (const std::string* chosen : {&choice.line, &choice.x, &choice.y, &choice.field, &choice.clearance,
                                      &choice.elevation, &choice.declination}) {
        finder.reserve(*chosen);
    }
    // x and y by their usual names before longitude and latitude.
    const bool xyNamed = !finder.candidates(Role::x).empty() && !finder.candidates(Role::y).empty();
    // One of the two names is enough here, unlike for x and y: a header with "lon" but no latitude
    // is then read as geographic, and the error says that the latitude is missing rather than the
    // x coordinate.
    const bool lonLatNamed = !finder.candidates(Role::lon).empty() || !finder.candidates(Role::lat).empty();
    map.geographic = choice.geographic || (choice.x.empty() && choice.y.empty() && !xyNamed && lonLatNamed);
    auto take = [&](Role role, const std::string& wanted, bool required) {
        if (!wanted.empty()) return std::optional<std::size_t>(finder.chosen(role, wanted));
        return finder.usual(role, required);
    };
    map.line = take(Role::line, choice.line, lineRequired);
    // The dereference is sound because a required role either yields a column or raises.
    map.x = *take(map.geographic ? Role::lon : Role::x, choice.x, true);
    map.y = *take(map.geographic ? Role::lat : Role::y, choice.y, true);
    map.field = *take(Role::field, choice.field, true);
    map.clearance = take(Role::clearance, choice.clearance, false);
    map.elevation = take(Role::elevation, choice.elevation, false);
    map.declination = take(Role::declination, choice.declination, false);
    if (!map.geographic) {
        // Filled only for projected positions, so that `unusedLonLatNote` can point to coordinates
        // whose CRS would be known.
        for (const Role role : {Role::lon, Role::lat}) {
            for (const std::size_t column : finder.candidates(role)) map.unusedLonLat.push_back(column);
        }
    }
    // Has to come after every role has taken its column, or columns in use would be listed as
    // unused.
    map.unusedHeights = finder.untakenHeights();
    return map;
}

// Gives the number in a cell, or none for a missing reading. Text that is neither a number nor a
// dummy raises `InputError`, so a shifted or damaged column stops the reading instead of thinning
// the data unnoticed.
std::optional<double> cellValue(std::string_view cell, std::optional<double> dummyValue, std::string_view column,
                                std::int64_t sourceLine) {
    cell = trimmed(cell);
    if (isDummyText(cell)) return std::nullopt;
    std::string_view digits = cell;
    // `std::from_chars` does not accept a leading plus. The cell is not empty here, as
    // `isDummyText` has returned for that case, so `front` is allowed.
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill the whole cell: "12abc" parses as 12 but leaves `end` short of the end
    // and is refused. So are "inf" and values too large for a double, such as "1e400".
    if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) {
        throw InputError(sourceLine, "the " + std::string(column) + " " + quoted(cell) + " is not a number");
    }
    if (isNinesDummy(cell) || std::fabs(value) >= smallestHugeDummy) return std::nullopt;
    // An exact comparison of parsed values: a dummy of 0 matches "0", "0.0" and "-0" alike,
    // whatever the spelling.
    if (dummyValue && value == *dummyValue) return std::nullopt;
    return value;
}

// `what` names the value in an error message. Counts are kept per column index, and a column
// without dummies gets no entry, which `summary` relies on to leave it out.
std::optional<double> RowReader::value(const std::vector<std::string_view>& cells, std::size_t column, std::string_view what,
                                       std::int64_t sourceLine) {
    const auto found = cellValue(cells[column], dummyValue_, what, sourceLine);
    if (!found) ++dummies_[column];
    return found;
}

RowReader::Row RowReader::read(const std::vector<std::string_view>& cells, std::string_view lineId, std::int64_t sourceLine) {
    // This check makes the unchecked indexing of `cells` below valid, since the map's column
    // numbers are smaller than `count`.
    if (cells.size() != columns_.count) {
        throw InputError(sourceLine, std::to_string(cells.size()) + " columns where the header names " +
                                         std::to_string(columns_.count));
    }
    Row row;
    row.lineId = columns_.line ? trimmed(cells[*columns_.line]) : lineId;
    const std::string_view id = row.lineId;
    if (id.empty()) throw InputError(sourceLine, "the line id is empty");
    // Line ids go into messages of one line, which a line end inside an id would break.
    if (id.find_first_of("\r\n") != std::string_view::npos) throw InputError(sourceLine, "the line id holds a line end");

    const auto x = value(cells, columns_.x, columns_.geographic ? "longitude" : "x coordinate", sourceLine);
    const auto y = value(cells, columns_.y, columns_.geographic ? "latitude" : "y coordinate", sourceLine);
    const std::string_view fieldText = trimmed(cells[columns_.field]);
    const auto field = value(cells, columns_.field, "field value", sourceLine);
    // Longitudes up to 360 in size allow both the -180 to 180 and the 0 to 360 convention. A row
    // lacking either coordinate is not tested; it yields no reading anyway.
    if (columns_.geographic && x && y && (std::fabs(*x) > 360.0 || std::fabs(*y) > 90.0)) {
        throw InputError(sourceLine, "longitude or latitude out of range");
    }
    Reading reading;
    // The optional columns are read before the row can be given up for a missing position or
    // field, so their dummies are counted and their bad cells reported in such rows too. A dummy
    // in one of them leaves that member empty and keeps the reading.
    if (columns_.clearance) reading.clearance = value(cells, *columns_.clearance, "sensor height", sourceLine);
    if (columns_.elevation) reading.elevation = value(cells, *columns_.elevation, "sensor elevation", sourceLine);
    if (columns_.declination) reading.declination = value(cells, *columns_.declination, "declination", sourceLine);
    if (field && std::fabs(*field) > largestFieldValue) {
        if (warnings_.size() < fieldWarningsShown) {
            warnings_.push_back({sourceLine, "line " + std::string(id) + ": the field value " + std::string(fieldText) +
                                                 " lies beyond any magnetic field (more than " +
                                                 std::to_string(static_cast<long>(largestFieldValue)) +
                                                 " nT in size); read as data (--dummy drops a value that marks missing readings)"});
        }
        // Counts every outlier, including those with a warning of their own: 25 outliers give 10
        // warnings and a count of 25.
        ++fieldOutliers_;
    }
    // Without a position or a field value the row comes back with its line id but no reading, and
    // `LineCollector::add` counts it as dropped.
    if (!x || !y || !field) return row;
    reading.x = *x;
    reading.y = *y;
    reading.field = *field;
    // Keeps the field's digits as the file has them, without a leading plus, so they need not be
    // formatted again from the double.
    reading.fieldText = std::string(fieldText.front() == '+' ? fieldText.substr(1) : fieldText);
    reading.sourceLine = sourceLine;
    row.reading = std::move(reading);
    return row;
}

LineData RowReader::summary() const {
    LineData data;
    data.geographic = columns_.geographic;
    // The role texts here are looked up again by `readingSummary` and `unusedLonLatNote`, which
    // searches for "x" and "y"; the order is the one in which the columns are listed.
    const std::array<std::pair<std::string_view, std::optional<std::size_t>>, 7> taken = {{
        {"line", columns_.line},
        {columns_.geographic ? "longitude" : "x", columns_.x},
        {columns_.geographic ? "latitude" : "y", columns_.y},
        {roleText(Role::field).taken, columns_.field},
        {roleText(Role::clearance).taken, columns_.clearance},
        {roleText(Role::elevation).taken, columns_.elevation},
        {roleText(Role::declination).taken, columns_.declination},
    }};
    for (const auto& [role, column] : taken) {
        if (!column) continue;
        data.columns.push_back({std::string(role), columns_.names[*column]});
        if (const auto dummies = dummies_.find(*column); dummies != dummies_.end()) {
            data.dummies.push_back({columns_.names[*column], dummies->second});
        }
    }
    for (const std::size_t column : columns_.unusedLonLat) data.unusedLonLat.push_back(columns_.names[column]);
    for (const std::size_t column : columns_.unusedHeights) data.unusedHeights.push_back(columns_.names[column]);
    data.warnings = warnings_;
    data.fieldOutliers = fieldOutliers_;
    return data;
}

// `index_` maps an id to a position in `lines_`, not to an address, because the vector moves its
// elements as it grows. Lines stand in the order of their first row, and rows of one id join the
// same line even when other lines come between them. A line whose rows are all dropped still gets
// an entry, with no readings.
void LineCollector::add(const std::vector<std::string_view>& cells, std::string_view lineId, std::int64_t sourceLine) {
    RowReader::Row row = rows_.read(cells, lineId, sourceLine);
    auto found = index_.find(row.lineId);
    if (found == index_.end()) {
        found = index_.emplace(std::string(row.lineId), lines_.size()).first;
        SurveyLine line;
        line.id = std::string(row.lineId);
        line.firstSourceLine = sourceLine;
        lines_.push_back(std::move(line));
    }
    SurveyLine& line = lines_[found->second];
    if (row.reading) line.readings.push_back(std::move(*row.reading));
    else ++line.dropped;
}

// Call it once, after the last `add`: the lines are moved out while `index_` keeps its positions,
// so a later row of a known id would index into a vector that no longer holds it.
LineData LineCollector::finish() {
    LineData data = rows_.summary();
    data.lines = std::move(lines_);
    return data;
}

std::vector<std::string> readingSummary(const LineData& data) {
    std::vector<std::string> lines;
    std::string columns = "columns taken:";
    const ColumnUse* elevation = nullptr;
    bool clearance = false;
    for (const ColumnUse& use : data.columns) {
        // Comparing addresses tells the first entry from the rest, which needs the loop variable
        // to be a reference.
        columns.append(&use == &data.columns.front() ? " " : ", ").append(use.role + " " + quoted(use.name));
        if (use.role == roleText(Role::elevation).taken) elevation = &use;
        if (use.role == roleText(Role::clearance).taken) clearance = true;
    }
    lines.push_back(columns);
    // An elevation alone fixes the sources against the datum but not against the ground, so the
    // user is told before relying on depths. A clearance column, with or without an elevation,
    // makes the note needless.
    if (elevation && !clearance) {
        lines.push_back("no column of the sensor's height above ground: " + quoted(elevation->name) +
                        " is taken for its elevation above the datum, which gives the sources' elevations; their depths "
                        "below ground are not known (name the height with --height-column)");
    }
    if (!data.dummies.empty()) {
        std::string dummies = "dummy values:";
        for (const DummyCount& count : data.dummies) {
            dummies.append(&count == &data.dummies.front() ? " " : ", ")
                .append(std::to_string(count.count) + " in " + quoted(count.column));
        }
        lines.push_back(dummies);
    }
    return lines;
}

namespace {

std::string quotedList(const std::vector<std::string>& names) {
    std::string out;
    // Commas between names and "and" before the last: "A", "B" and "C". A single name stands
    // alone, and an empty list gives an empty string.
    for (std::size_t i = 0; i < names.size(); ++i) out.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(quoted(names[i]));
    return out;
}

} // namespace

// Returns an empty string when there is nothing to tell. `findColumns` fills the list only when
// positions are projected, and in that case `summary` has named the position columns "x" and "y",
// so both lookups succeed.
std::string unusedLonLatNote(const LineData& data) {
    if (data.unusedLonLat.empty()) return {};
    const std::string names = quotedList(data.unusedLonLat);
    const auto column = [&](std::string_view role) {
        for (const ColumnUse& use : data.columns) {
            if (use.role == role) return quoted(use.name);
        }
        return std::string();
    };
    return "the columns " + names + " are not used: positions are taken from " + column("x") + " and " + column("y") +
           ", whose CRS is not known (name it with --crs, or take longitude and latitude with --lonlat)";
}

// Empty when no height column was left over; otherwise one sentence whose noun and verb follow the
// number of columns.
std::string unusedHeightsNote(const LineData& data) {
    if (data.unusedHeights.empty()) return {};
    const bool one = data.unusedHeights.size() == 1;
    return std::string(one ? "the column " : "the columns ") + quotedList(data.unusedHeights) + (one ? " is" : " are") +
           " not used: name the sensor's height above ground with --height-column, its elevation with --elevation-column";
}

} // namespace survey
