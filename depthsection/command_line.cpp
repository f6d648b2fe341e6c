/*
 * Turns the argument list into a checked Options value or raises UsageError. A table of option
 * definitions drives the general parser; its results are copied into Options and then tested for
 * combinations the table does not express, such as outputs without a report. Output names are
 * compared here as plain text only; the run compares them again as files once the command line has
 * been accepted.
 */
#include "depthsection/command_line.hpp"

#include "cli/info_options.hpp"
#include "files/file_names.hpp"
#include "interpretation/sources_options.hpp"

namespace depthsection {

namespace {

using cli::OptionDefinition;

std::vector<OptionDefinition> optionDefinitions() {
    // parseCommandLine reads elements 0 and 1 of this option's value, so the count must stay fixed
    // at two. Increasing order makes the first one the shallower depth: 10,50 is a range and 50,10
    // is not.
    cli::Values depthRange = cli::numbers({}, 2, 2);
    depthRange.increasing = true;
    depthRange.description = "two depths TOP,BOTTOM with TOP above BOTTOM";
    std::vector<OptionDefinition> definitions = {
        {"--edge", "", OptionDefinition::value, "", "REPORT"},
        {"--dyke", "", OptionDefinition::value, "", "REPORT"},
        {"--csv", "", OptionDefinition::value, "", "FILE"},
        {"--svg", "", OptionDefinition::value, "", "FILE"},
        {"--unit", "", OptionDefinition::value, "", "TEXT", cli::textOrEmpty()},
        {"--line-record", "", OptionDefinition::value, "", "FILE"},
        {"--model", "", OptionDefinition::value, "", "FILE"},
        {"--sensor-height", "", OptionDefinition::value, "", "HEIGHT", cli::number(cli::atLeast(0.0))},
        {"--depth-range", "", OptionDefinition::value, "", "TOP,BOTTOM", depthRange},
        {"--ve", "", OptionDefinition::value, "", "FACTOR", cli::number(cli::positive())},
        {"--colour", "", OptionDefinition::value, "", "window|susc", cli::choice({"window", "susc"})},
        {"--cluster-csv", "", OptionDefinition::value, "", "FILE"},
        {"--show-dropped", "", OptionDefinition::flag},
        {"--quiet", "-q", OptionDefinition::flag},
    };
    // --cluster is asked about in parseCommandLine but is not in the table above; it comes with
    // this shared list, which readFilterSettings reads back from the same parsed arguments.
    for (OptionDefinition& definition : solutions::filterOptionDefinitions()) definitions.push_back(std::move(definition));
    // A line's sources go to a file of their own here; their reach is spelt as in magsurvey.
    definitions.push_back({"--sources", "", OptionDefinition::value, "", "FILE"});
    for (const solutions::FilterOption& option : interpretation::sourceOptions()) {
        if (option.definition.name == "--source-reach") definitions.push_back(option.definition);
    }
    return definitions;
}

} // namespace

// Cut from the manual page depthsection(1) at build time, so the two say the same.
std::string_view helpText() { return cli::helpText("depthsection"); }

// The checks run in a fixed order, and the first rule broken is the one reported. After a help or
// version request the other fields keep their defaults and the deck is empty, so a caller must
// look at those two flags first.
Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    // Help and version win over everything else on the line, so that it works even beside a mistake.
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
    options.edgeReport = parsed.text("--edge");
    options.dykeReport = parsed.text("--dyke");
    options.csvFile = parsed.text("--csv");
    options.svgFile = parsed.text("--svg");
    options.lineRecord = parsed.text("--line-record");
    options.modelFile = parsed.text("--model");
    options.clusterCsvFile = parsed.text("--cluster-csv");
    options.showDropped = parsed.has("--show-dropped");
    options.quiet = parsed.has("--quiet");
    options.sourcesFile = parsed.text("--sources");

    const std::vector<std::string>& positional = parsed.operands();
    for (const std::string& argument : positional) {
        // An empty argument is caught here too, since the search then finds nothing. The test
        // comes before the count of operands, so a blank name gets this message whatever else was
        // given.
        if (argument.find_first_not_of(" \t") == std::string::npos) throw UsageError("the deck name is blank");
    }
    if (positional.empty()) throw UsageError("no input deck given");
    if (positional.size() > 1) throw UsageError("more than one input deck given: \"" + positional[1] + "\"");
    options.deck = positional.front();
    if (!options.edgeReport && !options.dykeReport) throw UsageError("no report given (--edge or --dyke)");
    if (!options.csvFile && !options.svgFile && !options.clusterCsvFile && !options.sourcesFile) {
        throw UsageError("no output given (--csv, --svg, --cluster-csv or --sources)");
    }
    if (const auto shared = files::sharedStandardOutput({{"--csv", options.csvFile}, {"--svg", options.svgFile},
                                                         {"--cluster-csv", options.clusterCsvFile},
                                                         {"--sources", options.sourcesFile}})) {
        throw UsageError(*shared);
    }
    if (options.csvFile && options.svgFile && *options.csvFile == *options.svgFile) {
        throw UsageError("--csv and --svg name the same file");
    }
    // The loop runs over pointers to avoid copying the optionals: the first dereference reaches
    // the optional, the second its text.
    for (const std::optional<std::string>* other : {&options.csvFile, &options.svgFile}) {
        if (options.clusterCsvFile && *other && **other == *options.clusterCsvFile) {
            throw UsageError("--cluster-csv names the file of another output");
        }
    }
    // Both this output and --sources are written from the clusters in the filter result, which
    // --cluster asks for.
    if (options.clusterCsvFile && !parsed.has("--cluster")) throw UsageError("--cluster-csv needs --cluster");
    for (const std::optional<std::string>* other : {&options.csvFile, &options.svgFile, &options.clusterCsvFile}) {
        if (options.sourcesFile && *other && **other == *options.sourcesFile) {
            throw UsageError("--sources names the file of another output");
        }
    }
    if (options.sourcesFile && !parsed.has("--cluster")) throw UsageError("--sources needs --cluster");
    // The percent mark is kept beside the number, so 50 and 50% stay different settings. Without
    // the option the defaults of SourceSettings stand.
    if (const auto reach = parsed.numberOrPercent("--source-reach")) {
        if (!options.sourcesFile) throw UsageError("--source-reach needs --sources");
        options.sources.reach = {reach->value, reach->percent};
    }
    options.filter = solutions::readFilterSettings(parsed);
    options.positionUnit = parsed.text("--unit").value_or("");
    // One limit serves two ends: it is part of the filter and also sets the foot of the drawn
    // section. --depth-range changes the drawing alone, so with 10,50 the filter's own maxDepth
    // stays unset.
    options.maxDepth = options.filter.maxDepth;
    if (const auto depthRange = parsed.numbers("--depth-range")) {
        if (options.maxDepth) throw UsageError("--max-depth and --depth-range both set the depth range");
        options.topDepth = (*depthRange)[0];
        options.maxDepth = (*depthRange)[1];
    }
    options.sensorHeight = parsed.number("--sensor-height").value_or(0.0);
    // The value is tested rather than the option's presence, so an explicit 0 without --model is
    // accepted, being the same as the default.
    if (options.sensorHeight > 0.0 && !options.modelFile) throw UsageError("--sensor-height belongs to --model");
    options.verticalExaggeration = parsed.number("--ve");
    // An absent --colour compares unequal to "susc", which leaves colouring by window length.
    options.colourBySusc = parsed.text("--colour") == "susc";
    return options;
}

} // namespace depthsection
