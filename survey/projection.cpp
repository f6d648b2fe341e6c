#include "survey/projection.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <geodesic.h>
#include <proj.h>

namespace survey {

namespace {

constexpr double azimuthStep = 100.0; // metres; short enough for a straight geodesic, long for rounding

std::string contextError(PJ_CONTEXT* context) {
    const int code = proj_context_errno(context);
    const char* text = proj_context_errno_string(context, code);
    return text ? text : "unknown PROJ error";
}

struct PjDeleter {
    void operator()(PJ* object) const { proj_destroy(object); }
};
using PjPointer = std::unique_ptr<PJ, PjDeleter>;

// Whether both axes of a CRS are in metres: distances, windows and depths are taken as metres.
bool inMetres(PJ_CONTEXT* context, const PJ* crs) {
    PjPointer system(proj_crs_get_coordinate_system(context, crs));
    if (!system) return false;
    const int axes = proj_cs_get_axis_count(context, system.get());
    bool metres = axes >= 2;
    for (int i = 0; i < axes && metres; ++i) {
        double factor = 0.0;
        metres = proj_cs_get_axis_info(context, system.get(), i, nullptr, nullptr, nullptr, &factor, nullptr, nullptr, nullptr) != 0 &&
                 factor == 1.0;
    }
    return metres;
}

// The CRS a text names. A bare number is an EPSG code. A PROJ string without "+type=crs", which
// proj_create takes for an operation, names the CRS that PROJ transforms to when it is the target,
// as cs2cs reads one.
PjPointer namedCrs(PJ_CONTEXT* context, const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return PjPointer(proj_create_from_database(context, "EPSG", text.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
    }
    PjPointer object(proj_create(context, text.c_str()));
    if (!object || proj_is_crs(object.get())) return object;
    const PjPointer operation(proj_create_crs_to_crs(context, "EPSG:4326", text.c_str(), nullptr));
    if (!operation) return nullptr;
    return PjPointer(proj_get_target_crs(context, operation.get()));
}

// The part of a CRS that holds x and y: a compound CRS's horizontal component.
PjPointer horizontalPart(PJ_CONTEXT* context, PjPointer crs) {
    while (crs && proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS) crs.reset(proj_crs_get_sub_crs(context, crs.get(), 0));
    return crs;
}

// Whether a horizontal CRS is projected with x and y in metres; a bound CRS (one with its
// transformation to WGS 84 attached) by its base CRS.
bool projectedInMetres(PJ_CONTEXT* context, const PJ* crs) {
    PjPointer base;
    if (proj_get_type(crs) == PJ_TYPE_BOUND_CRS) {
        base.reset(proj_get_source_crs(context, crs));
        if (!base) return false;
        crs = base.get();
    }
    return proj_get_type(crs) == PJ_TYPE_PROJECTED_CRS && inMetres(context, crs);
}

// The name that stands for the horizontal CRS in line records, for PROJ and OGR alike: its
// authority and code when it has them, else the text as given when it named no more than that
// CRS on one line, else the CRS in one-line WKT.
std::string recordedName(PJ_CONTEXT* context, const PJ* horizontal, const std::string& text, bool wholeCrs) {
    const char* authority = proj_get_id_auth_name(horizontal, 0);
    const char* code = proj_get_id_code(horizontal, 0);
    if (authority && code) return std::string(authority) + ":" + code;
    if (wholeCrs && text.find_first_of("\r\n") == std::string::npos) return text;
    const char* const options[] = {"MULTILINE=NO", nullptr};
    const char* wkt = proj_as_wkt(context, horizontal, PJ_WKT2_2019, options);
    return wkt ? wkt : text;
}

} // namespace

// Owns the PROJ objects. It is complete before the body of Projection's constructor runs, so it
// cleans up also when that body throws, hence the null tests. The transformation goes before the
// context it was made in.
struct Projection::State {
    PJ_CONTEXT* context = nullptr;
    PJ* transform = nullptr;
    geod_geodesic geodesic{};
    ~State() {
        if (transform) proj_destroy(transform);
        if (context) proj_context_destroy(context);
    }
};

Projection::Projection(const std::string& crs) : state_(std::make_unique<State>()), crs_(crs) {
    state_->context = proj_context_create();
    if (!state_->context) throw ProjectionError("cannot start PROJ");
    proj_log_level(state_->context, PJ_LOG_NONE);
    PjPointer named = namedCrs(state_->context, crs);
    if (!named) throw ProjectionError("unknown CRS \"" + crs + "\": " + contextError(state_->context));
    const bool compound = proj_get_type(named.get()) == PJ_TYPE_COMPOUND_CRS;
    const PjPointer horizontal = horizontalPart(state_->context, std::move(named));
    if (!horizontal || !projectedInMetres(state_->context, horizontal.get())) {
        throw ProjectionError("the CRS \"" + crs + "\" is not a projected CRS with coordinates in metres");
    }
    crs_ = recordedName(state_->context, horizontal.get(), crs, !compound);
    const PjPointer lonLat(proj_create(state_->context, "EPSG:4326"));
    PJ* raw = lonLat ? proj_create_crs_to_crs_from_pj(state_->context, lonLat.get(), horizontal.get(), nullptr, nullptr) : nullptr;
    if (!raw) throw ProjectionError("no transformation from longitude/latitude to \"" + crs + "\": " + contextError(state_->context));
    state_->transform = proj_normalize_for_visualization(state_->context, raw);
    proj_destroy(raw);
    if (!state_->transform) throw ProjectionError("cannot order the axes of \"" + crs + "\"");
    geod_init(&state_->geodesic, 6378137.0, 1.0 / 298.257223563);
}

Projection::~Projection() = default;

Point Projection::fromLonLat(Point lonLat) const {
    const PJ_COORD out = proj_trans(state_->transform, PJ_FWD, proj_coord(lonLat.x, lonLat.y, 0.0, 0.0));
    // PROJ marks a failed conversion by infinite coordinates, not by an exception.
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) {
        throw ProjectionError("cannot project longitude " + std::to_string(lonLat.x) + ", latitude " +
                              std::to_string(lonLat.y) + " to " + crs_);
    }
    return {out.xy.x, out.xy.y};
}

void Projection::fromLonLat(std::vector<Point>& points) const {
    for (Point& point : points) point = fromLonLat(point);
}

Point Projection::toLonLat(Point mapPoint) const {
    const PJ_COORD out = proj_trans(state_->transform, PJ_INV, proj_coord(mapPoint.x, mapPoint.y, 0.0, 0.0));
    if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi)) {
        throw ProjectionError("cannot convert " + std::to_string(mapPoint.x) + ", " + std::to_string(mapPoint.y) +
                              " in " + crs_ + " to longitude/latitude");
    }
    return {out.lp.lam, out.lp.phi};
}

