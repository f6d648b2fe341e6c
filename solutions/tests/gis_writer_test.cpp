/*
 * Exercises the GIS writer from a table of solutions to finished files, then reads the results
 * back through GDAL or, for GeoJSON digits, as plain text. Solutions parsed from two reports are
 * given map coordinates, turned into a layer and handed to stageGisLayers, which fills a list of
 * staged files. A file has to be committed before its path is opened. Layers and features read
 * back belong to an open dataset, so the Dataset handle has to outlive them. Other tests cover
 * refused output, layers filled late, line strings, field names cut by a format, and the lookup of
 * driver names.
 */
#include "solutions/gis_writer.hpp"

#include <cmath>
#include <memory>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "solutions/solution_layer.hpp"
#include "solutions/tests/test_files.hpp"

namespace solutions {
namespace {

using testing::dataPath;
using testing::readFile;
using testing::TemporaryDirectory;

// A GDALDataset from GDALOpenEx is given back with GDALClose, not with a plain delete. The
// unique_ptr does not call this for a null pointer, so a failed open needs no special case.
struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// Opens read-only, since no update flag is passed, and lets GDAL pick the driver from the file
// itself. A failed open gives an empty Dataset, which callers must test before use. GDAL's drivers
// have to be registered by then; nothing here does it.
Dataset openVector(const std::string& path) {
    return Dataset(static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr)));
}

// Joins the edgefit rows and then the dyke rows in one table and places them by row number: row 3
// lies at x 500000.003, y 5000030. The tests lean on this pattern to find a row again from its x
// and to know which rows fall in a window.
SolutionTable placedTable() {
    const SurveyDeck deck = readSurveyDeck(readFile(dataPath("survey.dek")));
    SolutionTable table;
    table.add(parseReport(readFile(dataPath("survey.edgefit.rep")), Program::edge), {"L1", 1, &deck});
    table.add(parseReport(readFile(dataPath("survey.dyke.rep")), Program::dyke), {"L1", 1, &deck});
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        table.rows[i].x = 500000.0 + 0.001 * static_cast<double>(i); // millimetres must survive
        // Ten metres between rows in y, so that a window can cut the table between two neighbours.
        table.rows[i].y = 5000000.0 + 10.0 * static_cast<double>(i);
    }
    // Gives the cluster field a known value to carry. The table must hold at least two rows for
    // this index.
    table.rows[1].cluster = 7;
    return table;
}

