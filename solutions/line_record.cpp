/*
 * Turns a line record into text and back, and derives values from a record in memory. The text is
 * one entry per line, a key and then its values, below a fixed first line. writeLineRecord appends
 * the entries in a set order; readLineRecord takes them in whatever order they come, giving each
 * line to a LineReader whose checks throw LineRecordError with the line's number. Rules that span
 * several entries, such as required keys and the angle between the two directions, are checked
 * only after the last line. mapPoint and valueAt rely on what those checks establish.
 */
#include "solutions/line_record.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <system_error>

#include "driver/model_block.hpp"

namespace solutions {

namespace {

// The reader compares the whole first line with this text, so changing it makes records already
// written unreadable.
constexpr std::string_view firstLine = "magsurvey line record 1";

// "text" in double quotes; built by appending, which also keeps GCC's -Wrestrict quiet.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
}

// These words must stay the ones LineReader::program accepts, or written span and window_too_long
// entries no longer read back.
std::string_view programKey(Program program) { return program == Program::edge ? "edgefit" : "dyke"; }

// Without a precision, to_chars writes the shortest text that from_chars turns back into the same
// double (0.1 gives "0.1"), whatever the locale. The value must be finite: "inf" or "nan" would be
// refused by LineReader::number.
void appendNumber(std::string& out, double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}


// The words of one line, split at blanks.
std::vector<std::string_view> words(std::string_view text) {
    // The words are views into the caller's text and must not outlive it. Runs of blanks give no
    // empty words, but only ' ' separates, so a tab stays inside its word.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Gives the words of one entry as checked values, and puts the line number and mostly the key into
// the errors. It holds views, so it is made anew for each line and used while the record's text is
// alive.
class LineReader {
public:
    LineReader(std::int32_t line, std::string_view key, std::vector<std::string_view> values)
        : line_(line), key_(key), values_(std::move(values)) {}

    void expectCount(std::size_t count) const {
        // Comes before the getters in fixed-length entries: a missing value would otherwise leave
        // values_.at as std::out_of_range instead of a LineRecordError with a line number.
        if (values_.size() != count) {
            fail(quoted(key_) + " needs " + std::to_string(count) + (count == 1 ? " value" : " values"));
        }
    }
    double number(std::size_t i) const {
        double value = 0.0;
        const std::string_view text = values_.at(i);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character it cannot use, so the end is compared too: "12m"
        // is refused. It also accepts "inf" and "nan", which isfinite keeps out.
        if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
            fail(quoted(key_) + ": " + quoted(text) + " is not a number");
        }
        return value;
    }
    std::int64_t integer(std::size_t i) const {
        std::int64_t value = 0;
        const std::string_view text = values_.at(i);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // "1.0" is refused because parsing stops at the point; a value too large for 64 bits comes
        // back as an error code.
        if (error != std::errc{} || end != text.data() + text.size()) {
            fail(quoted(key_) + ": " + quoted(text) + " is not an integer");
        }
        return value;
    }
    Program program(std::size_t i) const {
        const std::string_view text = values_.at(i);
        if (text == "edgefit") return Program::edge;
        if (text == "dyke") return Program::dyke;
        fail(quoted(key_) + ": unknown program \"" + std::string(text) + "\"");
    }
    InputKind input(std::size_t i) const {
        const std::string_view text = values_.at(i);
        if (text == "field") return InputKind::field;
        if (text == "dx") return InputKind::dx;
        if (text == "dz") return InputKind::dz;
        fail("unknown input " + quoted(text));
    }
    // noreturn lets program() and input() end in a call to this without a return after it.
    [[noreturn]] void fail(const std::string& message) const { throw LineRecordError(line_, message); }

private:
    std::int32_t line_;
    std::string_view key_;
    std::vector<std::string_view> values_;
};

void checkUnit(const LineReader& reader, double x, double y) {
    const double length = std::hypot(x, y);
    // Written as a negated comparison so that a NaN length would fail as well. The tolerance is
    // tight: (0.6, 0.8) passes, but (0.707, 0.707) has length 0.99985 and is refused, so
    // directions need their full digits.
    if (!(std::fabs(length - 1.0) < 1e-9)) reader.fail("the direction is not a unit vector");
}

} // namespace

std::string_view inputKindName(InputKind kind) {
    switch (kind) {
    case InputKind::field: return "field";
    case InputKind::dx: return "dx";
    case InputKind::dz: return "dz";
    }
    return "field";
}

