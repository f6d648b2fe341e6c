#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/staged_file.hpp"

namespace solutions {

enum class GisFieldType { integer, real, text };

// One attribute of a layer's features, one value per feature. Integer and real fields keep
// their values in `numbers` (none: null), text fields in `texts`.
struct GisField {
    std::string name;
    GisFieldType type = GisFieldType::real;
    std::vector<std::optional<double>> numbers;
    std::vector<std::string> texts;
};

// A layer of points: feature i lies at (x[i], y[i]) in the output's CRS, or has no geometry
// when either is missing.
struct GisLayer {
    std::string name;
    std::vector<std::optional<double>> x, y;
    std::vector<GisField> fields;
};

// Where and how layers are written.
struct GisOutput {
    std::string path;
    std::string driver = "GPKG"; // an OGR vector driver's short name: GPKG, GeoJSON, FlatGeobuf, "ESRI Shapefile"
    std::string crs;             // anything OGR reads as a CRS ("EPSG:32633", WKT, PROJ string); empty: none
    bool spatialIndex = true;    // false: asks the driver for no spatial index (see gisDriverHasSpatialIndexOption)
};

// The OGR driver for a --format value, by its short name or a usual alias ("gpkg",
// "geojson", "fgb", "shp", any case). Empty when OGR has no such vector driver that writes.
std::string gisDriverName(std::string_view format);

// Whether one file of `driver` holds several layers (GeoPackage does; GeoJSON, FlatGeobuf and
// Shapefile hold one).
bool gisDriverHoldsManyLayers(const std::string& driver);

// Whether the driver's layers take the SPATIAL_INDEX creation option (GeoPackage, FlatGeobuf,
// Shapefile do; GeoJSON does not).
bool gisDriverHasSpatialIndexOption(const std::string& driver);

// The file extension the driver writes (".gpkg", ".geojson", ".fgb", ".shp").
std::string gisDriverExtension(const std::string& driver);

// Writes `layers` through OGR into memory and stages every file the driver makes (a Shapefile
// makes .shp, .shx, .dbf, .prj) beside output.path; nothing is renamed until the caller commits
// the staged files. Raises files::OutputError naming output.path.
void stageGisLayers(const GisOutput& output, const std::vector<GisLayer>& layers,
                    std::vector<std::unique_ptr<files::StagedFile>>& staged);

} // namespace solutions