// Runs the same table through four formats, named as a user may spell them, and checks the files
// made, the CRS and the values of the rows.
TEST(GisWriter, WritesEachDriverReadableWithCrsFieldsAndNulls) {
    const SolutionTable table = placedTable();
    // The columns must include program, span, x0 and cluster, since the checks below look these
    // fields up by name.
    const std::vector<Column> columns = surveyColumns(false, false, true);
    struct Case {
        const char* format;
        const char* file;
        // Compared in order with the folder's entries, hence the alphabetical listing. A Shapefile
        // is several files side by side, the other formats here a single one.
        std::vector<std::string> made;
    };
    const Case cases[] = {
        {"gpkg", "out.gpkg", {"out.gpkg"}},
        {"GeoJSON", "out.geojson", {"out.geojson"}},
        {"FlatGeobuf", "out.fgb", {"out.fgb"}},
        {"shp", "out.shp", {"out.dbf", "out.prj", "out.shp", "out.shx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const TemporaryDirectory folder;
        const std::string driver = gisDriverName(c.format);
        ASSERT_FALSE(driver.empty());
        std::vector<std::unique_ptr<files::StagedFile>> staged;
        stageGisLayers({folder.file(c.file), driver, "EPSG:32633"}, {solutionLayer(table, columns)}, staged);
        // One layer may stage several files, as the Shapefile does, so the whole list is committed
        // before anything is opened.
        for (const auto& file : staged) file->commit();
        std::vector<std::string> entries = folder.entries();
        // The .cpg file beside a Shapefile names the encoding of its text. Dropping it from the
        // listing lets the test hold whether or not the driver writes one.
        entries.erase(std::remove(entries.begin(), entries.end(), "out.cpg"), entries.end());
        EXPECT_EQ(entries, c.made);

        const Dataset dataset = openVector(folder.file(c.file));
        ASSERT_TRUE(dataset);
        OGRLayer* layer = dataset->GetLayer(0);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetFeatureCount(), static_cast<GIntBig>(table.rows.size()));
        const OGRSpatialReference* crs = layer->GetSpatialRef();
        ASSERT_NE(crs, nullptr);
        // With a null key OGR gives the code of the CRS as a whole, not that of the geographic
        // system it is built on. A missing code fails the comparison without a crash.
        EXPECT_STREQ(crs->GetAuthorityCode(nullptr), "32633");

        // FlatGeobuf stores its features in the order of its spatial index: rows are found by x.
        layer->ResetReading();
        // Counts the features visited, because a loop that ends early or never starts would
        // otherwise pass without checking anything.
        std::size_t seen = 0;
        for (const auto& feature : *layer) {
            const OGRPoint* point = feature->GetGeometryRef()->toPoint();
            // Undoes the placing in placedTable: x 500000.003 gives about 3, and rounding absorbs
            // the error of the division where cutting off could give 2. An x left of 500000 gives
            // a negative number that becomes huge as a size_t and is stopped by the next check.
            const auto i = static_cast<std::size_t>(std::lround((point->getX() - 500000.0) / 0.001));
            ASSERT_LT(i, table.rows.size());
            const Solution& s = table.rows[i];
            // A micrometre of tolerance is a thousandth of the step between rows, so a coordinate
            // rounded to another row's place cannot pass.
            EXPECT_NEAR(point->getX(), *s.x, 1e-6);
            EXPECT_NEAR(point->getY(), *s.y, 1e-6);
            EXPECT_STREQ(feature->GetFieldAsString("program"), std::string(programName(s.program)).c_str());
            EXPECT_EQ(feature->GetFieldAsInteger64("span"), s.span);
            const int x0 = feature->GetFieldIndex("x0");
            // A solution without x0 must come back as no value. Reading the number alone would not
            // show this, since OGR gives 0 for an empty field.
            EXPECT_EQ(feature->IsFieldSetAndNotNull(x0), s.x0.has_value());
            if (s.x0) {
                // Exact equality, not nearness: the number has to survive even the formats that
                // store it as decimal text.
                EXPECT_EQ(feature->GetFieldAsDouble(x0), *s.x0);
            }
            const int cluster = feature->GetFieldIndex("cluster");
            EXPECT_EQ(feature->IsFieldSetAndNotNull(cluster), s.cluster.has_value());
            ++seen;
        }
        EXPECT_EQ(seen, table.rows.size());
    }
}

// First writes a good file of two layers, then tries four outputs that must fail. At the end the
// folder must hold that one file with its bytes unchanged.
TEST(GisWriter, GeoPackageHoldsTwoLayersAndFailuresLeaveNothing) {
    const SolutionTable table = placedTable();
    const TemporaryDirectory folder;
    {
        // The block ends the life of the staged files before the GeoPackage is opened for reading.
        std::vector<std::unique_ptr<files::StagedFile>> staged;
        stageGisLayers({folder.file("two.gpkg"), "GPKG", "EPSG:4326"},
                       {solutionLayer(table, reportColumns()), solutionLayer(table, reportColumns(), "again")},
                       staged);
        for (const auto& file : staged) file->commit();
    }
    const Dataset dataset = openVector(folder.file("two.gpkg"));
    ASSERT_TRUE(dataset);
    EXPECT_EQ(dataset->GetLayerCount(), 2);
    EXPECT_NE(dataset->GetLayerByName("again"), nullptr);

    // Kept for the comparison at the end: the first failing case aims at this same path, so an
    // attempt that touched the existing file would show up here.
    const std::string before = readFile(folder.file("two.gpkg"));
    struct Failure {
        GisOutput output;
        // How many copies of the layer to pass. Two is what makes the GeoJSON case fail; the
        // others fail with one.
        std::size_t layers;
        const char* message;
    };
    const Failure failures[] = {
        {{folder.file("two.gpkg"), "GPKG", "not a crs at all"}, 1, "cannot write: not a CRS: \"not a crs at all\""},
        {{folder.file("one.geojson"), "GeoJSON", ""}, 2, "cannot write: a GeoJSON file holds one layer"},
        {{folder.file("no/such/folder/x.gpkg"), "GPKG", ""}, 1, "cannot write: No such file or directory"},
        {{folder.file("x.gpkg"), "NoSuchDriver", ""}, 1, "cannot write: no OGR driver \"NoSuchDriver\""},
    };
    for (const Failure& f : failures) {
        std::vector<std::unique_ptr<files::StagedFile>> staged;
        try {
            std::vector<GisLayer> layers(f.layers, solutionLayer(table, reportColumns()));
            // Copies of one layer share a name, so the index is added, giving solutions0 and
            // solutions1. A clash of names can then not be the cause of the failure.
            for (std::size_t k = 0; k < layers.size(); ++k) layers[k].name += std::to_string(k);
            stageGisLayers(f.output, layers, staged);
            // Reached only when nothing was thrown. The staged list is never committed in this
            // loop.
            ADD_FAILURE() << "no error for " << f.output.path;
        } catch (const files::OutputError& error) {
            EXPECT_EQ(std::string(error.what()), f.message);
            // The error must carry the path the caller asked for, not the name of some working
            // file.
            EXPECT_EQ(error.path(), f.output.path);
        }
    }
    // Also catches working files left behind by the four attempts, not just unwanted outputs.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"two.gpkg"});
    EXPECT_EQ(readFile(folder.file("two.gpkg")), before);
}

// The spatial index is what OGR answers a spatial filter from (and GIS programs such as QGIS with
// it): the written layers have it, and have none with spatialIndex false.
TEST(GisWriter, SpatialIndexGivesTheLayerItsFastSpatialFilter) {
    const SolutionTable table = placedTable();
    for (const char* driver : {"GPKG", "FlatGeobuf"}) {
        for (const bool index : {true, false}) {
            SCOPED_TRACE(std::string(driver) + (index ? " indexed" : " unindexed"));
            const TemporaryDirectory folder;
            // The extension comes with its dot, so out and .gpkg join to out.gpkg without another
            // one.
            const std::string path = folder.file("out" + gisDriverExtension(driver));
            std::vector<std::unique_ptr<files::StagedFile>> staged;
            stageGisLayers({path, driver, "EPSG:32633", index}, {solutionLayer(table, reportColumns())}, staged);
            for (const auto& file : staged) file->commit();
            const Dataset dataset = openVector(path);
            ASSERT_TRUE(dataset);
            OGRLayer* layer = dataset->GetLayer(0);
            // TestCapability returns an int, so it is turned into a bool before it is compared
            // with the flag.
            EXPECT_EQ(layer->TestCapability(OLCFastSpatialFilter) != 0, index);
            // The index finds the points in a window, and only those.
            layer->SetSpatialFilterRect(500000.0 - 1.0, 5000000.0 + 5.0, 500000.0 + 1.0, 5000000.0 + 25.0);
            // The window runs from y 5000005 to 5000025 and takes in rows 1 and 2, at 5000010 and
            // 5000020. Rows 0 and 3, at 5000000 and 5000030, stay out. The count is the same
            // without an index: the index changes the speed of the filter, not its answer.
            EXPECT_EQ(layer->GetFeatureCount(), 2);
        }
    }
}

// A layer of line strings beside one of points: each feature runs through its vertices, one of
// fewer than two vertices has no geometry, and the fields are written as for points.
TEST(GisWriter, LineStringLayerHoldsEachPathWithItsFields) {
    const TemporaryDirectory folder;
    GisLayer paths;
    paths.name = "paths";
    paths.lineStrings = true;
    // The first path has three vertices. The second has a single one, too few for a line, and
    // stands for the feature without geometry.
    paths.paths = {{{500000.0, 6000000.0}, {500010.5, 6000200.0}, {500020.25, 6000400.0}}, {{1.0, 2.0}}};
    // The field holds one value per path, in the same order as the paths. Integers too are handed
    // over as doubles, with text and the short name left empty here.
    paths.fields = {GisField{"lines", GisFieldType::integer, {3.0, 1.0}, {}, {}}};
    for (const char* driver : {"GPKG", "GeoJSON"}) {
        // Comparing with a std::string compares the characters; two plain const char pointers
        // would compare addresses. The differing extensions let both drivers share one folder.
        const std::string path = folder.file(std::string("paths.") + (driver == std::string("GPKG") ? "gpkg" : "geojson"));
        std::vector<std::unique_ptr<files::StagedFile>> staged;
        stageGisLayers({path, driver, "EPSG:32633"}, {paths}, staged);
        for (const auto& file : staged) file->commit();
        const Dataset dataset = openVector(path);
        ASSERT_TRUE(dataset) << driver;
        OGRLayer* layer = dataset->GetLayer(0);
        ASSERT_NE(layer, nullptr) << driver;
        // wkbFlatten strips the markers for Z and M, so the comparison is with the plain kind of
        // geometry.
        EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbLineString) << driver;
        // GetNextFeature hands the feature over to the caller, hence the unique_ptr. The test
        // takes the two features by position, so it relies on their coming back in the order of
        // the paths.
        std::unique_ptr<OGRFeature> first(layer->GetNextFeature());
        ASSERT_TRUE(first) << driver;
        EXPECT_EQ(first->GetFieldAsInteger("lines"), 3) << driver;
        const OGRLineString* line = first->GetGeometryRef()->toLineString();
        ASSERT_EQ(line->getNumPoints(), 3) << driver;
        EXPECT_DOUBLE_EQ(line->getX(1), 500010.5) << driver;
        EXPECT_DOUBLE_EQ(line->getY(2), 6000400.0) << driver;
        std::unique_ptr<OGRFeature> second(layer->GetNextFeature());
        ASSERT_TRUE(second) << driver;
        // The short path keeps its feature, as the line above has checked, and loses just the
        // geometry.
        EXPECT_EQ(second->GetGeometryRef(), nullptr) << driver;
    }
}

