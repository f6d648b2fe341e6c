#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "forward/body.hpp"
#include "interpretation/sources.hpp"
#include "solutions/line_record.hpp"
#include "solutions/report_parser.hpp"

namespace pictures {

using namespace ::solutions;

// One solution as the picture needs it.
struct SectionSolution {
    Program program = Program::edge;
    std::int32_t span = 0;
    std::optional<double> x0;
    std::optional<double> depth;
    std::optional<double> dip;       // degrees, as reported
    std::optional<double> halfwidth; // dyke solutions only
    std::optional<double> susc;
    double windowLength = 0.0;       // in SectionData::windowUnit
    std::string description;         // shown as the symbol's tooltip
    std::optional<std::int64_t> cluster; // the cluster it belongs to
    std::string droppedBy;           // the option of the filter rule that dropped it; empty: kept
};

// A cluster of solutions: its medians, and the median absolute deviations of position and depth.
struct SectionCluster {
    std::int64_t id = 0;
    Program program = Program::edge;
    std::size_t count = 0;
    double x0 = 0.0;
    double depth = 0.0;
    double x0Spread = 0.0;
    double depthSpread = 0.0;
    std::optional<double> dip;
    std::optional<double> halfwidth;
    std::optional<double> susc;
    std::string description;
};

// What the solutions are coloured by.
enum class ColourBy { window, susc };

// How the section is laid out and what it shows.
struct PictureOptions {
    std::optional<double> verticalExaggeration; // depth scale over position scale; chosen to fit when none
    std::optional<double> topDepth;             // depth at the top of the section; 0 when none
    std::optional<double> maxDepth;             // depth at the foot; chosen from the data when none
    ColourBy colourBy = ColourBy::window;
    bool showDropped = false; // draw the solutions the filter dropped, faint; hidden otherwise
};

struct SectionData {
    std::string title;
    std::string subtitle;      // the survey parameters in words
    std::string sources;       // the files drawn from
    std::string positionUnit;  // empty when the deck's unit of position is not known
    std::string windowUnit;    // "m", or what the window lengths count
    std::string windowNote;    // how the window lengths were found, for the key
    std::optional<double> azimuth; // bearing of increasing position, degrees clockwise from north
    double effectiveInclination = 90.0; // I' of the deck, degrees: the reported dips depend on it
    InputKind input = InputKind::field; // what the deck's values are: the dips depend on it too
    std::vector<double> positions;
    std::vector<double> fieldValues;
    std::vector<SectionSolution> solutions;
    std::vector<SectionCluster> clusters;
    bool filtered = false; // a solution filter was applied
    std::vector<double> response; // the clusters' anomaly at the deck's positions; empty: none
    std::string responseNote;     // what the response is and how much it explains
    std::vector<forward::Body> trueBodies; // from a model file, depths below the ground
    double sensorHeight = 0.0;    // above the ground: added to the true bodies' depths
    std::vector<interpretation::Source> fittedSources; // the line's sources, depths below the sensor
    std::vector<double> sourceResponse; // their anomaly at the deck's positions; empty: none
    std::string sourceResponseNote;     // how much of the profile it explains
    bool showEdge = false;
    bool showDyke = false;
    PictureOptions options;
};

// The standalone SVG document: the profile panel above the depth section, both on one
// position axis, with a key of symbols, colours and sizes under them.
std::string renderSection(const SectionData& data);

// The compass name of a bearing in degrees, to 8 points: "N", "NE", ... "NW".
std::string compassPoint(double bearing);

} // namespace pictures
