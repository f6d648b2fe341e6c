#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

#include "forward/body.hpp"

namespace forward {

// Where a polygon's boundary meets itself other than at the shared vertex of neighbouring edges:
// a point of it and, when they can be told, the two edges (numbered from 0, first < second)
// that meet there.
class CheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Crossing {
    Vertex at;
    std::optional<std::size_t> first, second;
};

// The first crossing found in a polygon of at least three finite vertices, no two neighbours
// alike; none for a simple polygon. Takes O(n log n) for n vertices. Raises CheckError when
// the geometry library cannot decide.
std::optional<Crossing> findCrossing(const std::vector<Vertex>& vertices);

// Whether the closed segments ab and cd share a point, decided exactly.
bool segmentsMeet(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);

} // namespace forward
