#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpretation/sources.hpp"

namespace pictures {

// One survey line (or segment) on the map, as the line record places it.
struct MapLine {
    std::string name;
    double startX = 0.0, startY = 0.0; // map coordinates of its first and last reading
    double endX = 0.0, endY = 0.0;
    std::string sectionLink;           // relative address of its section picture; empty when none
    double acrossAxis = 90.0; // degrees from grid north, 0 to 180, across its decks' distance axis
};

// A source on the map: a cluster centre (count its members) or a lone solution (count 1).
struct MapSource {
    double x = 0.0;
    double y = 0.0;
    double depth = 0.0;     // below the sensor, metres
    std::int64_t count = 1;
    std::string description; // tooltip
};

// A source found on a line, read as a body (interpretation::Source), where the map has it.
struct MapBody {
    interpretation::SourceKind kind = interpretation::SourceKind::sheet;
    double x = 0.0;
    double y = 0.0;
    double strike = 0.0;     // of its tick, degrees from grid north
    std::string description; // tooltip
};

// A feature: sources of one kind lined up across lines, drawn through them and labelled with
// their median depth.
struct MapFeature {
    interpretation::SourceKind kind = interpretation::SourceKind::sheet;
    std::vector<std::pair<double, double>> path; // its sources' map points, line by line
    double depth = 0.0;      // median of its sources', metres below the sensor
    std::string description; // tooltip
};

struct SurveyMap {
    std::string title;
    std::string crs;            // as given to PROJ, e.g. "EPSG:32633"; map units are metres
    std::vector<MapLine> lines;
    std::vector<MapSource> sources;
    bool sourcesAreClusters = false;
    bool thinned = false; // each source stands for those close to it (MapSourceSample)
    std::vector<MapBody> bodies;
    std::vector<MapFeature> features;
};

// The width of the survey page, which the map fills.
inline constexpr double surveyMapWidth = 1040;

// The plan map: lines thin, each linked to its section; sources coloured by depth and sized
// by count; over them the features as lines in the colour of their kind, each labelled with its
// median depth where the label finds room, and the bodies, one symbol and colour per kind with a
// tick along their strike; with keys, a scale bar, a grid-north arrow and the CRS. `standalone` gives a whole
// SVG document; otherwise an <svg> element to be placed in an HTML page. The map and its key fill
// `width`; the map is as tall as the survey's shape makes it, up to a limit beyond which a tall
// survey is drawn narrower. Labels of lines and ticks that would touch one another are left out.
std::string renderSurveyMap(const SurveyMap& map, bool standalone = true, double width = surveyMapWidth);

// About as many sources as a map of the page's size shows apart; more only hide one another.
inline constexpr std::size_t mostMapSources = 4000;

// The map's frame cut into about `most` square cells, numbered row by row.
class MapCells {
public:
    MapCells(const SurveyMap& map, std::size_t most, double width = surveyMapWidth);
    // The cell of a map point; none outside the frame.
    std::optional<std::size_t> cellOf(double x, double y) const;

private:
    double west_ = 0.0, north_ = 0.0, metresPerCell_ = 1.0;
    std::size_t columns_ = 1, rows_ = 1;
};

// The bodies a map draws: all of them while there are at most `most`; beyond, the first in each
// cell (MapCells), whose tooltip says how many it stands for, and none outside the frame.
std::vector<MapBody> sampleBodies(const SurveyMap& map, std::vector<MapBody> bodies, std::size_t most = mostMapSources);

// The sources of a map, gathered one by one once its lines are known (they set the frame): all of
// them while there are at most `most`; beyond, the frame is cut into about `most` square cells
// and each cell keeps the source of the largest count in it (the first of equal ones), whose
// tooltip then says how many it stands for, and sources outside the frame are left out. So it
// holds at most about `most` sources however many come.
class MapSourceSample {
public:
    explicit MapSourceSample(const SurveyMap& map, std::size_t most = mostMapSources, double width = surveyMapWidth);

    // A source; `describe` gives its tooltip, and is asked only while the source is kept.
    void add(double x, double y, double depth, std::int64_t count, const std::function<std::string()>& describe);
    std::size_t added() const { return added_; }
    bool thinned() const { return thinned_; }
    // The sources to draw: in the order added, or by cell once thinned. `what` names the sources
    // in a tooltip of a cell ("solutions").
    std::vector<MapSource> sources(std::string_view what) const;

private:
    struct Kept {
        MapSource source;
        std::size_t members = 1;
    };
    void keepInCell(Kept kept);

    std::size_t most_;
    MapCells grid_;
    std::size_t added_ = 0;
    bool thinned_ = false;
    std::vector<Kept> listed_;
    std::map<std::size_t, Kept> cells_;
};

} // namespace pictures
