#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "forward/body.hpp"
#include "forward/component.hpp"
#include "forward/section_shapes.hpp"

namespace forward {

// The Earth's main field at the survey.
struct EarthField {
    double intensity = 0.0;   // nT
    double inclination = 0.0; // degrees, positive downward
    double declination = 0.0; // degrees, clockwise from north
};

// Directions on the map, in degrees clockwise from north.
struct ProfileGeometry {
    double azimuth = 0.0;          // direction of increasing position along the profile
    std::optional<double> strike;  // the bodies' strike; none: perpendicular to the profile
};

// A station: position along the profile, offset to the right of the profile's line (for a
// station off the straight line), and sensor height above the ground.
struct Station {
    double along = 0.0;
    double offset = 0.0;
    double height = 0.0;
};

// Geometry that cannot be computed (a profile along the strike, a body that is not valid).
class GeometryError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The summed anomaly of a set of bodies, each of infinite strike length, magnetised uniformly by
// induction in the Earth's field plus its remanence.
//
// Bodies are given along the profile; when the strike is not perpendicular to the profile, every
// position and horizontal length is shortened by the sine of the angle between profile and
// strike to give the section perpendicular to the strike, in which the field is computed.
class ForwardModel {
public:
    // Raises GeometryError.
    ForwardModel(std::vector<Body> bodies, const EarthField& field, const ProfileGeometry& geometry);

    // The value at one station; NaN when the station lies inside or on a polygon, or not above the
    // top of a sheet, dyke or contact, and where the computation overflows.
    double at(const Station& station, Component component) const;

    // The first body the station lies inside or on (a polygon) or not above the top of (a sheet,
    // dyke or contact), if any. A station outside every body may still have no value, where the
    // numbers of the model overflow the range of doubles.
    std::optional<std::size_t> bodyExcluding(const Station& station) const;

    // The values at many stations, computed on several threads; the result does not depend on
    // their number. `progress`, when given, is called now and then with the fraction done.
    std::vector<double> along(std::span<const Station> stations, Component component,
                              const std::function<void(double)>& progress = {}) const;

    // The angle, in degrees, between magnetic north and the direction perpendicular to the strike
    // that points along the profile: the `str` of a deck, for which tan I' = tan I / cos(str)
    // gives the effective inclination of the section.
    double deckStrike() const { return deckStrike_; }

    // Sine of the angle between the profile and the strike (1 when perpendicular).
    double obliquity() const { return obliquity_; }

    const std::vector<Body>& bodies() const { return bodies_; }
    const EarthField& field() const { return field_; }

private:
    std::vector<Body> bodies_;
    EarthField field_;
    double deckStrike_ = 0.0;
    double obliquity_ = 1.0;   // section axis . profile direction
    double offsetShare_ = 0.0; // section axis . the profile's right-hand normal
    std::vector<section::Prepared> prepared_;
};

} // namespace forward
