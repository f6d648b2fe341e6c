#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "solutions/report_parser.hpp"

namespace depthsection {

using namespace ::solutions;

// One solution as the picture needs it.
struct SectionSolution {
    Program program = Program::edge;
    std::int32_t span = 0;
    std::optional<double> x0;
    std::optional<double> depth;
    std::optional<double> dip;       // degrees; 90 is vertical, less dips towards increasing position
    std::optional<double> halfwidth; // dyke solutions only
    std::optional<double> susc;
    double windowLength = 0.0;       // in SectionData::windowUnit
    std::string description;         // shown as the symbol's tooltip
};

// What the solutions are coloured by.
enum class ColourBy { window, susc };

// How the section is laid out and what it shows.
struct PictureOptions {
    std::optional<double> verticalExaggeration; // depth scale over position scale; chosen to fit when none
    std::optional<double> topDepth;             // depth at the top of the section; 0 when none
    std::optional<double> maxDepth;             // depth at the foot; chosen from the data when none
    ColourBy colourBy = ColourBy::window;
};

struct SectionData {
    std::string title;
    std::string subtitle;      // the survey parameters in words
    std::string sources;       // the files drawn from
    std::string positionUnit;  // empty when the deck's unit of position is not known
    std::string windowUnit;    // "m", or what the window lengths count
    std::string windowNote;    // how the window lengths were found, for the key
    std::optional<double> azimuth; // bearing of increasing position, degrees clockwise from north
    std::vector<double> positions;
    std::vector<double> fieldValues;
    std::vector<SectionSolution> solutions;
    bool showEdge = false;
    bool showDyke = false;
    PictureOptions options;
};

// The standalone SVG document: the profile panel above the depth section, both on one
// position axis, with a key of symbols, colours and sizes under them.
std::string renderSection(const SectionData& data);

// The compass name of a bearing in degrees, to 8 points: "N", "NE", ... "NW".
std::string compassPoint(double bearing);

} // namespace depthsection
