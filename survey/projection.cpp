/*
 * Converts points between WGS 84 longitude/latitude and a projected CRS in metres, and measures
 * how the map grid differs from the ground. The constructor checks the CRS and builds one PROJ
 * transformation, which the conversions run forwards or backwards. trueAzimuth and gridScale take
 * two nearby map points back to longitude/latitude and solve the geodesic between them.
 */
#include "survey/projection.hpp"

#include <algorithm>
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

// Whether both axes of a CRS are in metres: distances, windows and depths are taken as metres.
bool inMetres(PJ_CONTEXT* context, const PJ* crs) {
    PJ* system = proj_crs_get_coordinate_system(context, crs);
    if (!system) return false;
    const int axes = proj_cs_get_axis_count(context, system);
    bool metres = axes >= 2;
    for (int i = 0; i < axes && metres; ++i) {
        double factor = 0.0;
        // The factor converts the axis unit to metres and must be exactly 1: an axis in feet gives
        // 0.3048 and is refused.
        metres = proj_cs_get_axis_info(context, system, i, nullptr, nullptr, nullptr, &factor, nullptr, nullptr, nullptr) != 0 &&
                 factor == 1.0;
    }
    proj_destroy(system);
    return metres;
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
    PJ* target = proj_create(state_->context, crs.c_str());
    if (!target) throw ProjectionError("unknown CRS \"" + crs + "\": " + contextError(state_->context));
    const PJ_TYPE type = proj_get_type(target);
    const bool projected = type == PJ_TYPE_PROJECTED_CRS && inMetres(state_->context, target);
    proj_destroy(target);
    if (!projected) throw ProjectionError("the CRS \"" + crs + "\" is not a projected CRS with coordinates in metres");
    PJ* raw = proj_create_crs_to_crs(state_->context, "EPSG:4326", crs.c_str(), nullptr);
    if (!raw) throw ProjectionError("no transformation from longitude/latitude to \"" + crs + "\": " + contextError(state_->context));
    // EPSG:4326 puts latitude first; after this step points go in as longitude, latitude and come
    // out as easting, northing, the order that Point's x and y rely on. The result is a new
    // object, so `raw` is destroyed either way.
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
