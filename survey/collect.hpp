#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interpretation/sources_table.hpp"
#include "solutions/filter_settings.hpp"
#include "solutions/solution_filter.hpp"
#include "pictures/section_picture.hpp"
#include "solutions/solution_table.hpp"
#include "survey/messages.hpp"

namespace survey {

// The filter's settings before the command line's: those of depthsection but for a cluster's
// core, which needs surveyClusterMin solutions within reach. A survey's lines are noisy, and the
// sliding windows of one span over noise give small runs of agreeing solutions; a source gives
// many over several spans.
inline constexpr std::int32_t surveyClusterMin = 6;
inline solutions::FilterSettings surveyFilterDefaults() {
    solutions::FilterSettings settings;
    settings.clusterMin = surveyClusterMin;
    return settings;
}
// With --cluster and no --max-misfit: the misfit a solution may have. Clusters of solutions
// whose models explain the readings about them weigh those that explain them best; noise gives
// runs of agreeing solutions whose models explain little of it.
inline constexpr double surveyMaxMisfit = 0.12;

// What acts on the gathered table before it is written (limits, agreement across spans,
// clusters). Passed through `collect` and `all` untouched.
struct TableChoices {
    solutions::FilterSettings filter = surveyFilterDefaults();
    std::optional<std::string> clusterCsv; // default folder/clusters.csv (with --cluster); "" for none
    // With --sources: the clusters read as sources and features, into folder/sources.csv and
    // folder/features.csv (none with --no-csv) and layers of the GIS file.
    std::optional<interpretation::SurveySourceSettings> sources;
};

// Applies the limits, the agreement test and the clustering of `choices` to the table.
solutions::FilterResult applyTableChoices(solutions::SolutionTable& table, const TableChoices& choices);

struct CollectOptions {
    std::string folder;
    std::optional<std::string> csv; // default folder/solutions.csv; "" for none
    std::optional<std::string> gis; // default folder/solutions + the format's extension; "" for none
    // An OGR vector driver (or an alias: gpkg, geojson, fgb, shp); none: the one the extension of
    // `gis` names, a GeoPackage when it names none.
    std::optional<std::string> format;
    bool spatialIndex = true;       // false: the GIS file is written without its spatial index
    bool pictures = true;           // index.html, map.svg and sections/ in the folder
    pictures::PictureOptions sections; // how the sections are drawn
    TableChoices table;
    // What the decks were made with that the folder does not keep (the declination, the line
    // data), when known: `all` gives it. Listed with the pictures' parameters.
    std::vector<std::pair<std::string, std::string>> deckParameters;
    bool quiet = false; // no summary lines: only warnings and failures
};

// The format of the GIS file when none is named: a GeoPackage, whose R-tree SQLite fills within
// a fixed page cache, so that collect's memory does not grow with the survey (OGR holds a
// FlatGeobuf file's whole index in memory until the file is closed).
inline constexpr const char* defaultGisFormat = "GPKG";

// The OGR driver that writes the GIS file of `options`. Raises solutions::GisFormatError.
std::string gisDriverOf(const CollectOptions& options);

// What makes the options unusable before anything is read (a GIS format OGR cannot write, a
// spatial index left out of a format that has none), as a message; none when they are fine.
std::optional<std::string> collectOptionsProblem(const CollectOptions& options);

// `magsurvey collect`: every report of the folder, checked against its deck and line record,
// into one table of solutions with map coordinates. Returns the exit status.
int collectSurvey(const CollectOptions& options, Messages& messages);

} // namespace survey
