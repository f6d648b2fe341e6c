#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forward/anomaly.hpp"

namespace forward {

// Where a line lies on the map: the map coordinates (x east, y north, in the length unit of the
// positions) of position 0, and the azimuth of increasing position in degrees clockwise from north.
struct LineGeometry {
    double azimuth = 0.0;
    double originX = 0.0;
    double originY = 0.0;
};

// A station of a synthetic line: where the field is computed, and where it lies on the map.
struct LineStation {
    Station station;
    double x = 0.0;
    double y = 0.0;
    bool dummy = false; // a reading dropped out: written as a dummy value, left out of a deck
};

// A station at a position along the line, or at a map point (projected onto the line for its
// position, its distance to the right of the line kept as the offset).
LineStation stationAtPosition(double along, double height, const LineGeometry& line);
LineStation stationAtMapPoint(double x, double y, double height, const LineGeometry& line);

// Stations from `from` to `to` every `step` (to included when it falls on a step), all at one
// sensor height. Raises std::invalid_argument for a step that is not positive or an end before
// the start.
std::vector<LineStation> stationsAlong(double from, double to, double step, double height, const LineGeometry& line);

// A station file that cannot be read, with its line (1-based).
class StationFileError : public std::runtime_error {
public:
    StationFileError(std::int32_t line, const std::string& message) : std::runtime_error(message), line_(line) {}
    std::int32_t line() const { return line_; }

private:
    std::int32_t line_;
};

// Stations from a CSV text with a header row: a column `position` (distance along the line) or
// the columns `x` and `y` (map coordinates), and optionally `height` (the sensor height; without
// it, every station is at `height`). Column names are matched in any case; other columns are
// ignored. Raises StationFileError.
std::vector<LineStation> readStations(std::string_view text, double height, const LineGeometry& line);

// A regional field added to the anomaly: offset + gradient u + curvature u^2 at position u.
struct Regional {
    double offset = 0.0;    // nT
    double gradient = 0.0;  // nT per length unit
    double curvature = 0.0; // nT per length unit squared
    double at(double along) const { return offset + along * (gradient + along * curvature); }
};

// Pseudo-random numbers drawn alike on every platform: the 64-bit Mersenne Twister, whose output
// the C++ standard fixes, with uniform values from its top 53 bits and normal values by the
// Box-Muller transform.
class ReproducibleNoise {
public:
    explicit ReproducibleNoise(std::uint64_t seed) : engine_(seed) {}
    double uniform(); // in [0, 1)
    double gaussian(); // mean 0, standard deviation 1

private:
    std::mt19937_64 engine_;
    bool spareReady_ = false;
    double spare_ = 0.0;
};

} // namespace forward