// x0 is measured along the axis direction, so the distance along the line is x0 divided by the
// cosine between the two. With line (0.6, 0.8), axis (1, 0) and x0 = 30, the cosine is 0.6, the
// distance 50, and the point lies (30, 40) from the origin. The cosine must not be zero, which
// readLineRecord ensures for records it reads.
MapPoint LineRecord::mapPoint(double x0) const {
    const double cosine = lineDirectionX * axisDirectionX + lineDirectionY * axisDirectionY;
    const double along = x0 / cosine;
    return {originX + lineDirectionX * along, originY + lineDirectionY * along};
}

// Whether `reversed` holds a value decides, not the value itself: a stored 0 still counts as
// reversed.
double LineRecord::surveyDip(Program program, double dip, double effectiveInclination) const {
    if (!reversed) return dip;
    // The edge's dip turns by four times the inclination whatever the input: dip 100 with
    // inclination 20 gives 20. The result is not brought back into a fixed range.
    if (program == Program::edge) return dip - 4.0 * effectiveInclination;
    // For a dyke the input matters: dip 70 becomes 290 for dx and 110 for field or dz.
    return (input == InputKind::dx ? 360.0 : 180.0) - dip;
}

// Uses surveyDip for the edge, so the two conversions must change together; both take the deck's
// dip, not one already converted.
double LineRecord::surveySusc(Program program, double susc, double dip, double effectiveInclination) const {
    if (!reversed) return susc;
    // The sign is +1 for dx and -1 otherwise. A dyke's susceptibility is thus negated for dx and
    // kept for field and dz.
    const double oddPartTurns = input == InputKind::dx ? 1.0 : -1.0;
    if (program == Program::dyke) return -oddPartTurns * susc;
    const double sine = std::sin(dip * driver::degreeToRadian);
    const double surveySine = std::sin(surveyDip(program, dip, effectiveInclination) * driver::degreeToRadian);
    // Keeps the size of susceptibility times the sine of the dip. With dip 90 and inclination 15
    // the survey dip is 30, so 0.01 becomes 0.02 for dx and -0.02 for the other inputs.
    return oddPartTurns * susc * sine / surveySine;
}

// Takes the angle from the driver's own setSurveyAngles rather than repeating its formula here;
// dividing by rad turns it into degrees.
double deckInclination(double inc, double str) {
    driver::ModelBlock block;
    block.rad = driver::degreeToRadian;
    driver::setSurveyAngles(block, inc, str);
    return block.ince / block.rad;
}

// The span must match exactly; nothing is interpolated between spans. If entries repeat, the first
// one counts.
std::optional<double> LineRecord::windowOf(Program program, std::int32_t span) const {
    for (const WindowSpan& entry : spans) {
        if (entry.program == program && entry.span == span) return entry.window;
    }
    return std::nullopt;
}

// Interpolates linearly between neighbouring samples, which must ascend by distance. Nothing is
// extrapolated, and the negated comparisons also give no value for a NaN distance.
std::optional<double> valueAt(const std::vector<AlongLineSample>& samples, double distance) {
    if (samples.empty() || !(distance >= samples.front().distance) || !(distance <= samples.back().distance)) {
        return std::nullopt;
    }
    const auto after = std::lower_bound(samples.begin(), samples.end(), distance,
                                        [](const AlongLineSample& s, double d) { return s.distance < d; });
    // lower_bound cannot return end() here, as distance is at most the last sample's. Returning
    // early at the first sample keeps `after - 1` inside the vector.
    if (after->distance == distance || after == samples.begin()) return after->value;
    const auto before = after - 1;
    // For samples (10, 2) and (20, 4), distance 15 gives t = 0.5 and the value 3.
    const double t = (distance - before->distance) / (after->distance - before->distance);
    return before->value + t * (after->value - before->value);
}

