#include "solutions/gis_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "files/file_names.hpp"

namespace solutions {

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void registerDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

GDALDriver* writingVectorDriver(const std::string& name) {
    registerDrivers();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
    if (driver == nullptr) return nullptr;
    const char* vector = driver->GetMetadataItem(GDAL_DCAP_VECTOR);
    const char* create = driver->GetMetadataItem(GDAL_DCAP_CREATE);
    if (vector == nullptr || create == nullptr) return nullptr;
    return driver;
}

// GDAL reports through a global handler; while writing, its messages are collected instead of
// printed, and the last one explains a failure.
class QuietErrors {
public:
    QuietErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

    static std::string reason(std::string_view fallback) {
        const char* message = CPLGetLastErrorMsg();
        return message != nullptr && *message != '\0' ? std::string(message) : std::string(fallback);
    }
};

// A private folder in the temporary directory where OGR makes the files, removed with its
// contents when it goes. A file on disk rather than in memory: a GeoPackage of millions of
// points is hundreds of megabytes, and it is copied into its staged file piece by piece.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& target) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) throw files::OutputError(target, "cannot write: no temporary directory: " + error.message());
        std::string pattern = (base / "solutions-staging-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            throw files::OutputError(target, std::string("cannot write: no temporary folder: ") + std::strerror(errno));
        }
        path_ = name.data();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Stages the file at `path` into `file`, read and written a megabyte at a time.
void stageCopy(const std::string& path, files::StagedFile& file, const std::string& target) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw files::OutputError(target, std::string("cannot write: ") + std::strerror(errno));
    std::vector<char> buffer(std::size_t{1} << 20);
    int readError = 0;
    try {
        file.write([&](std::string_view& piece) {
            for (;;) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) readError = errno;
                if (n <= 0) return false;
                piece = std::string_view(buffer.data(), static_cast<std::size_t>(n));
                return true;
            }
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (readError != 0) throw files::OutputError(target, std::string("cannot write: ") + std::strerror(readError));
}

// Some drivers let a refused write of their file pass unseen. Their scratch files then end where
// the process's file-size limit or the temporary directory's space did: taken as incomplete.
void checkScratchWritten(const std::string& folder, const std::string& target) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const std::uintmax_t size = entry.file_size(ignored);
            if (!ignored && size >= limit.rlim_cur) {
                throw files::OutputError(target, std::string("cannot write: ") + std::strerror(EFBIG), EFBIG);
            }
        }
    }
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0) {
        throw files::OutputError(target, std::string("cannot write: the temporary directory is full: ") + std::strerror(ENOSPC),
                                 ENOSPC);
    }
}

struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

OGRFieldType ogrType(GisFieldType type) {
    switch (type) {
    case GisFieldType::integer: return OFTInteger64;
    case GisFieldType::real: return OFTReal;
    case GisFieldType::text: return OFTString;
    }
    return OFTString;
}

void writeLayer(GDALDataset& dataset, const GisLayer& layer, OGRSpatialReference* crs, const GisOutput& output) {
    const std::string path = files::outputLabel(output.path);
    // The GeoPackage's R-tree is filled when the file is closed, and takes longer than all the inserts.
    char* noIndex[] = {const_cast<char*>("SPATIAL_INDEX=NO"), nullptr};
    OGRLayer* out = dataset.CreateLayer(layer.name.c_str(), crs, wkbPoint, output.spatialIndex ? nullptr : noIndex);
    if (out == nullptr) throw files::OutputError(path, "cannot write: " + QuietErrors::reason("layer not created"));
    for (const GisField& field : layer.fields) {
        OGRFieldDefn definition(field.name.c_str(), ogrType(field.type));
        if (out->CreateField(&definition) != OGRERR_NONE) {
            throw files::OutputError(path, "cannot write: " + QuietErrors::reason("field not created"));
        }
    }
    // One transaction per layer where the driver offers it: a GeoPackage of a million points
    // then takes seconds instead of hours.
    const bool transaction = dataset.StartTransaction() == OGRERR_NONE;
    const GisFeatureSource* source = layer.source.get();
    const std::size_t count = source != nullptr ? source->size() : layer.x.size();
    // One feature reused for every row: each field and the geometry are set afresh, and the
    // identifier the layer gave the last one is cleared.
    OGRFeature feature(out->GetLayerDefn());
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (source != nullptr && !source->included(i)) continue;
        feature.SetFID(OGRNullFID);
        for (std::size_t f = 0; f < layer.fields.size(); ++f) {
            const GisField& field = layer.fields[f];
            const int index = static_cast<int>(f);
            if (field.type == GisFieldType::text) {
                if (source != nullptr) {
                    text.clear();
                    source->text(i, f, text);
                    feature.SetField(index, text.c_str());
                } else {
                    feature.SetField(index, field.texts[i].c_str());
                }
                continue;
            }
            const std::optional<double> value = source != nullptr ? source->number(i, f) : field.numbers[i];
            if (!value) {
                feature.SetFieldNull(index);
            } else if (field.type == GisFieldType::integer) {
                feature.SetField(index, static_cast<GIntBig>(*value));
            } else {
                feature.SetField(index, *value);
            }
        }
        double x = 0.0;
        double y = 0.0;
        const bool placed = source != nullptr ? source->point(i, x, y) : layer.x[i] && layer.y[i];
        if (placed) {
            OGRPoint point(source != nullptr ? x : *layer.x[i], source != nullptr ? y : *layer.y[i]);
            feature.SetGeometry(&point);
        } else {
            feature.SetGeometryDirectly(nullptr);
        }
        if (out->CreateFeature(&feature) != OGRERR_NONE) {
            throw files::OutputError(path, "cannot write: " + QuietErrors::reason("feature not written"));
        }
    }
    if (transaction && dataset.CommitTransaction() != OGRERR_NONE) {
        throw files::OutputError(path, "cannot write: " + QuietErrors::reason("not committed"));
    }
}

