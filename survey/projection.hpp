#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace survey {

class ProjectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Conversions between longitude/latitude (degrees, WGS 84) and one map CRS, through PROJ.
class Projection {
public:
    // `crs` is anything PROJ takes: "EPSG:32633", a PROJ string, WKT, a compound CRS (whose
    // horizontal part is taken), or an EPSG code alone ("32633"). It must be projected with x
    // and y in metres. Raises ProjectionError.
    explicit Projection(const std::string& crs);
    ~Projection();
    Projection(const Projection&) = delete;
    Projection& operator=(const Projection&) = delete;

    // Raise ProjectionError for a point PROJ cannot convert.
    Point fromLonLat(Point lonLat) const;
    Point toLonLat(Point mapPoint) const;
    void fromLonLat(std::vector<Point>& points) const;

    // True azimuth (degrees clockwise from true north) of the map direction (dx, dy) at `mapPoint`:
    // the geodesic azimuth from the point towards a point a short way along the direction.
    double trueAzimuth(Point mapPoint, double dx, double dy) const;
    // Map length per length on the ground (the geodesic), eastward along the grid at `mapPoint`:
    // 1 where the CRS keeps distances.
    double gridScale(Point mapPoint) const;

    // The horizontal CRS taken, as line records name it: "EPSG:28354" for "28354" or
    // "EPSG:28354+5711"; a CRS without a code as it was given, or in one-line WKT.
    const std::string& crs() const { return crs_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string crs_;
};

// "EPSG:326NN" or "EPSG:327NN": the UTM zone of WGS 84 holding a point, north or south.
std::string utmZoneCrs(Point lonLat);

} // namespace survey
