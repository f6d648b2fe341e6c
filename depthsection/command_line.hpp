#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "interpretation/sources.hpp"
#include "solutions/filter_settings.hpp"

namespace depthsection {

struct Options {
    bool help = false;
    bool version = false;
    std::string deck;
    std::optional<std::string> edgeReport;
    std::optional<std::string> dykeReport;
    std::optional<std::string> csvFile;
    std::optional<std::string> svgFile;
    std::optional<std::string> lineRecord;
    std::optional<std::string> modelFile; // bodies of a magforward model, drawn as outlines
    double sensorHeight = 0.0;            // above the ground, added to the model's depths
    std::optional<std::string> clusterCsvFile;
    std::optional<std::string> sourcesFile; // the clusters read as sources (with --cluster)
    interpretation::SourceSettings sources;
    std::string positionUnit;       // label for positions and depths, e.g. "m"
    std::optional<double> maxDepth; // depth at the foot of the section, and the --max-depth limit
    std::optional<double> topDepth; // depth at the top of the section
    std::optional<double> verticalExaggeration;
    bool colourBySusc = false;      // colour by |susc| instead of window length
    bool showDropped = false;       // draw the solutions the filter dropped, faint
    solutions::FilterSettings filter;
    bool quiet = false;
};

using cli::UsageError;

// Reads the arguments after the program name. Raises UsageError.
Options parseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string_view helpText();

} // namespace depthsection
