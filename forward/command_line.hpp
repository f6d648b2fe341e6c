#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "forward/anomaly.hpp"
#include "forward/line_stations.hpp"

namespace forward {

struct Options {
    bool help = false;
    bool version = false;
    bool quiet = false;
    std::string model;

    EarthField field;
    ProfileGeometry geometry;
    LineGeometry line;
    Component component = Component::field;

    // Stations: from, to and step, or a station file.
    std::optional<double> from, to, step;
    std::optional<std::string> stationFile;
    std::optional<std::string> positionDeck; // a deck whose profile positions are the stations
    double height = 0.0;

    Regional regional;
    double noise = 0.0;
    std::uint64_t seed = 1;
    std::vector<std::pair<double, double>> gaps;
    double dropout = 0.0;

    std::optional<std::string> deckFile;
    std::optional<std::string> lineRecordFile;
    std::vector<std::int64_t> spans;
    std::optional<double> tol;
    std::optional<std::string> csvFile;
    std::string lineName = "1";
    std::string dummy = "*";
    std::optional<std::string> outlineFile;
    std::optional<double> outlineDepth;
};

using cli::UsageError;

// Reads the arguments after the program name. Raises UsageError.
Options parseCommandLine(const std::vector<std::string>& arguments);

} // namespace forward
