#include "depthsection/command_line.hpp"

#include "cli/info_options.hpp"
#include "files/file_names.hpp"

namespace depthsection {

namespace {

using cli::OptionDefinition;

std::vector<OptionDefinition> optionDefinitions() {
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
    for (OptionDefinition& definition : solutions::filterOptionDefinitions()) definitions.push_back(std::move(definition));
    return definitions;
}

} // namespace

// Cut from the manual page depthsection(1) at build time, so the two say the same.
std::string_view helpText() { return cli::helpText("depthsection"); }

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

    const std::vector<std::string>& positional = parsed.operands();
    for (const std::string& argument : positional) {
        if (argument.find_first_not_of(" \t") == std::string::npos) throw UsageError("the deck name is blank");
    }
    if (positional.empty()) throw UsageError("no input deck given");
    if (positional.size() > 1) throw UsageError("more than one input deck given: \"" + positional[1] + "\"");
    options.deck = positional.front();
    if (!options.edgeReport && !options.dykeReport) throw UsageError("no report given (--edge or --dyke)");
    if (!options.csvFile && !options.svgFile && !options.clusterCsvFile) {
        throw UsageError("no output given (--csv, --svg or --cluster-csv)");
    }
    if (const auto shared = files::sharedStandardOutput(
            {{"--csv", options.csvFile}, {"--svg", options.svgFile}, {"--cluster-csv", options.clusterCsvFile}})) {
        throw UsageError(*shared);
    }
    if (options.csvFile && options.svgFile && *options.csvFile == *options.svgFile) {
        throw UsageError("--csv and --svg name the same file");
    }
    for (const std::optional<std::string>* other : {&options.csvFile, &options.svgFile}) {
        if (options.clusterCsvFile && *other && **other == *options.clusterCsvFile) {
            throw UsageError("--cluster-csv names the file of another output");
        }
    }
    if (options.clusterCsvFile && !parsed.has("--cluster")) throw UsageError("--cluster-csv needs --cluster");
    options.filter = solutions::readFilterSettings(parsed);
    options.positionUnit = parsed.text("--unit").value_or("");
    options.maxDepth = options.filter.maxDepth;
    if (const auto depthRange = parsed.numbers("--depth-range")) {
        if (options.maxDepth) throw UsageError("--max-depth and --depth-range both set the depth range");
        options.topDepth = (*depthRange)[0];
        options.maxDepth = (*depthRange)[1];
    }
    options.sensorHeight = parsed.number("--sensor-height").value_or(0.0);
    if (options.sensorHeight > 0.0 && !options.modelFile) throw UsageError("--sensor-height belongs to --model");
    options.verticalExaggeration = parsed.number("--ve");
    options.colourBySusc = parsed.text("--colour") == "susc";
    return options;
}

} // namespace depthsection