// A deferred layer is filled only when the writer reaches it, after the layers before it, and
// comes out as the filled layer would, points and line strings alike; a fill that fails ends the
// writing with nothing staged.
TEST(GisWriter, DeferredLayerIsFilledWhenReachedAndWrittenAsItsFilling) {
    const TemporaryDirectory folder;
    GisLayer points;
    points.name = "points";
    // The second point has no x and, below, no count, so that missing values go through both ways
    // of writing as well.
    points.x = {500000.0, std::nullopt};
    points.y = {6000000.0, 6000001.0};
    points.fields = {GisField{"count", GisFieldType::integer, {3.0, std::nullopt}, {}, {}},
                     GisField{"kind", GisFieldType::text, {}, {"sheet", "dyke"}, {}}};
    GisLayer paths;
    paths.name = "paths";
    paths.lineStrings = true;
    paths.paths = {{{500000.0, 6000000.0}, {500010.5, 6000200.0}}};
    paths.fields = {GisField{"lines", GisFieldType::integer, {2.0}, {}, {}}};
    // Turns a file into text, with layer names, geometry types, field values and WKT, so that two
    // files can be compared in one step. Nulls and missing geometries get words of their own. A
    // file that does not open gives an empty string.
    const auto listing = [](const std::string& path) {
        const Dataset dataset = openVector(path);
        std::string out;
        for (int l = 0; dataset && l < dataset->GetLayerCount(); ++l) {
            OGRLayer* layer = dataset->GetLayer(l);
            out += std::string(layer->GetName()) + " " + OGRGeometryTypeToName(wkbFlatten(layer->GetGeomType())) + "\n";
            for (auto& feature : *layer) {
                for (int f = 0; f < feature->GetFieldCount(); ++f) {
                    out += feature->IsFieldNull(f) ? std::string("null") : std::string(feature->GetFieldAsString(f));
                    out += " ";
                }
                const OGRGeometry* geometry = feature->GetGeometryRef();
                // Stays null when there is no geometry. OGR allocates the text, so it is released
                // with CPLFree, which accepts null.
                char* wkt = nullptr;
                if (geometry != nullptr) geometry->exportToWkt(&wkt);
                out += (wkt != nullptr ? std::string(wkt) : std::string("empty")) + "\n";
                CPLFree(wkt);
            }
        }
        return out;
    };
    std::vector<std::unique_ptr<files::StagedFile>> staged;
    // Both calls add to the same staged list, and the one commit loop further down finishes both
    // files.
    stageGisLayers({folder.file("filled.gpkg"), "GPKG", "EPSG:32633"}, {points, paths}, staged);
    int fills = 0;
    GisLayer pointsShape = points;
    GisLayer pathsShape = paths;
    // The fill functions hold points, paths and the counter by reference. They run inside this
    // call, while all three are alive.
    stageGisLayers({folder.file("deferred.gpkg"), "GPKG", "EPSG:32633"},
                   {deferredLayer(pointsShape, [&] { ++fills; return points; }),
                    deferredLayer(pathsShape, [&] { ++fills; return paths; })},
                   staged);
    // Checked before the commit: by the time staging returns, each of the two layers has been
    // filled exactly once.
    EXPECT_EQ(fills, 2);
    for (const auto& file : staged) file->commit();
    // Two files that cannot be opened would both list as empty and compare equal, so the first
    // must be shown to hold something.
    EXPECT_NE(listing(folder.file("filled.gpkg")), "");
    EXPECT_EQ(listing(folder.file("deferred.gpkg")), listing(folder.file("filled.gpkg")));

    std::vector<std::unique_ptr<files::StagedFile>> failed;
    // The good layer stands first, so the failure comes when writing is already under way. The
    // lambda names its return type because a body that only throws would otherwise be deduced as
    // void.
    EXPECT_THROW(stageGisLayers({folder.file("failed.gpkg"), "GPKG", "EPSG:32633"},
                                {points, deferredLayer(paths, []() -> GisLayer { throw std::runtime_error("no sources"); })},
                                failed),
                 std::runtime_error);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"deferred.gpkg", "filled.gpkg"}));
}