void writeDataset(GDALDriver& driver, const std::string& madePath, const std::vector<GisLayer>& layers,
                  OGRSpatialReference* crs, const GisOutput& output) {
    const std::string target = files::outputLabel(output.path);
    std::unique_ptr<GDALDataset, DatasetCloser> dataset(driver.Create(madePath.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) throw files::OutputError(target, "cannot write: " + QuietErrors::reason("not created"));
    for (const GisLayer& layer : layers) writeLayer(*dataset, layer, crs, output);
    CPLErrorReset();
    GDALDataset* closing = dataset.release();
    GDALClose(closing);
    if (CPLGetLastErrorType() >= CE_Failure) {
        throw files::OutputError(target, "cannot write: " + QuietErrors::reason("not closed"));
    }
}

// GDAL's standard output, /vsistdout/, hands what a driver writes there to a function of ours:
// it is kept, so that standard output gets the file whole when it is committed, or not at all.
// A driver that must seek or read back what it wrote cannot be created there.
constexpr const char* streamPath = "/vsistdout/";

struct StreamCapture {
    std::string bytes;
    bool failed = false; // memory ran out: what GDAL wrote since is lost
};

std::size_t keepStreamed(const void* bytes, std::size_t size, std::size_t count, FILE* stream) {
    auto* capture = reinterpret_cast<StreamCapture*>(stream);
    if (capture->failed) return 0;
    try {
        capture->bytes.append(static_cast<const char*>(bytes), size * count);
    } catch (const std::bad_alloc&) {
        capture->failed = true;
        return 0;
    }
    return count;
}

// The redirection is global to GDAL: one at a time, and the process's standard output again
// when it ends.
class StreamRedirection {
public:
    explicit StreamRedirection(StreamCapture& capture) : lock_(redirecting()) {
        VSIStdoutSetRedirection(keepStreamed, reinterpret_cast<FILE*>(&capture));
    }
    ~StreamRedirection() { VSIStdoutSetRedirection(std::fwrite, stdout); }
    StreamRedirection(const StreamRedirection&) = delete;
    StreamRedirection& operator=(const StreamRedirection&) = delete;

private:
    static std::mutex& redirecting() {
        static std::mutex mutex;
        return mutex;
    }
    std::lock_guard<std::mutex> lock_;
};

} // namespace

bool gisDriverStreams(const std::string& driverName) {
    GDALDriver* driver = writingVectorDriver(driverName);
    if (driver == nullptr) return false;
    StreamCapture discarded;
    const StreamRedirection redirection(discarded);
    const QuietErrors quiet;
    std::unique_ptr<GDALDataset, DatasetCloser> dataset(driver->Create(streamPath, 0, 0, 0, GDT_Unknown, nullptr));
    return dataset != nullptr;
}

std::string gisDriverName(std::string_view format) {
    const std::string key = lowerCase(format);
    std::string name(format);
    if (key == "gpkg" || key == "geopackage") name = "GPKG";
    else if (key == "geojson" || key == "json") name = "GeoJSON";
    else if (key == "fgb" || key == "flatgeobuf") name = "FlatGeobuf";
    else if (key == "shp" || key == "shapefile" || key == "esri shapefile") name = "ESRI Shapefile";
    else if (key == "csv") return {}; // our own CSV writer owns that name
    return writingVectorDriver(name) != nullptr ? name : std::string();
}