// Text values go out unescaped: the line id and crs may contain blanks but no line breaks, and a
// deck name must be a single word, since the reader expects exactly two words after "deck".
std::string writeLineRecord(const LineRecord& record) {
    std::string out(firstLine);
    out.append("\n");
    auto text = [&](std::string_view key, std::string_view value) {
        out.append(key).append(" ").append(value).append("\n");
    };
    auto numbers = [&](std::string_view key, std::initializer_list<double> values) {
        out.append(key);
        for (const double value : values) {
            out.append(" ");
            appendNumber(out, value);
        }
        out.append("\n");
    };
    text("line", record.line);
    text("segment", std::to_string(record.segment));
    // Left out when empty because the reader refuses a "crs" entry without a value.
    if (!record.crs.empty()) text("crs", record.crs);
    text("input", inputKindName(record.input));
    text("deck edgefit", record.edgeDeck);
    text("deck dyke", record.dykeDeck);
    numbers("origin", {record.originX, record.originY});
    numbers("line_direction", {record.lineDirectionX, record.lineDirectionY});
    numbers("axis_direction", {record.axisDirectionX, record.axisDirectionY});
    numbers("azimuth", {record.azimuth});
    numbers("str", {record.str});
    numbers("spacing", {record.spacing});
    text("resampled", record.resampled ? "yes" : "no");
    numbers("distances", {record.firstDistance, record.lastDistance});
    text("readings", std::to_string(record.readings));
    text("dropped", std::to_string(record.dropped));
    numbers("max_offset", {record.maxOffset});
    for (const WindowSpan& span : record.spans) {
        out.append("span ").append(programKey(span.program)).append(" ").append(std::to_string(span.span));
        out.append(" ");
        appendNumber(out, span.window);
        out.append(" ");
        appendNumber(out, span.coverage);
        out.append("\n");
    }
    for (const UnfitWindow& unfit : record.unfitWindows) {
        out.append("window_too_long ").append(programKey(unfit.program)).append(" ");
        appendNumber(out, unfit.window);
        out.append("\n");
    }
    for (const AlongLineSample& sample : record.clearance) numbers("clearance", {sample.distance, sample.value});
    for (const AlongLineSample& sample : record.sensorElevation) numbers("elevation", {sample.distance, sample.value});
    // Written even when the value is 0, since the entry's presence is what marks the record as
    // reversed.
    if (record.reversed) numbers("reversed", {*record.reversed});
    if (record.upward > 0.0) numbers("upward", {record.upward});
    // The reader accepts this entry only with two or more different names, record.input among
    // them.
    if (!record.inputs.empty()) {
        out.append("inputs");
        for (const InputKind kind : record.inputs) out.append(" ").append(inputKindName(kind));
        out.append("\n");
    }
    return out;
}