// Map coordinates given without a CRS are metres on a plane: the GeoPackage must not call them
// geographic, which its format assumes for a layer of no known CRS.
TEST(GisWriter, GeoPackageWithoutCrsIsCartesianNotGeographic) {
    const SolutionTable table = placedTable();
    const TemporaryDirectory folder;
    std::vector<std::unique_ptr<files::StagedFile>> staged;
    stageGisLayers({folder.file("plain.gpkg"), "GPKG", ""}, {solutionLayer(table, reportColumns())}, staged);
    for (const auto& file : staged) file->commit();
    const Dataset dataset = openVector(folder.file("plain.gpkg"));
    ASSERT_TRUE(dataset);
    const OGRSpatialReference* crs = dataset->GetLayer(0)->GetSpatialRef();
    // Having no CRS at all is accepted. If the format reports one, it must be neither geographic
    // nor carry an authority code, which would claim a known system.
    if (crs != nullptr) {
        EXPECT_FALSE(crs->IsGeographic());
        EXPECT_EQ(crs->GetAuthorityCode(nullptr), nullptr);
    }
}

TEST(GisWriter, DriverNamesAndExtensions) {
    // Short names, long names, extensions and GDAL's page names, in any case.
    const std::pair<const char*, const char*> names[] = {
        {"GPKG", "GPKG"},           {"geopackage", "GPKG"},       {"GeoJSON", "GeoJSON"},
        {"json", "GeoJSON"},        {"fgb", "FlatGeobuf"},        {"FLATGEOBUF", "FlatGeobuf"},
        {"ESRI Shapefile", "ESRI Shapefile"}, {"Shapefile", "ESRI Shapefile"}, {"SHP", "ESRI Shapefile"},
        {"csv", "CSV"},             {"CSV", "CSV"},               {"gml", "GML"},
        {"kml", "KML"},             {"tab", "MapInfo File"},
    };
    for (const auto& [name, driver] : names) EXPECT_EQ(gisDriverName(name), driver) << name;

    const std::vector<std::string> writable = gisWritableDrivers();
    // Checks for these five names alone, since the full list depends on how GDAL was built.
    for (const char* driver : {"CSV", "ESRI Shapefile", "FlatGeobuf", "GeoJSON", "GPKG"}) {
        EXPECT_NE(std::find(writable.begin(), writable.end(), driver), writable.end()) << driver;
    }
    // Joined as the messages are expected to show it, so the expected texts follow the drivers of
    // the GDAL in use.
    std::string list;
    for (const std::string& driver : writable) list += (list.empty() ? "" : ", ") + driver;
    struct Refusal {
        const char* name;
        std::string message;
    };
    // The cases are a raster driver, a database driver, an unknown name, an empty name and an
    // extension that two drivers share. The last message lists the candidates in place of the
    // writable drivers.
    const Refusal refusals[] = {
        {"GTiff", "OGR's driver GTiff (GeoTIFF) writes no files of vector layers; OGR writes " + list},
        {"PostgreSQL", "OGR's driver PostgreSQL (PostgreSQL/PostGIS) writes no files of vector layers; OGR writes " + list},
        {"nonsense", "OGR has no vector driver \"nonsense\"; OGR writes " + list},
        {"", "OGR has no vector driver \"\"; OGR writes " + list},
        {"txt", "\"txt\" names several OGR drivers: Geoconcept, VDV; give one of them"},
    };
    for (const Refusal& refusal : refusals) {
        try {
            // The result is dropped, because only the exception matters here.
            gisDriverName(refusal.name);
            ADD_FAILURE() << "no error for " << refusal.name;
        } catch (const GisFormatError& error) {
            EXPECT_EQ(error.what(), refusal.message);
        }
    }
    EXPECT_TRUE(gisDriverHoldsManyLayers("GPKG"));
    EXPECT_FALSE(gisDriverHoldsManyLayers("GeoJSON"));
    EXPECT_FALSE(gisDriverHoldsManyLayers("ESRI Shapefile"));
    EXPECT_EQ(gisDriverExtension("GPKG"), ".gpkg");
    EXPECT_EQ(gisDriverExtension("GeoJSON"), ".geojson");
    EXPECT_EQ(gisDriverExtension("FlatGeobuf"), ".fgb");
    EXPECT_EQ(gisDriverExtension("ESRI Shapefile"), ".shp");
    EXPECT_EQ(gisDriverExtension("CSV"), ".csv");
}

