/*
 * Turns the text of a model into bodies, one line at a time. readModel strips comments, skips
 * blank lines and hands the words of each remaining line to a fresh LineReader, which must receive
 * them all through add before body() checks them together and builds the result. Collecting first
 * lets the name=value items stand in any order. The words are views into the caller's text, and a
 * value is copied only when it is stored. The first fault ends the reading with a ModelError, so a
 * caller gets either all the bodies or none.
 */
#include "forward/model_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace forward {

namespace {

// The values each kind needs, besides the magnetisation.
const std::map<std::string_view, std::vector<std::string_view>> requiredValues = {
    {"polygon", {}},
    {"sheet", {"x0", "top", "width", "dip", "extent"}},
    {"dyke", {"x0", "top", "width", "dip", "extent"}},
    {"contact", {"x0", "top", "dip", "side"}},
};
// Accepted for every kind. body() insists on susc alone, and takes rem, rinc and rdec as all three
// or none.
const std::vector<std::string_view> magnetisationValues = {"susc", "rem", "rinc", "rdec"};

// The words are views into the line and last only as long as the text behind it. Runs of blanks
// give no empty words, so a line of blanks yields an empty list.
std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole text must be one finite number. "5m" gives nothing because parsing stops before the
// end, and "inf" and "nan" parse but fail the finiteness test. std::from_chars ignores the locale
// and takes no leading plus, hence the skipped sign.
std::optional<double> parseNumber(std::string_view text) {
    double value = 0.0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Gathers the words of one line, then builds its body. The kind must be a key of requiredValues,
// since at() throws otherwise, and it is held as a view that must outlive the reader.
class LineReader {
public:
    LineReader(std::int32_t number, std::string_view kind) : number_(number), kind_(kind) {}

    void add(std::string_view word) {
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) {
            addVertex(word);
            return;
        }
        const std::string name(word.substr(0, equals));
        const std::string_view value = word.substr(equals + 1);
        // Names are checked against this line's kind, so side= is refused on a sheet although a
        // contact needs it.
        const auto& required = requiredValues.at(kind_);
        const bool known = std::find(required.begin(), required.end(), name) != required.end() ||
                           std::find(magnetisationValues.begin(), magnetisationValues.end(), name) !=
                               magnetisationValues.end();
        if (!known) fail("a " + std::string(kind_) + " has no value \"" + name + "\"");
        if (texts_.count(name) != 0) fail(name + " is given twice");
        if (value.empty()) fail(name + " has no value");
        texts_[name] = std::string(value);
    }

    Body body() {
        Body body;
        body.line = number_;
        // The first missing name in table order is the one reported.
        for (std::string_view name : requiredValues.at(kind_)) {
            if (texts_.count(std::string(name)) == 0) fail("the " + std::string(kind_) + " needs " + std::string(name) + "=");
        }
        if (texts_.count("susc") == 0) fail("the " + std::string(kind_) + " needs susc= (the susceptibility, SI)");
        body.magnetisation.susceptibility = number("susc");
        if (texts_.count("rem") != 0) {
            if (texts_.count("rinc") == 0 || texts_.count("rdec") == 0) {
                fail("a remanent magnetisation (rem=) needs its rinc= and rdec=");
            }
            body.magnetisation.remanentIntensity = number("rem");
            body.magnetisation.remanentInclination = number("rinc");
            body.magnetisation.remanentDeclination = number("rdec");
        } else if (texts_.count("rinc") != 0 || texts_.count("rdec") != 0) {
            fail("rinc= and rdec= need the remanent intensity rem=");
        }
        if (kind_ == "polygon") {
            body.shape = PolygonShape{vertices_};
        } else if (kind_ == "contact") {
            const std::string& side = texts_.at("side");
            if (side != "left" && side != "right") fail("side must be left or right, not \"" + side + "\"");
            body.shape = ContactShape{number("x0"), number("top"), number("dip"), side == "right" ? 1 : -1};
        } else {
            // Only the extent may be "inf". Elsewhere number() refuses the word, because
            // parseNumber accepts finite values alone.
            const double extent = texts_.at("extent") == "inf" ? unlimited : number("extent");
            if (kind_ == "sheet") {
                body.shape = SheetShape{number("x0"), number("top"), number("width"), number("dip"), extent};
            } else {
                body.shape = DykeShape{number("x0"), number("top"), number("width"), number("dip"), extent};
            }
        }
        if (kind_ != "polygon" && !vertices_.empty()) fail("only a polygon takes vertices");
        // Runs once the shape and magnetisation are filled in, as it judges the finished body; an
        // empty text means no problem.
        const std::string problem = bodyProblem(body);
        if (!problem.empty()) fail(problem);
        return body;
    }

private:
    std::int32_t number_;
    std::string_view kind_;
    // Values stay as text until body(), because side and extent also take words that are not
    // finite numbers.
    std::map<std::string, std::string> texts_;
    std::vector<Vertex> vertices_;

    // Being noreturn, it lets callers go on as if the check had passed, as number() does when it
    // dereferences its optional.
    [[noreturn]] void fail(const std::string& message) const { throw ModelError(number_, message); }

    double number(const std::string& name) const {
        const std::string& text = texts_.at(name);
        const std::optional<double> value = parseNumber(text);
        if (!value) fail(name + " is not a number: \"" + text + "\"");
        return *value;
    }

    // Splits at the first comma: "100,50" is x 100 and z 50, while "1,2,3" fails because "2,3" is
    // no number. A malformed word is reported as such before the kind is considered.
    void addVertex(std::string_view word) {
        const std::size_t comma = word.find(',');
        const std::optional<double> x = comma == std::string_view::npos ? std::nullopt : parseNumber(word.substr(0, comma));
        const std::optional<double> z = comma == std::string_view::npos ? std::nullopt : parseNumber(word.substr(comma + 1));
        if (!x || !z) {
            fail("\"" + std::string(word) + "\" is neither name=value nor a vertex x,z");
        }
        if (kind_ != "polygon") fail("only a polygon takes vertices, not \"" + std::string(word) + "\"");
        vertices_.push_back({*x, *z});
    }
};

} // namespace

std::vector<Body> readModel(std::string_view text) {
    std::vector<Body> bodies;
    std::int32_t number = 0;
    // A byte-order mark, as some editors write before UTF-8 text.
    std::size_t start = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Without a final newline this steps past the size and ends the loop; with one, it lands
        // on the size, so no extra empty line is counted.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so that messages match the numbering
        // of the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        if (line.find('\0') != std::string_view::npos) throw ModelError(number, "the line holds a NUL byte");
        const std::vector<std::string_view> words = splitBlanks(line);
        if (words.empty()) continue;
        if (requiredValues.count(words.front()) == 0) {
            throw ModelError(number, "unknown body \"" + std::string(words.front()) +
                                         "\" (polygon, sheet, dyke or contact)");
        }
        // The kind is taken from the table's own key, which views a string literal and so outlives
        // the reader.
        LineReader reader(number, requiredValues.find(words.front())->first);
        for (std::size_t i = 1; i < words.size(); ++i) reader.add(words[i]);
        bodies.push_back(reader.body());
    }
    if (bodies.empty()) throw ModelError(0, "the model holds no body");
    return bodies;
}

} // namespace forward