LineRecord readLineRecord(std::string_view text) {
    LineRecord record;
    std::int32_t lineNumber = 0;
    // Line number of each key that may occur once. It catches duplicates, shows which required
    // entries came, and supplies line numbers for the checks after the loop.
    std::map<std::string, std::int32_t> seen;
    bool sawEdgeDeck = false;
    bool sawDykeDeck = false;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(position, end - position);
        // Steps past the newline; after a last line without one this exceeds the size and ends the
        // loop.
        position = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNumber == 1) {
            if (line != firstLine) throw LineRecordError(1, "not a line record (first line " + quoted(firstLine) + " expected)");
            continue;
        }
        // Blank lines are skipped after being counted, so error messages keep the text's own line
        // numbers.
        if (line.empty()) continue;
        const std::size_t blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        // Kept whole beside the split words, so that a line id or crs containing blanks survives.
        const std::string_view rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
        std::vector<std::string_view> values = words(rest);
        const LineReader reader(lineNumber, key, values);

        // "deck" is listed because it occurs once per program; the two flags catch its duplicates
        // instead.
        const bool repeatable = key == "span" || key == "window_too_long" || key == "clearance" ||
                                key == "elevation" || key == "deck";
        if (!repeatable && !seen.emplace(std::string(key), lineNumber).second) reader.fail(quoted(key) + " given twice");

        if (key == "line" || key == "crs") {
            if (rest.empty()) reader.fail(quoted(key) + " needs a value");
            (key == "line" ? record.line : record.crs) = std::string(rest);
        } else if (key == "segment") {
            reader.expectCount(1);
            const std::int64_t segment = reader.integer(0);
            // Checked in 64 bits before the cast, so that a large number cannot wrap into a valid
            // one.
            if (segment < 1 || segment > 1000000000) reader.fail("the segment number must be 1 or more");
            record.segment = static_cast<std::int32_t>(segment);
        } else if (key == "input") {
            reader.expectCount(1);
            record.input = reader.input(0);
        } else if (key == "inputs") {
            if (values.size() < 2) reader.fail("\"inputs\" names two or more inputs");
            for (std::size_t i = 0; i < values.size(); ++i) {
                const InputKind kind = reader.input(i);
                if (std::find(record.inputs.begin(), record.inputs.end(), kind) != record.inputs.end()) {
                    reader.fail("\"inputs\" names " + std::string(values[i]) + " twice");
                }
                record.inputs.push_back(kind);
            }
        } else if (key == "deck") {
            reader.expectCount(2);
            const Program program = reader.program(0);
            bool& sawIt = program == Program::edge ? sawEdgeDeck : sawDykeDeck;
            if (sawIt) reader.fail("the deck of " + std::string(values[0]) + " given twice");
            sawIt = true;
            (program == Program::edge ? record.edgeDeck : record.dykeDeck) = std::string(values[1]);
        } else if (key == "origin" || key == "line_direction" || key == "axis_direction") {
            reader.expectCount(2);
            const double x = reader.number(0);
            const double y = reader.number(1);
            if (key == "origin") {
                record.originX = x;
                record.originY = y;
            } else {
                checkUnit(reader, x, y);
                (key == "line_direction" ? record.lineDirectionX : record.axisDirectionX) = x;
                (key == "line_direction" ? record.lineDirectionY : record.axisDirectionY) = y;
            }
        } else if (key == "reversed") {
            reader.expectCount(1);
            record.reversed = reader.number(0);
        } else if (key == "upward") {
            reader.expectCount(1);
            record.upward = reader.number(0);
            if (!(record.upward >= 0.0)) reader.fail("\"upward\" cannot be negative");
        } else if (key == "azimuth" || key == "str" || key == "spacing" || key == "max_offset") {
            reader.expectCount(1);
            const double value = reader.number(0);
            // The last else takes whatever is left, so a key added to the condition above needs
            // its own branch here.
            if (key == "azimuth") record.azimuth = value;
            else if (key == "str") record.str = value;
            else if (key == "spacing") record.spacing = value;
            else record.maxOffset = value;
        } else if (key == "resampled") {
            reader.expectCount(1);
            if (values[0] != "yes" && values[0] != "no") reader.fail("\"resampled\" is yes or no");
            record.resampled = values[0] == "yes";
        } else if (key == "distances") {
            reader.expectCount(2);
            record.firstDistance = reader.number(0);
            record.lastDistance = reader.number(1);
        } else if (key == "readings" || key == "dropped") {
            reader.expectCount(1);
            const std::int64_t count = reader.integer(0);
            if (count < 0) reader.fail(quoted(key) + " cannot be negative");
            (key == "readings" ? record.readings : record.dropped) = count;
        } else if (key == "span") {
            reader.expectCount(4);
            const std::int64_t span = reader.integer(1);
            if (span < 1 || span > 999999) reader.fail("the span must be from 1 to 999999");
            record.spans.push_back({reader.program(0), static_cast<std::int32_t>(span), reader.number(2), reader.number(3)});
        } else if (key == "window_too_long") {
            reader.expectCount(2);
            record.unfitWindows.push_back({reader.program(0), reader.number(1)});
        } else if (key == "clearance" || key == "elevation") {
            reader.expectCount(2);
            auto& samples = key == "clearance" ? record.clearance : record.sensorElevation;
            const double distance = reader.number(0);
            // Strictly ascending, because valueAt searches by bisection and divides by the gap
            // between neighbours. Clearance and elevation are compared separately, so their lines
            // may be mixed.
            if (!samples.empty() && !(distance > samples.back().distance)) reader.fail("distances must ascend");
            samples.push_back({distance, reader.number(1)});
        } else {
            reader.fail("unknown entry " + quoted(key));
        }
    }
    // An empty text never enters the loop, so the first-line check has not run.
    if (lineNumber == 0) throw LineRecordError(1, "empty line record");
    for (const char* required : {"line", "segment", "origin", "line_direction", "axis_direction", "spacing"}) {
        if (!seen.count(required)) throw LineRecordError(0, "no " + quoted(required) + " entry");
    }
    if (!sawEdgeDeck || !sawDykeDeck) throw LineRecordError(0, "the decks of both programs must be named");
    // Waits until all lines are read because "input" may follow "inputs" or be absent.
    if (!record.inputs.empty() && std::find(record.inputs.begin(), record.inputs.end(), record.input) == record.inputs.end()) {
        throw LineRecordError(seen["inputs"], "\"inputs\" does not name the record's input " + quoted(inputKindName(record.input)));
    }
    const double cosine = record.lineDirectionX * record.axisDirectionX + record.lineDirectionY * record.axisDirectionY;
    // mapPoint divides by this cosine. An axis at right angles to the line gives 0 and is refused,
    // as is one pointing backwards along it.
    if (!(cosine > 1e-6)) throw LineRecordError(seen["axis_direction"], "the distance axis cannot be across the line");
    return record;
}

} // namespace solutions
