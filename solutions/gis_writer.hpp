#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/staged_file.hpp"

namespace solutions {

enum class GisFieldType { integer, real, text };

struct GisVertex {
    double x = 0.0, y = 0.0;
};

// Where a layer's features come from when they are read one by one from data kept elsewhere
// (instead of from the layer's own columns): the writer walks them once, in order, so that a
// source may make them as it goes and hold only the current ones.
class GisFeatureSource {
public:
    virtual ~GisFeatureSource() = default;
    // Moves to the next feature to write (the first on the first call); false when there is none left.
    virtual bool next() = 0;
    // The current feature's point; false for a feature without geometry.
    virtual bool point(double& x, double& y) const = 0;
    // In a layer of line strings: appends the current feature's vertices to `out`.
    virtual void path(std::vector<GisVertex>& /*out*/) const {}
    // The value of an integer or real field; none: null.
    virtual std::optional<double> number(std::size_t field) const = 0;
    // Appends the value of a text field to `out`.
    virtual void text(std::size_t field, std::string& out) const = 0;
};

// One attribute of a layer's features, one value per feature. Integer and real fields keep
// their values in `numbers` (none: null), text fields in `texts`; both are empty for a layer
// read from a source.
struct GisField {
    std::string name;
    GisFieldType type = GisFieldType::real;
    std::vector<std::optional<double>> numbers;
    std::vector<std::string> texts;
    // The name written where the format takes no field name as long as `name` (a Shapefile's
    // hold 10 characters); empty: whatever the format makes of `name`.
    std::string shortName = {};
};

// A layer of points: feature i lies at (x[i], y[i]) in the output's CRS, or has no geometry
// when either is missing. With a source, the features are read from it instead (the fields
// then only name and type the attributes). A layer of line strings has `paths` in place of
// x and y: feature i runs through paths[i] (no geometry with fewer than two vertices).
struct GisLayer {
    std::string name;
    std::vector<std::optional<double>> x, y;
    bool lineStrings = false;
    std::vector<std::vector<GisVertex>> paths;
    std::vector<GisField> fields;
    std::shared_ptr<GisFeatureSource> source; // walked once, when the layer is written
};

// A layer whose features are made only when the writer reaches it: `fill` is called then, once,
// and gives the layer with its features; `shape` names its fields and kind of geometry (its
// features, if any, are not written). What `fill` raises ends the writing.
GisLayer deferredLayer(GisLayer shape, std::function<GisLayer()> fill);

// Where and how layers are written.
struct GisOutput {
    std::string path;
    std::string driver = "GPKG"; // an OGR vector driver's short name: GPKG, GeoJSON, FlatGeobuf, "ESRI Shapefile"
    std::string crs;             // anything OGR reads as a CRS ("EPSG:32633", WKT, PROJ string); empty: none
    bool spatialIndex = true;    // false: asks the driver for no spatial index (see gisDriverHasSpatialIndexOption)
    // Decimals of the points' coordinates where the format writes them as text (GeoJSON);
    // none: the driver's own, which shows the binary noise of a double (5000000.001000000163913).
    std::optional<int> coordinateDecimals = std::nullopt;
    // Significant digits of real attributes where the format writes them as text (GeoJSON);
    // none: the driver's own 17, which show a latitude 51.990350294 as 51.990350294000002.
    // Values of at most std::numeric_limits<double>::digits10 (15) digits come out as written.
    std::optional<int> significantDigits = std::nullopt;
};

// A name that names no vector format OGR writes files of, with what is wrong with it.
class GisFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The short name of the OGR driver that `format` names, in any case: the driver's short name
// (GPKG, FlatGeobuf), its long name (GeoPackage, "ESRI Shapefile"), one of its extensions
// (gpkg, fgb, shp) or the name of its page in GDAL's documentation (shapefile), tried in that
// order, each taken when it names one driver. Only drivers that make files of vector layers
// with attributes count. Raises GisFormatError saying why and listing the drivers that do.
std::string gisDriverName(std::string_view format);

// The short names of the drivers gisDriverName takes, in alphabetical order.
std::vector<std::string> gisWritableDrivers();

// A field whose name the format did not keep: written as `written` instead.
struct GisFieldRenaming {
    std::string layer, name, written;
};

// Whether one file of `driver` holds several layers (GeoPackage does; GeoJSON, FlatGeobuf and
// Shapefile hold one).
bool gisDriverHoldsManyLayers(const std::string& driver);

// Whether the driver's layers take the SPATIAL_INDEX creation option (GeoPackage, FlatGeobuf,
// Shapefile do; GeoJSON does not).
bool gisDriverHasSpatialIndexOption(const std::string& driver);

// The file extension the driver writes (".gpkg", ".geojson", ".fgb", ".shp").
std::string gisDriverExtension(const std::string& driver);

// Whether the driver writes its file to a stream (standard output): GeoJSON does; GeoPackage,
// FlatGeobuf and Shapefile, which seek, read back or make several files, do not.
bool gisDriverStreams(const std::string& driver);

// Writes `layers` through OGR into a private folder of the temporary directory and stages every
// file the driver makes (a Shapefile makes .shp, .shx, .dbf, .prj) beside output.path; nothing
// is renamed until the caller commits the staged files. An output.path of "-" is standard
// output, for a driver that streams: staged whole, written when committed. Returns the fields
// written under another name than their own (their short name, or the driver's). Raises
// files::OutputError naming output.path.
std::vector<GisFieldRenaming> stageGisLayers(const GisOutput& output, const std::vector<GisLayer>& layers,
                                             std::vector<std::unique_ptr<files::StagedFile>>& staged);

} // namespace solutions