double Projection::trueAzimuth(Point mapPoint, double dx, double dy) const {
    const double length = std::hypot(dx, dy);
    const Point from = toLonLat(mapPoint);
    // Only the direction counts: (3, 4) has length 5 and becomes a step of (60, 80). (dx, dy) must
    // not be (0, 0), which has no direction.
    const Point to = toLonLat({mapPoint.x + azimuthStep * dx / length, mapPoint.y + azimuthStep * dy / length});
    double distance = 0.0;
    double azimuth = 0.0;
    double backAzimuth = 0.0;
    // geod_inverse takes latitude before longitude, hence y before x. Its azimuth lies between
    // -180 and 180, so -90 becomes 270 below.
    geod_inverse(&state_->geodesic, from.y, from.x, to.y, to.x, &distance, &azimuth, &backAzimuth);
    return azimuth < 0.0 ? azimuth + 360.0 : azimuth;
}

double Projection::gridScale(Point mapPoint) const {
    const Point from = toLonLat(mapPoint);
    const Point to = toLonLat({mapPoint.x + azimuthStep, mapPoint.y});
    double distance = 0.0;
    geod_inverse(&state_->geodesic, from.y, from.x, to.y, to.x, &distance, nullptr, nullptr);
    // 100 map metres that cover 100.04 metres on the ground give 0.9996.
    return azimuthStep / distance;
}

std::string utmZoneCrs(Point lonLat) {
    // Counts longitude from the antimeridian, 0 to 360: 15 gives 195, zone 33, so EPSG:32633 in
    // the north; 180 gives 0 and zone 1.
    double longitude = std::fmod(lonLat.x + 180.0, 360.0);
    if (longitude < 0.0) longitude += 360.0;
    // A tiny negative remainder plus 360 can round to 360 itself, which would make zone 61.
    const int zone = std::min(60, static_cast<int>(std::floor(longitude / 6.0)) + 1);
    const int code = (lonLat.y >= 0.0 ? 32600 : 32700) + zone;
    return "EPSG:" + std::to_string(code);
}

} // namespace survey
