#include "depthsection/command_line.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <tuple>
#include <set>
#include <utility>

#include "cli/info_options.hpp"
#include "files/file_names.hpp"
#include "interpretation/sources_options.hpp"

namespace depthsection {

namespace {

std::optional<double> parseNumber(std::string_view text) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

double parsePositive(std::string_view option, std::string_view text) {
    const std::optional<double> value = parseNumber(text);
    if (!value || !(*value > 0.0)) {
        throw UsageError(std::string(option) + " needs a positive number, not \"" + std::string(text) + "\"");
    }
    return *value;
}

// "TOP,BOTTOM": two depths, the top above the foot.
std::pair<double, double> parseDepthRange(std::string_view text) {
    const std::size_t comma = text.find(',');
    const std::optional<double> top = comma == std::string_view::npos ? std::nullopt : parseNumber(text.substr(0, comma));
    const std::optional<double> foot = comma == std::string_view::npos ? std::nullopt : parseNumber(text.substr(comma + 1));
    if (!top || !foot || !(*foot > *top)) {
        throw UsageError("--depth-range needs two depths TOP,BOTTOM with TOP above BOTTOM, not \"" + std::string(text) + "\"");
    }
    return {*top, *foot};
}

} // namespace

// Cut from the manual page depthsection(1) at build time, so the two say the same.
std::string_view helpText() { return cli::helpText("depthsection"); }

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    std::optional<std::string> unit;
    std::optional<std::string> depthRange;
    std::optional<std::string> exaggeration;
    std::optional<std::string> colour;
    std::optional<std::string> sensorHeight;
    std::set<std::string> filterOptionsSeen;
    std::optional<std::string> sourceReach;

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

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 1, "-") != 0) {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (name == "--show-dropped" || name == "-q" || name == "--quiet") {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
            (name == "--show-dropped" ? options.showDropped : options.quiet) = true;
            continue;
        }
        if (const solutions::FilterOption* filter = solutions::findFilterOption(name)) {
            if (!filterOptionsSeen.insert(name).second) throw UsageError(name + " given twice");
            std::string value;
            if (filter->kind == solutions::OptionKind::flag) {
                if (equals != std::string::npos) throw UsageError(name + " takes no value");
            } else if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                throw UsageError(name + " needs a value");
            }
            try {
                solutions::applyFilterOption(options.filter, *filter, value);
            } catch (const solutions::FilterOptionError& error) {
                throw UsageError(error.what());
            }
            continue;
        }
        std::optional<std::string>* target = nullptr;
        if (name == "--edge") target = &options.edgeReport;
        else if (name == "--dyke") target = &options.dykeReport;
        else if (name == "--csv") target = &options.csvFile;
        else if (name == "--svg") target = &options.svgFile;
        else if (name == "--unit") target = &unit;
        else if (name == "--line-record") target = &options.lineRecord;
        else if (name == "--model") target = &options.modelFile;
        else if (name == "--sensor-height") target = &sensorHeight;
        else if (name == "--depth-range") target = &depthRange;
        else if (name == "--ve") target = &exaggeration;
        else if (name == "--colour") target = &colour;
        else if (name == "--cluster-csv") target = &options.clusterCsvFile;
        else if (name == "--sources") target = &options.sourcesFile;
        else if (name == "--source-reach") target = &sourceReach;
        else throw UsageError("unknown option \"" + name + "\"");

        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            throw UsageError(name + " needs a value");
        }
        if (target->has_value()) throw UsageError(name + " given twice");
        if (value.empty() && target != &unit) throw UsageError(name + " needs a non-empty value");
        *target = value;
    }

    for (const std::string& argument : positional) {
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
    for (const std::optional<std::string>* other : {&options.csvFile, &options.svgFile}) {
        if (options.clusterCsvFile && *other && **other == *options.clusterCsvFile) {
            throw UsageError("--cluster-csv names the file of another output");
        }
    }
    if (options.clusterCsvFile && !options.filter.cluster) throw UsageError("--cluster-csv needs --cluster");
    for (const std::optional<std::string>* other : {&options.csvFile, &options.svgFile, &options.clusterCsvFile}) {
        if (options.sourcesFile && *other && **other == *options.sourcesFile) {
            throw UsageError("--sources names the file of another output");
        }
    }
    if (options.sourcesFile && !options.filter.cluster) throw UsageError("--sources needs --cluster");
    if (sourceReach) {
        if (!options.sourcesFile) throw UsageError("--source-reach needs --sources");
        interpretation::SurveySourceSettings settings;
        try {
            interpretation::applySourceOption(settings, *interpretation::findSourceOption("--source-reach"), *sourceReach);
        } catch (const interpretation::SourceOptionError& error) {
            throw UsageError(error.what());
        }
        options.sources = settings.sources;
    }
    try {
        solutions::checkFilterSettings(options.filter);
    } catch (const solutions::FilterOptionError& error) {
        throw UsageError(error.what());
    }
    if (unit) options.positionUnit = *unit;
    options.maxDepth = options.filter.maxDepth;
    if (options.maxDepth && depthRange) throw UsageError("--max-depth and --depth-range both set the depth range");
    if (depthRange) std::tie(options.topDepth, options.maxDepth) = parseDepthRange(*depthRange);
    if (sensorHeight) {
        const std::optional<double> height = parseNumber(*sensorHeight);
        if (!height || *height < 0.0) throw UsageError("--sensor-height needs a number of 0 or more, not \"" + *sensorHeight + "\"");
        options.sensorHeight = *height;
    }
    if (options.sensorHeight > 0.0 && !options.modelFile) throw UsageError("--sensor-height belongs to --model");
    if (exaggeration) options.verticalExaggeration = parsePositive("--ve", *exaggeration);
    if (colour) {
        if (*colour != "window" && *colour != "susc") {
            throw UsageError("--colour needs \"window\" or \"susc\", not \"" + *colour + "\"");
        }
        options.colourBySusc = *colour == "susc";
    }
    return options;
}

} // namespace depthsection
