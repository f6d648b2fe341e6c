/*
 * Turns the argument list into an Options value, or throws UsageError when the options do not fit
 * together. A table states the form and range of each option's value; the parser applies it, and
 * the code here copies the results over the defaults. Rules that involve several options come
 * last, once everything has been copied, and the first one broken decides the message. Requests
 * for help or the version return before any of this.
 */
#include "forward/command_line.hpp"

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

// Inclinations are angles from the horizontal; directions on the map (declination, azimuth,
// strike) may be written either way round and once over, but a number beyond a full turn is a
// mistake, not an angle.
const cli::Range inclination = cli::between(-90.0, 90.0, "degrees");
const cli::Range direction = cli::between(-360.0, 360.0, "degrees");

using cli::OptionDefinition;

std::vector<OptionDefinition> optionDefinitions() {
    // Two numbers in rising order; the description is given by hand to state that order in words.
    cli::Values gap = cli::numbers({}, 2, 2);
    gap.increasing = true;
    gap.description = "FROM,TO with TO greater than FROM";
    // The ranges given here are relied on below, where values are indexed and converted without
    // another test.
    return {
        {"--totf", "", OptionDefinition::value, "", "NT", cli::number(cli::positive())},
        {"--inc", "", OptionDefinition::value, "", "DEGREES", cli::number(inclination)},
        {"--dec", "", OptionDefinition::value, "", "DEGREES", cli::number(direction)},
        {"--azimuth", "", OptionDefinition::value, "", "DEGREES", cli::number(direction)},
        {"--strike", "", OptionDefinition::value, "", "DEGREES", cli::number(direction)},
        {"--from", "", OptionDefinition::value, "", "POSITION", cli::number()},
        {"--to", "", OptionDefinition::value, "", "POSITION", cli::number()},
        {"--step", "", OptionDefinition::value, "", "LENGTH", cli::number(cli::positive())},
        {"--stations", "", OptionDefinition::value, "", "FILE"},
        {"--positions-of", "", OptionDefinition::value, "", "DECK"},
        {"--height", "", OptionDefinition::value, "", "LENGTH", cli::number()},
        {"--origin", "", OptionDefinition::value, "", "X,Y", cli::numbers({}, 2, 2)},
        {"--component", "", OptionDefinition::value, "", "field|dx|dz", cli::choice({"field", "dx", "dz"})},
        {"--regional", "", OptionDefinition::value, "", "A[,B[,C]]", cli::numbers({}, 1, 3)},
        {"--noise", "", OptionDefinition::value, "", "NT", cli::number(cli::atLeast(0.0))},
        {"--seed", "", OptionDefinition::value, "", "N", cli::integer(cli::atLeast(0.0))},
        {"--gap", "", OptionDefinition::value, "", "FROM,TO", gap, true},
        {"--dropout", "", OptionDefinition::value, "", "FRACTION", cli::number({0.0, 1.0, false, true})},
        {"--deck", "", OptionDefinition::value, "", "FILE"},
        {"--spans", "", OptionDefinition::value, "", "LIST", cli::integers(cli::atLeast(1.0))},
        {"--tol", "", OptionDefinition::value, "", "LENGTH", cli::number(cli::positive())},
        {"--line-record", "", OptionDefinition::value, "", "FILE"},
        {"--csv", "", OptionDefinition::value, "", "FILE"},
        {"--line", "", OptionDefinition::value, "", "NAME"},
        {"--dummy", "", OptionDefinition::value, "", "TEXT"},
        {"--outline", "", OptionDefinition::value, "", "FILE"},
        {"--outline-depth", "", OptionDefinition::value, "", "DEPTH", cli::number(cli::positive())},
        {"--quiet", "-q", OptionDefinition::flag},
    };
}

} // namespace

