#include "forward/command_line.hpp"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "cli/info_options.hpp"
#include "files/file_names.hpp"

namespace forward {

namespace {

// Defaults of the optional values; the manual page magforward(1) states the same.
constexpr double defaultDeclination = 0.0;
constexpr double defaultAzimuth = 0.0;
constexpr double defaultHeight = 0.0;
constexpr std::uint64_t defaultSeed = 1;
constexpr const char* defaultLineName = "1";
constexpr const char* defaultDummy = "*";

double parseNumber(const std::string& option, std::string_view text) {
    double value = 0.0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        throw UsageError(option + " needs a number, not \"" + std::string(text) + "\"");
    }
    return value;
}

std::vector<double> parseNumbers(const std::string& option, std::string_view text, std::size_t least, std::size_t most) {
    std::vector<double> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        values.push_back(parseNumber(option, text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (values.size() < least || values.size() > most) {
        throw UsageError(option + " needs " + (least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most)) +
                         " comma-separated numbers, not \"" + std::string(text) + "\"");
    }
    return values;
}

std::int64_t parseInteger(const std::string& option, std::string_view text) {
    std::int64_t value = 0;
    const char* begin = text.data();
    if (!text.empty() && text.front() == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        throw UsageError(option + " needs an integer, not \"" + std::string(text) + "\"");
    }
    return value;
}

// Inclinations are angles from the horizontal; directions on the map (declination, azimuth,
// strike) may be written either way round and once over, but a number beyond a full turn is a
// mistake, not an angle.
constexpr double steepestInclination = 90.0;
constexpr double widestDirection = 360.0;

double angle(const std::string& option, double value, double limit) {
    if (!(value >= -limit && value <= limit)) {
        throw UsageError(option + " must lie from -" + std::to_string(static_cast<int>(limit)) + " to " +
                         std::to_string(static_cast<int>(limit)) + " degrees");
    }
    return value;
}

double positive(const std::string& option, double value) {
    if (!(value > 0.0)) throw UsageError(option + " must be greater than 0");
    return value;
}

} // namespace

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    options.field.declination = defaultDeclination;
    options.geometry.azimuth = defaultAzimuth;
    options.line.azimuth = defaultAzimuth;
    options.height = defaultHeight;
    options.seed = defaultSeed;
    options.lineName = defaultLineName;
    options.dummy = defaultDummy;

    switch (cli::findInfoOption(arguments)) {
    case cli::InfoRequest::help:
        options.help = true;
        return options;
    case cli::InfoRequest::version:
        options.version = true;
        return options;
    case cli::InfoRequest::none:
        break;
    }