// A Shapefile's field names hold 10 characters: the long ones get their short names, said to
// the caller, and no two fields share a name in any of the usual formats.
TEST(GisWriter, LongFieldNamesGetTheirShortNamesWhereTheFormatCutsThem) {
    SolutionTable table = placedTable();
    // Every row gets the same depth, so the check on the first feature holds whichever row a
    // format returns first.
    for (Solution& s : table.rows) s.groundDepth = 12.5;
    const std::vector<Column> columns = surveyColumns(true, true, true);
    GisLayer clusters;
    clusters.name = "clusters";
    clusters.x = {1.0};
    clusters.y = {2.0};
    // The last entry is the short name for formats that cut names: halfwidth_mad has 13
    // characters, hwidth_mad the 10 that a Shapefile allows.
    clusters.fields = {{"halfwidth_mad", GisFieldType::real, {3.5}, {}, "hwidth_mad"}};
    struct Case {
        const char* driver;
        const char* file;
        std::vector<std::string> renamed; // layer: name to written name
    };
    const Case cases[] = {
        {"ESRI Shapefile", "out.shp", {"solutions: ground_depth to gnd_depth"}},
        {"GPKG", "out.gpkg", {}},
        {"GeoJSON", "out.geojson", {}},
        {"FlatGeobuf", "out.fgb", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const TemporaryDirectory folder;
        std::vector<std::unique_ptr<files::StagedFile>> staged;
        std::vector<std::string> renamed;
        // The writer returns the fields it had to rename. An empty list means the names were
        // written in full.
        for (const GisFieldRenaming& field : stageGisLayers({folder.file(c.file), c.driver, ""}, {solutionLayer(table, columns)}, staged)) {
            renamed.push_back(field.layer + ": " + field.name + " to " + field.written);
        }
        for (const auto& file : staged) file->commit();
        EXPECT_EQ(renamed, c.renamed);

        const Dataset dataset = openVector(folder.file(c.file));
        ASSERT_TRUE(dataset);
        OGRFeatureDefn* definition = dataset->GetLayer(0)->GetLayerDefn();
        // The counts must agree before the names are compared by position: no column dropped and
        // none added by the format.
        ASSERT_EQ(definition->GetFieldCount(), static_cast<int>(columns.size()));
        for (std::size_t f = 0; f < columns.size(); ++f) {
            const std::string name = definition->GetFieldDefn(static_cast<int>(f))->GetNameRef();
            // In the Shapefile ground_depth, with 12 characters, must appear as gnd_depth. The
            // other columns, and all of them in the other formats, must keep their names.
            EXPECT_EQ(name, columns[f] == Column::groundDepth && !c.renamed.empty() ? "gnd_depth" : columnName(columns[f]));
        }
        const auto feature = std::unique_ptr<OGRFeature>(dataset->GetLayer(0)->GetNextFeature());
        ASSERT_TRUE(feature);
        EXPECT_EQ(feature->GetFieldAsDouble(c.renamed.empty() ? "ground_depth" : "gnd_depth"), 12.5);
    }
    const TemporaryDirectory folder;
    std::vector<std::unique_ptr<files::StagedFile>> staged;
    const std::vector<GisFieldRenaming> renamed = stageGisLayers({folder.file("c.shp"), "ESRI Shapefile", ""}, {clusters}, staged);
    // Stops the test if the list is empty, since its first entry is read next.
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].written, "hwidth_mad");
}

