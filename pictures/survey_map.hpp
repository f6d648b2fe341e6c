#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pictures {

// One survey line (or segment) on the map, as the line record places it.
struct MapLine {
    std::string name;
    double startX = 0.0, startY = 0.0; // map coordinates of its first and last reading
    double endX = 0.0, endY = 0.0;
    std::string sectionLink;           // relative address of its section picture; empty when none
};

// A source on the map: a cluster centre (count its members) or a lone solution (count 1).
struct MapSource {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;     // below the sensor, metres
    std::int64_t count = 1;
    std::string description; // tooltip
};

struct SurveyMap {
    std::string title;
    std::string crs;            // as given to PROJ, e.g. "EPSG:32633"; map units are metres
    std::vector<MapLine> lines;
    std::vector<MapSource> sources;
    bool sourcesAreClusters = false;
};

// The width of the survey page, which the map fills.
inline constexpr double surveyMapWidth = 1040;

// The plan map: lines thin, each linked to its section; sources coloured by depth and sized
// by count, with keys, a scale bar, a grid-north arrow and the CRS. `standalone` gives a whole
// SVG document; otherwise an <svg> element to be placed in an HTML page. The map and its key fill
// `width`; the map is as tall as the survey's shape makes it, up to a limit beyond which a tall
// survey is drawn narrower. Labels of lines and ticks that would touch one another are left out.
std::string renderSurveyMap(const SurveyMap& map, bool standalone = true, double width = surveyMapWidth);

} // namespace pictures