    std::optional<double> totf, inc;
    std::set<std::string> seen;
    std::vector<std::string> positional;
    using Handler = std::function<void(const std::string&, const std::string&)>;
    const std::map<std::string, Handler> handlers = {
        {"--totf", [&](const std::string& o, const std::string& v) { totf = positive(o, parseNumber(o, v)); }},
        {"--inc", [&](const std::string& o, const std::string& v) { inc = angle(o, parseNumber(o, v), steepestInclination); }},
        {"--dec", [&](const std::string& o, const std::string& v) { options.field.declination = angle(o, parseNumber(o, v), widestDirection); }},
        {"--azimuth", [&](const std::string& o, const std::string& v) {
             options.geometry.azimuth = options.line.azimuth = angle(o, parseNumber(o, v), widestDirection);
         }},
        {"--strike", [&](const std::string& o, const std::string& v) { options.geometry.strike = angle(o, parseNumber(o, v), widestDirection); }},
        {"--origin", [&](const std::string& o, const std::string& v) {
             const std::vector<double> xy = parseNumbers(o, v, 2, 2);
             options.line.originX = xy[0];
             options.line.originY = xy[1];
         }},
        {"--component", [&](const std::string& o, const std::string& v) {
             if (v == "field") options.component = Component::field;
             else if (v == "dx") options.component = Component::dx;
             else if (v == "dz") options.component = Component::dz;
             else throw UsageError(o + " must be field, dx or dz, not \"" + v + "\"");
         }},
        {"--from", [&](const std::string& o, const std::string& v) { options.from = parseNumber(o, v); }},
        {"--to", [&](const std::string& o, const std::string& v) { options.to = parseNumber(o, v); }},
        {"--step", [&](const std::string& o, const std::string& v) { options.step = positive(o, parseNumber(o, v)); }},
        {"--stations", [&](const std::string&, const std::string& v) { options.stationFile = v; }},
        {"--positions-of", [&](const std::string&, const std::string& v) { options.positionDeck = v; }},
        {"--height", [&](const std::string& o, const std::string& v) { options.height = parseNumber(o, v); }},
        {"--regional", [&](const std::string& o, const std::string& v) {
             const std::vector<double> terms = parseNumbers(o, v, 1, 3);
             options.regional = {terms[0], terms.size() > 1 ? terms[1] : 0.0, terms.size() > 2 ? terms[2] : 0.0};
         }},
        {"--noise", [&](const std::string& o, const std::string& v) {
             options.noise = parseNumber(o, v);
             if (options.noise < 0.0) throw UsageError(o + " must not be negative");
         }},
        {"--seed", [&](const std::string& o, const std::string& v) {
             const std::int64_t seed = parseInteger(o, v);
             if (seed < 0) throw UsageError(o + " must not be negative");
             options.seed = static_cast<std::uint64_t>(seed);
         }},
        {"--gap", [&](const std::string& o, const std::string& v) {
             const std::vector<double> range = parseNumbers(o, v, 2, 2);
             if (!(range[1] > range[0])) throw UsageError(o + " needs FROM,TO with TO greater than FROM");
             options.gaps.emplace_back(range[0], range[1]);
         }},
        {"--dropout", [&](const std::string& o, const std::string& v) {
             options.dropout = parseNumber(o, v);
             if (options.dropout < 0.0 || options.dropout >= 1.0) throw UsageError(o + " must lie from 0 up to below 1");
         }},
        {"--deck", [&](const std::string&, const std::string& v) { options.deckFile = v; }},
        {"--line-record", [&](const std::string&, const std::string& v) { options.lineRecordFile = v; }},
        {"--spans", [&](const std::string& o, const std::string& v) {
             std::size_t start = 0;
             for (;;) {
                 const std::size_t comma = v.find(',', start);
                 const std::int64_t span = parseInteger(o, v.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                 if (span < 1) throw UsageError(o + " needs spans of 1 or more");
                 options.spans.push_back(span);
                 if (comma == std::string::npos) break;
                 start = comma + 1;
             }
         }},
        {"--tol", [&](const std::string& o, const std::string& v) { options.tol = positive(o, parseNumber(o, v)); }},
        {"--csv", [&](const std::string&, const std::string& v) { options.csvFile = v; }},
        {"--line", [&](const std::string&, const std::string& v) { options.lineName = v; }},
        {"--dummy", [&](const std::string&, const std::string& v) { options.dummy = v; }},
        {"--outline", [&](const std::string&, const std::string& v) { options.outlineFile = v; }},
        {"--outline-depth", [&](const std::string& o, const std::string& v) { options.outlineDepth = positive(o, parseNumber(o, v)); }},
    };

    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (name == "-q" || name == "--quiet") {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
            options.quiet = true;
            continue;
        }
        const auto handler = handlers.find(name);
        if (handler == handlers.end()) throw UsageError("unknown option \"" + name + "\"");
        std::string value;
        if (equals != std::string::npos) value = argument.substr(equals + 1);
        else if (i + 1 < arguments.size()) value = arguments[++i];
        else throw UsageError(name + " needs a value");
        if (name != "--gap" && !seen.insert(name).second) throw UsageError(name + " given twice");
        if (value.empty()) throw UsageError(name + " needs a non-empty value");
        handler->second(name, value);
    }

    if (positional.empty()) throw UsageError("no model file given");
    if (positional.size() > 1) throw UsageError("more than one model file given: \"" + positional[1] + "\"");
    options.model = positional.front();
    if (!totf || !inc) throw UsageError("the Earth's field needs --totf and --inc");
    options.field.intensity = *totf;
    options.field.inclination = *inc;

    const int sources = ((options.from || options.to || options.step) ? 1 : 0) + (options.stationFile ? 1 : 0) +
                        (options.positionDeck ? 1 : 0);
    if (sources > 1) throw UsageError("give one of --from, --to and --step, --stations or --positions-of");
    if (!options.stationFile && !options.positionDeck && !(options.from && options.to && options.step)) {
        throw UsageError("the stations need --from, --to and --step, --stations or --positions-of");
    }
    if (!options.deckFile && !options.csvFile && !options.outlineFile) {
        throw UsageError("no output given (--deck, --csv or --outline)");
    }
    if (options.deckFile && (options.spans.empty() || !options.tol)) throw UsageError("--deck needs --spans and --tol");
    if (!options.deckFile && (!options.spans.empty() || options.tol || options.lineRecordFile)) {
        throw UsageError("--spans, --tol and --line-record belong to --deck");
    }
    if (const auto shared = files::sharedStandardOutput({{"--deck", options.deckFile}, {"--line-record", options.lineRecordFile},
                                                         {"--csv", options.csvFile}, {"--outline", options.outlineFile}})) {
        throw UsageError(*shared);
    }
    const std::vector<const std::optional<std::string>*> outputs = {&options.deckFile, &options.lineRecordFile,
                                                                     &options.csvFile, &options.outlineFile};
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (*outputs[a] && *outputs[b] && **outputs[a] == **outputs[b]) throw UsageError("two outputs name the same file \"" + **outputs[a] + "\"");
        }
    }
    if (options.lineRecordFile && files::isStandardOutput(*options.deckFile)) {
        throw UsageError("--line-record names the deck's file, and --deck - writes the deck to standard output");
    }
    return options;
}

} // namespace forward