// The values as a GIS user reads them in a format of text: coordinates to the millimetre asked
// for, attributes as the CSV writes them, none with the binary noise of a double.
TEST(GisWriter, GeoJsonWritesCoordinatesAndValuesWithTheirDigits) {
    SolutionTable table;
    table.rows.resize(1);
    // The reference stays valid because the rows are not resized after this.
    Solution& s = table.rows[0];
    s.x = 500000.0;
    s.y = 5000000.001;
    s.lat = 51.990350294;
    // A value that is nothing but rounding noise; the file must show it as 0.0.
    s.groundDepth = 3.5083546492674384e-15;
    const TemporaryDirectory folder;
    std::vector<std::unique_ptr<files::StagedFile>> staged;
    const std::vector<Column> columns = {Column::x, Column::y, Column::lat, Column::groundDepth};
    stageGisLayers({folder.file("out.geojson"), "GeoJSON", "EPSG:32633", true, 3, 15}, {solutionLayer(table, columns)}, staged);
    for (const auto& file : staged) file->commit();
    // Searched as text, not opened through OGR: parsing would turn the digits back into doubles
    // and hide superfluous ones.
    const std::string text = readFile(folder.file("out.geojson"));
    EXPECT_NE(text.find("\"properties\": { \"x\": 500000.0, \"y\": 5000000.001, \"lat\": 51.990350294, \"ground_depth\": 0.0 }"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"coordinates\": [ 500000.0, 5000000.001 ]"), std::string::npos) << text;
}

