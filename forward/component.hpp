#pragma once

namespace forward {

// What is computed at a station.
enum class Component {
    field, // total-field anomaly, nT
    dx,    // its derivative along the profile, nT per length unit
    dz,    // its vertical derivative, depth positive downward, nT per length unit
};

} // namespace forward