bool gisDriverHoldsManyLayers(const std::string& driver) {
    GDALDriver* found = writingVectorDriver(driver);
    if (found == nullptr) return false;
    // A Shapefile "folder" holds many layers, but a single .shp file only one.
    if (driver == "ESRI Shapefile") return false;
    return found->GetMetadataItem(GDAL_DCAP_MULTIPLE_VECTOR_LAYERS) != nullptr;
}

bool gisDriverHasSpatialIndexOption(const std::string& driver) {
    GDALDriver* found = writingVectorDriver(driver);
    if (found == nullptr) return false;
    const char* options = found->GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
    if (options == nullptr) return false;
    const std::string_view list(options);
    return list.find("name='SPATIAL_INDEX'") != std::string_view::npos ||
           list.find("name=\"SPATIAL_INDEX\"") != std::string_view::npos;
}

std::string gisDriverExtension(const std::string& driver) {
    GDALDriver* found = writingVectorDriver(driver);
    if (found == nullptr) return {};
    if (driver == "GeoJSON") return ".geojson"; // GDAL lists ".json" first
    const char* extension = found->GetMetadataItem(GDAL_DMD_EXTENSION);
    if (extension == nullptr || *extension == '\0') extension = found->GetMetadataItem(GDAL_DMD_EXTENSIONS);
    if (extension == nullptr || *extension == '\0') return {};
    const std::string_view first = std::string_view(extension).substr(0, std::string_view(extension).find(' '));
    std::string out(1, '.');
    out.append(first);
    return out;
}

void stageGisLayers(const GisOutput& output, const std::vector<GisLayer>& layers,
                    std::vector<std::unique_ptr<files::StagedFile>>& staged) {
    const std::string target = files::outputLabel(output.path);
    const std::string base = baseNameOf(output.path);
    if (base.empty()) throw files::OutputError(target, "cannot write: names a directory");
    GDALDriver* driver = writingVectorDriver(output.driver);
    if (driver == nullptr) throw files::OutputError(target, "cannot write: no OGR driver \"" + output.driver + "\"");
    if (!output.spatialIndex && !gisDriverHasSpatialIndexOption(output.driver)) {
        throw files::OutputError(target, "cannot write: a " + output.driver + " file has no spatial index to leave out");
    }
    if (layers.size() > 1 && !gisDriverHoldsManyLayers(output.driver)) {
        throw files::OutputError(target, "cannot write: a " + output.driver + " file holds one layer");
    }

    const QuietErrors quiet;
    OGRSpatialReference crs;
    bool hasCrs = !output.crs.empty();
    if (hasCrs) {
        if (crs.SetFromUserInput(output.crs.c_str()) != OGRERR_NONE) {
            throw files::OutputError(target, "cannot write: not a CRS: \"" + output.crs + "\"");
        }
        crs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    } else if (output.driver == "GPKG") {
        // A GeoPackage layer without a CRS is "undefined geographic": x, y are then taken for
        // degrees. Ours are plane coordinates, which the format's undefined Cartesian CRS says.
        hasCrs = crs.SetFromUserInput("LOCAL_CS[\"Undefined Cartesian SRS\"]") == OGRERR_NONE;
    }

    if (files::isStandardOutput(output.path)) {
        StreamCapture capture;
        {
            const StreamRedirection redirection(capture);
            writeDataset(*driver, streamPath, layers, hasCrs ? &crs : nullptr, output);
        }
        if (capture.failed) throw files::OutputError(target, "cannot write: not enough memory");
        staged.push_back(std::make_unique<files::StagedFile>(output.path));
        staged.back()->write(capture.bytes);
        return;
    }

    const ScratchFolder folder(output.path);
    const std::string madePath = folder.path() + "/" + base;
    try {
        writeDataset(*driver, madePath, layers, hasCrs ? &crs : nullptr, output);
    } catch (const files::OutputError&) {
        checkScratchWritten(folder.path(), target); // a plainer reason, where it is one of these
        throw;
    }
    checkScratchWritten(folder.path(), target);

    // Every file the driver made, the named one first, staged beside the target.
    std::vector<std::string> made;
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path(), listing)) {
        made.push_back(entry.path().filename().string());
    }
    std::sort(made.begin(), made.end(), [&base](const std::string& a, const std::string& b) {
        return (a == base) != (b == base) ? a == base : a < b;
    });
    if (made.empty() || made.front() != base) throw files::OutputError(target, "cannot write: nothing made");
    const std::string targetFolder = folderOf(output.path);
    for (const std::string& entry : made) {
        staged.push_back(std::make_unique<files::StagedFile>(entry == base ? output.path : targetFolder + entry));
        stageCopy(folder.path() + "/" + entry, *staged.back(), output.path);
    }
}

} // namespace solutions
