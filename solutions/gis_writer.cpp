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
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, which bytes above 127 can be where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The folder part of a path with its slash, so that a name can follow it ("" for a bare name).
std::string folderPrefixOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void registerDrivers() {
    // call_once makes concurrent first callers wait until registration is finished.
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

std::string metadata(GDALDriver* driver, const char* key) {
    const char* value = driver->GetMetadataItem(key);
    return value != nullptr ? std::string(value) : std::string();
}

// The extensions the driver names, its usual one first.
std::vector<std::string> extensionsOf(GDALDriver* driver) {
    std::vector<std::string> out;
    for (const char* key : {GDAL_DMD_EXTENSION, GDAL_DMD_EXTENSIONS}) {
        const std::string list = metadata(driver, key);
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find(' ', at), list.size());
            const std::string extension = list.substr(at, end - at);
            if (!extension.empty() && std::find(out.begin(), out.end(), extension) == out.end()) out.push_back(extension);
            at = end + 1;
        }
    }
    return out;
}

// Whether the driver makes files of vector layers with attributes: not a raster-only format, a
// database or web service (a connection prefix), nor the in-memory one (no extension).
bool writesVectorFiles(GDALDriver* driver) {
    for (const char* capability : {GDAL_DCAP_VECTOR, GDAL_DCAP_CREATE, GDAL_DCAP_CREATE_LAYER, GDAL_DCAP_CREATE_FIELD}) {
        if (driver->GetMetadataItem(capability) == nullptr) return false;
    }
    return driver->GetMetadataItem(GDAL_DMD_CONNECTION_PREFIX) == nullptr && !extensionsOf(driver).empty();
}

std::vector<GDALDriver*> allDrivers() {
    registerDrivers();
    GDALDriverManager* manager = GetGDALDriverManager();
    std::vector<GDALDriver*> out;
    for (int i = 0; i < manager->GetDriverCount(); ++i) out.push_back(manager->GetDriver(i));
    return out;
}

GDALDriver* writingVectorDriver(const std::string& name) {
    registerDrivers();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
    return driver != nullptr && writesVectorFiles(driver) ? driver : nullptr;
}

// "shapefile" of "drivers/vector/shapefile.html".
std::string pageName(GDALDriver* driver) {
    std::string topic = metadata(driver, GDAL_DMD_HELPTOPIC);
    const std::size_t slash = topic.rfind('/');
    if (slash != std::string::npos) topic.erase(0, slash + 1);
    const std::size_t dot = topic.find('.');
    if (dot != std::string::npos) topic.erase(dot);
    return topic;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out.append(out.empty() ? "" : ", ").append(name);
    return out;
}