// Formats whose layers hold fields of their own (a KML placemark's Name and Description), or
// no 64-bit integers (MapInfo), still get every value in its own field.
TEST(GisWriter, EveryValueGoesIntoItsOwnFieldInFormatsOfOtherKinds) {
    const SolutionTable table = placedTable();
    const std::vector<Column> columns = surveyColumns(false, false, true);
    // Just the fields are compared. KML stores positions as longitude and latitude, so its points
    // would not come back as the table's x and y.
    for (const auto& [driver, file] : {std::pair{"KML", "out.kml"}, std::pair{"MapInfo File", "out.tab"}}) {
        SCOPED_TRACE(driver);
        const TemporaryDirectory folder;
        std::vector<std::unique_ptr<files::StagedFile>> staged;
        stageGisLayers({folder.file(file), driver, "EPSG:32633"}, {solutionLayer(table, columns)}, staged);
        for (const auto& made : staged) made->commit();
        const Dataset dataset = openVector(folder.file(file));
        ASSERT_TRUE(dataset);
        OGRLayer* layer = dataset->GetLayer(0);
        std::size_t i = 0;
        for (const auto& feature : *layer) {
            ASSERT_LT(i, table.rows.size());
            // Rows are matched by position here, so both formats have to return the features in
            // the order written.
            const Solution& s = table.rows[i++];
            EXPECT_EQ(feature->GetFieldAsString("line"), s.line.str());
            EXPECT_STREQ(feature->GetFieldAsString("program"), std::string(programName(s.program)).c_str());
            // Read as a 32-bit integer, which suits MapInfo's fields and is wide enough for a
            // span.
            EXPECT_EQ(feature->GetFieldAsInteger("span"), s.span);
        }
        EXPECT_EQ(i, table.rows.size());
    }
}

} // namespace
} // namespace solutions