// Defaults go in first, so that an option left out keeps its value through value_or.
Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    options.field.declination = defaultDeclination;
    options.geometry.azimuth = defaultAzimuth;
    options.line.azimuth = defaultAzimuth;
    options.height = defaultHeight;
    options.seed = defaultSeed;
    options.lineName = defaultLineName;
    options.dummy = defaultDummy;

    // Looked for before the parsing proper, so that help is given even on a line that lacks a
    // model file or the field. The caller must test these flags first, as the rest then holds only
    // defaults.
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

    const cli::Arguments parsed(arguments, optionDefinitions());
    // Kept as optionals because the field's strength and inclination have no default; their
    // absence is reported after the model file has been checked.
    const std::optional<double> totf = parsed.number("--totf");
    const std::optional<double> inc = parsed.number("--inc");
    options.field.declination = parsed.number("--dec").value_or(options.field.declination);
    // One option sets both azimuths, which keeps the direction of the map line and that of the
    // modelled profile equal.
    options.geometry.azimuth = options.line.azimuth = parsed.number("--azimuth").value_or(options.line.azimuth);
    // Left empty when not given, and ForwardModel then takes the profile itself as the section
    // axis.
    if (const auto strike = parsed.number("--strike")) options.geometry.strike = *strike;
    if (const auto origin = parsed.numbers("--origin")) {
        options.line.originX = (*origin)[0];
        options.line.originY = (*origin)[1];
    }
    if (const auto component = parsed.text("--component")) {
        // The last branch takes whatever is neither field nor dx. A word added to the choices in
        // the table needs a branch here too, or it would be read as dz.
        options.component = *component == "field" ? Component::field : *component == "dx" ? Component::dx : Component::dz;
    }
    options.from = parsed.number("--from");
    options.to = parsed.number("--to");
    options.step = parsed.number("--step");
    options.stationFile = parsed.text("--stations");
    options.positionDeck = parsed.text("--positions-of");
    options.height = parsed.number("--height").value_or(options.height);
    if (const auto terms = parsed.numbers("--regional")) {
        // Terms left out are zero: "50,0.2" gives 50, 0.2 and 0.
        options.regional = {(*terms)[0], terms->size() > 1 ? (*terms)[1] : 0.0, terms->size() > 2 ? (*terms)[2] : 0.0};
    }
    options.noise = parsed.number("--noise").value_or(options.noise);
    // The table's lower bound of 0 keeps the cast from turning a negative seed into a huge one.
    if (const auto seed = parsed.integer("--seed")) options.seed = static_cast<std::uint64_t>(*seed);
    // The option may be repeated, and each use adds one pair: "10,20" becomes a gap from 10 to 20.
    for (const std::vector<double>& gap : parsed.numberLists("--gap")) options.gaps.emplace_back(gap[0], gap[1]);
    options.dropout = parsed.number("--dropout").value_or(options.dropout);
    options.deckFile = parsed.text("--deck");
    options.lineRecordFile = parsed.text("--line-record");
    // An empty list stands for an option not given, which the checks on the deck depend on.
    options.spans = parsed.integers("--spans").value_or(std::vector<std::int64_t>{});
    options.tol = parsed.number("--tol");
    options.csvFile = parsed.text("--csv");
    options.lineName = parsed.text("--line").value_or(options.lineName);
    options.dummy = parsed.text("--dummy").value_or(options.dummy);
    options.outlineFile = parsed.text("--outline");
    options.outlineDepth = parsed.number("--outline-depth");
    options.quiet = parsed.has("--quiet");
    const std::vector<std::string>& positional = parsed.operands();

    if (positional.empty()) throw UsageError("no model file given");
    if (positional.size() > 1) throw UsageError("more than one model file given: \"" + positional[1] + "\"");
    options.model = positional.front();
    if (!totf || !inc) throw UsageError("the Earth's field needs --totf and --inc");
    options.field.intensity = *totf;
    options.field.inclination = *inc;

    // Any one of --from, --to and --step counts as the whole group. So --from with --stations
    // makes two sources and is refused here, while --from alone makes one and is refused below as
    // incomplete.
    const int sources = ((options.from || options.to || options.step) ? 1 : 0) + (options.stationFile ? 1 : 0) +
                        (options.positionDeck ? 1 : 0);
    if (sources > 1) throw UsageError("give one of --from, --to and --step, --stations or --positions-of");
    if (!options.stationFile && !options.positionDeck && !(options.from && options.to && options.step)) {
        throw UsageError("the stations need --from, --to and --step, --stations or --positions-of");
    }
    // The line record is not counted as an output, since it only accompanies a deck.
    if (!options.deckFile && !options.csvFile && !options.outlineFile) {
        throw UsageError("no output given (--deck, --csv or --outline)");
    }
    if (options.deckFile && (options.spans.empty() || !options.tol)) throw UsageError("--deck needs --spans and --tol");
    // The reverse of the rule above: options that would have no effect without a deck are refused
    // rather than ignored.
    if (!options.deckFile && (!options.spans.empty() || options.tol || options.lineRecordFile)) {
        throw UsageError("--spans, --tol and --line-record belong to --deck");
    }
    // Comes before the comparison of names, so that outputs sharing standard output get their own
    // message.
    if (const auto shared = files::sharedStandardOutput({{"--deck", options.deckFile}, {"--line-record", options.lineRecordFile},
                                                         {"--csv", options.csvFile}, {"--outline", options.outlineFile}})) {
        throw UsageError(*shared);
    }
    // Points into options, which outlives the list, so no name is copied. The loops below take
    // each of the six pairs once, skip outputs not given and compare the names as written.
    const std::vector<const std::optional<std::string>*> outputs = {&options.deckFile, &options.lineRecordFile,
                                                                     &options.csvFile, &options.outlineFile};
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            if (*outputs[a] && *outputs[b] && **outputs[a] == **outputs[b]) throw UsageError("two outputs name the same file \"" + **outputs[a] + "\"");
        }
    }
    // The deck's name can be dereferenced here because a line record without a deck was refused
    // above. The record has to name a file, which a deck on standard output does not have.
    if (options.lineRecordFile && files::isStandardOutput(*options.deckFile)) {
        throw UsageError("--line-record names the deck's file, and --deck - writes the deck to standard output");
    }
    return options;
}

} // namespace forward