// GDAL reports through a global handler; while writing, its messages are collected instead of
// printed, and the last one explains a failure.
class QuietErrors {
public:
    // The quiet handler prints nothing, but GDAL still records the last error. The reset keeps an
    // error from before this point from being taken as the reason for a later failure.
    QuietErrors() {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietErrors() { CPLPopErrorHandler(); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

    // The last message as one line (GDAL's may hold line ends), or `fallback`.
    static std::string reason(std::string_view fallback) {
        const char* message = CPLGetLastErrorMsg();
        std::string out = message != nullptr && *message != '\0' ? std::string(message) : std::string(fallback);
        for (char& c : out) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
};

// A private folder in the temporary directory where OGR makes the files, removed with its
// contents when it goes. A file on disk rather than in memory: a GeoPackage of millions of
// points is hundreds of megabytes, and it is copied into its staged file piece by piece.
class ScratchFolder {
public:
    // `target` serves only the error messages, so that they name the file the user asked for.
    explicit ScratchFolder(const std::string& target) {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) throw files::OutputError(target, "cannot write: no temporary directory: " + error.message());
        std::string pattern = (base / "solutions-staging-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it gets a writable copy that ends in NUL.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) {
            throw files::OutputError(target, std::string("cannot write: no temporary folder: ") + std::strerror(errno));
        }
        path_ = name.data();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw for file system errors; an exception
        // leaving a destructor, perhaps during unwinding, would end the program.
        std::filesystem::remove_all(path_, ignored);
    }
    // Two copies would both remove the same folder, the first while the other still uses it.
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
    // 1 << 20 is 1,048,576 bytes, reused for every piece. A piece handed out is a view into this
    // buffer and holds only until the next read.
    std::vector<char> buffer(std::size_t{1} << 20);
    int readError = 0;
    try {
        file.write([&](std::string_view& piece) {
            for (;;) {
                const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                // Keeps errno at once, before other calls can change it. Returning false ends the
                // input just as the end of the file does, so the error is raised after the write,
                // once the descriptor is closed.
                if (n < 0) readError = errno;
                if (n <= 0) return false;
                piece = std::string_view(buffer.data(), static_cast<std::size_t>(n));
                return true;
            }
        });
    } catch (...) {
        ::close(fd);
        // The descriptor has no owning object, so this path has to close it before passing the
        // exception on.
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

// Closes the dataset when an exception leaves the block; on the normal path stageGisLayers takes
// the pointer out and closes it itself to see errors.
struct DatasetCloser {
    void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};

OGRFieldType ogrType(GisFieldType type) {
    switch (type) {
    case GisFieldType::integer: return OFTInteger64;
    case GisFieldType::real: return OFTReal;
    case GisFieldType::text: return OFTString;
    }
    // Reached only by a value outside the enumerators, which then becomes a text field.
    return OFTString;
}

bool takesLayerOption(GDALDriver& driver, std::string_view option) {
    const std::string list = metadata(&driver, GDAL_DS_LAYER_CREATIONOPTIONLIST);
    const std::string name(option);
    return list.find("name='" + name + "'") != std::string::npos || list.find("name=\"" + name + "\"") != std::string::npos;
}

// The OGR type of a field: integers as 64-bit ones where the driver makes those.
OGRFieldType ogrType(GisFieldType type, GDALDriver& driver) {
    if (type == GisFieldType::integer) {
        const std::string types = " " + metadata(&driver, GDAL_DMD_CREATIONFIELDDATATYPES) + " ";
        return types.find(" Integer64 ") != std::string::npos ? OFTInteger64 : OFTInteger;
    }
    return ogrType(type);
}

// Creates the layer's fields, each under its own name or, where the driver does not keep that,
// its short one; records the fields written under another name than their own. Returns each
// field's index in the layer, which may hold fields of its own first (a KML layer's Name).
std::vector<int> createFields(OGRLayer& out, GDALDriver& driver, const GisLayer& layer, const std::string& path,
                              std::vector<GisFieldRenaming>& renamed) {
    const bool renames = metadata(&driver, GDAL_DMD_ALTER_FIELD_DEFN_FLAGS).find("Name") != std::string::npos;
    std::vector<int> indices;
    for (const GisField& field : layer.fields) {
        const OGRFieldType type = ogrType(field.type, driver);
        const int index = out.GetLayerDefn()->GetFieldCount();
        OGRFieldDefn definition(field.name.c_str(), type);
        if (out.CreateField(&definition) != OGRERR_NONE || out.GetLayerDefn()->GetFieldCount() != index + 1) {
            throw files::OutputError(path, "cannot write: " + QuietErrors::reason("field " + field.name + " not created"));
        }
        const auto writtenName = [&] { return std::string(out.GetLayerDefn()->GetFieldDefn(index)->GetNameRef()); };
        std::string written = writtenName();
        if (written != field.name && renames && !field.shortName.empty() && written != field.shortName) {
            OGRFieldDefn shorter(field.shortName.c_str(), type);
            if (out.AlterFieldDefn(index, &shorter, ALTER_NAME_FLAG) == OGRERR_NONE) written = writtenName();
        }
        if (written != field.name) renamed.push_back({layer.name, field.name, written});
        indices.push_back(index);
    }
    return indices;
}

void writeLayer(GDALDataset& dataset, GDALDriver& driver, const GisLayer& layer, OGRSpatialReference* crs,
                const GisOutput& output, std::vector<GisFieldRenaming>& renamed) {
    const std::string path = files::outputLabel(output.path);
    CPLStringList options;
    // The GeoPackage's R-tree is filled when the file is closed, and takes longer than all the inserts.
    if (!output.spatialIndex) options.SetNameValue("SPATIAL_INDEX", "NO");
    if (output.coordinateDecimals && takesLayerOption(driver, "COORDINATE_PRECISION")) {
        options.SetNameValue("COORDINATE_PRECISION", std::to_string(*output.coordinateDecimals).c_str());
    }
    if (output.significantDigits && takesLayerOption(driver, "SIGNIFICANT_FIGURES")) {
        options.SetNameValue("SIGNIFICANT_FIGURES", std::to_string(*output.significantDigits).c_str());
    }
    OGRLayer* out =
        dataset.CreateLayer(layer.name.c_str(), crs, layer.lineStrings ? wkbLineString : wkbPoint, options.List());
    if (out == nullptr) throw files::OutputError(path, "cannot write: " + QuietErrors::reason("layer not created"));
    const std::vector<int> indices = createFields(*out, driver, layer, path, renamed);
    // One transaction per layer where the driver offers it: a GeoPackage of a million points
    // then takes seconds instead of hours.
    const bool transaction = dataset.StartTransaction() == OGRERR_NONE;
    GisFeatureSource* source = layer.source.get();
    const std::size_t count = layer.lineStrings ? layer.paths.size() : layer.x.size();
    // One feature reused for every row: each field and the geometry are set afresh, and the
    // identifier the layer gave the last one is cleared.
    OGRFeature feature(out->GetLayerDefn());
    std::string text;
    std::vector<GisVertex> vertices;
    for (std::size_t i = 0; source != nullptr ? source->next() : i < count; ++i) {
        feature.SetFID(OGRNullFID);
        for (std::size_t f = 0; f < layer.fields.size(); ++f) {
            const GisField& field = layer.fields[f];
            const int index = indices[f];
            if (field.type == GisFieldType::text) {
                if (source != nullptr) {
                    text.clear();
                    source->text(f, text);
                    feature.SetField(index, text.c_str());
                } else {
                    feature.SetField(index, field.texts[i].c_str());
                }
                continue;
            }
            const std::optional<double> value = source != nullptr ? source->number(f) : field.numbers[i];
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
        const bool placed = !layer.lineStrings && (source != nullptr ? source->point(x, y) : layer.x[i] && layer.y[i]);
        if (layer.lineStrings) {
            vertices.clear();
            if (source != nullptr) source->path(vertices);
        }
        const std::vector<GisVertex>& line = source != nullptr || !layer.lineStrings ? vertices : layer.paths[i];
        if (layer.lineStrings && line.size() >= 2) {
            OGRLineString path;
            for (const GisVertex& v : line) path.addPoint(v.x, v.y);
            feature.SetGeometry(&path);
        } else if (placed) {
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
                  OGRSpatialReference* crs, const GisOutput& output, std::vector<GisFieldRenaming>& renamed) {
    const std::string target = files::outputLabel(output.path);
    std::unique_ptr<GDALDataset, DatasetCloser> dataset(driver.Create(madePath.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!dataset) throw files::OutputError(target, "cannot write: " + QuietErrors::reason("not created"));
    for (const GisLayer& layer : layers) writeLayer(*dataset, driver, layer, crs, output, renamed);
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

std::vector<std::string> gisWritableDrivers() {
    std::vector<std::string> out;
    for (GDALDriver* driver : allDrivers()) {
        if (writesVectorFiles(driver)) out.emplace_back(driver->GetDescription());
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return lowerCase(a) < lowerCase(b); });
    return out;
}

std::string gisDriverName(std::string_view format) {
    const std::string key = lowerCase(format);
    const std::string writable = "; OGR writes " + joined(gisWritableDrivers());
    const std::vector<GDALDriver*> drivers = allDrivers();
    const auto names = [&key](const std::string& name) { return !name.empty() && lowerCase(name) == key; };
    // A driver named by its short or long name that writes no vector files is refused as such,
    // not looked for further among extensions.
    for (GDALDriver* driver : drivers) {
        if (!names(driver->GetDescription()) && !names(metadata(driver, GDAL_DMD_LONGNAME))) continue;
        if (writesVectorFiles(driver)) return driver->GetDescription();
        throw GisFormatError("OGR's driver " + std::string(driver->GetDescription()) + " (" +
                             metadata(driver, GDAL_DMD_LONGNAME) + ") writes no files of vector layers" + writable);
    }
    using Names = std::vector<std::string> (*)(GDALDriver*);
    const Names alternatives[] = {
        extensionsOf,
        [](GDALDriver* driver) { return std::vector<std::string>{pageName(driver)}; },
    };
    for (const Names alternative : alternatives) {
        std::vector<std::string> matches;
        for (GDALDriver* driver : drivers) {
            if (!writesVectorFiles(driver)) continue;
            for (const std::string& name : alternative(driver)) {
                if (names(name)) {
                    matches.emplace_back(driver->GetDescription());
                    break;
                }
            }
        }
        if (matches.size() == 1) return matches.front();
        if (matches.size() > 1) {
            throw GisFormatError("\"" + std::string(format) + "\" names several OGR drivers: " + joined(matches) +
                                 "; give one of them");
        }
    }
    throw GisFormatError("OGR has no vector driver \"" + std::string(format) + "\"" + writable);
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
    return found != nullptr && takesLayerOption(*found, "SPATIAL_INDEX");
}

std::string gisDriverExtension(const std::string& driver) {
    GDALDriver* found = writingVectorDriver(driver);
    if (found == nullptr) return {};
    const std::vector<std::string> extensions = extensionsOf(found);
    // GeoJSON lists "json" first, which is any JSON: the one that is the format's name says more.
    const auto named = std::find(extensions.begin(), extensions.end(), lowerCase(driver));
    return "." + (named != extensions.end() ? *named : extensions.front());
}

namespace {

// The features of a layer made when they are first asked for.
class DeferredFeatures : public GisFeatureSource {
public:
    explicit DeferredFeatures(std::function<GisLayer()> fill) : fill_(std::move(fill)) {}
    bool next() override {
        if (fill_) {
            layer_ = fill_();
            fill_ = nullptr;
        }
        return ++at_ < (layer_.lineStrings ? layer_.paths.size() : layer_.x.size());
    }
    bool point(double& x, double& y) const override {
        if (layer_.lineStrings || !layer_.x[at_] || !layer_.y[at_]) return false;
        x = *layer_.x[at_];
        y = *layer_.y[at_];
        return true;
    }
    void path(std::vector<GisVertex>& out) const override {
        if (layer_.lineStrings) out.insert(out.end(), layer_.paths[at_].begin(), layer_.paths[at_].end());
    }
    std::optional<double> number(std::size_t field) const override { return layer_.fields[field].numbers[at_]; }
    void text(std::size_t field, std::string& out) const override { out.append(layer_.fields[field].texts[at_]); }

private:
    std::function<GisLayer()> fill_;
    GisLayer layer_;
    std::size_t at_ = static_cast<std::size_t>(-1);
};

} // namespace

GisLayer deferredLayer(GisLayer shape, std::function<GisLayer()> fill) {
    shape.x.clear();
    shape.y.clear();
    shape.paths.clear();
    for (GisField& field : shape.fields) {
        field.numbers.clear();
        field.texts.clear();
    }
    shape.source = std::make_shared<DeferredFeatures>(std::move(fill));
    return shape;
}

std::vector<GisFieldRenaming> stageGisLayers(const GisOutput& output, const std::vector<GisLayer>& layers,
                                             std::vector<std::unique_ptr<files::StagedFile>>& staged) {
    const std::string target = files::outputLabel(output.path);
    const std::string base = files::baseNameOf(output.path);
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

    std::vector<GisFieldRenaming> renamed;
    if (files::isStandardOutput(output.path)) {
        StreamCapture capture;
        {
            const StreamRedirection redirection(capture);
            writeDataset(*driver, streamPath, layers, hasCrs ? &crs : nullptr, output, renamed);
        }
        if (capture.failed) throw files::OutputError(target, "cannot write: not enough memory");
        staged.push_back(std::make_unique<files::StagedFile>(output.path));
        staged.back()->write(capture.bytes);
        return renamed;
    }

    const ScratchFolder folder(output.path);
    const std::string madePath = folder.path() + "/" + base;
    try {
        writeDataset(*driver, madePath, layers, hasCrs ? &crs : nullptr, output, renamed);
    } catch (const files::OutputError&) {
        checkScratchWritten(folder.path(), target); // a plainer reason, where it is one of these
        throw;
    }
    checkScratchWritten(folder.path(), target);

    // Every file the driver made, the named one first, staged beside the target.
    std::vector<std::string> made;
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path(), listing)) {
        // A staged file is one file: a format that makes a folder (a File Geodatabase) cannot be staged.
        std::error_code kind;
        if (entry.is_directory(kind)) {
            throw files::OutputError(target, "cannot write: OGR's " + output.driver + " makes a folder, not a file");
        }
        made.push_back(entry.path().filename().string());
    }
    std::sort(made.begin(), made.end(), [&base](const std::string& a, const std::string& b) {
        return (a == base) != (b == base) ? a == base : a < b;
    });
    if (made.empty() || made.front() != base) throw files::OutputError(target, "cannot write: nothing made");
    const std::string targetFolder = folderPrefixOf(output.path);
    for (const std::string& entry : made) {
        staged.push_back(std::make_unique<files::StagedFile>(entry == base ? output.path : targetFolder + entry));
        stageCopy(folder.path() + "/" + entry, *staged.back(), output.path);
    }
    return renamed;
}

} // namespace solutions
