/*
 * Looks for a place where a closed polygon boundary meets itself. findCrossing gives the vertex
 * ring to the GEOS validity check, and for an invalid ring passes the location GEOS reports to
 * nameEdges. That point is rounded, so it only picks nearby candidate edges; segmentsMeet then
 * decides with the exact orientation test which two of them really meet. The edge numbers stay
 * empty when no candidate pair does.
 */
#include "forward/polygon_crossing.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numeric>

#include <geos_c.h>

#include "forward/orientation.hpp"

namespace forward {

namespace {

// Edges nearest the crossing point that are searched for the pair that meets there.
constexpr std::size_t nearestEdges = 16;

int side(const Vertex& a, const Vertex& b, const Vertex& p) { return orientation(a.x, a.z, b.x, b.z, p.x, p.z); }

// Used for ranking only: rounding here can change which edges become candidates, not whether a
// pair is said to meet.
double squaredDistanceToSegment(const Vertex& p, const Vertex& a, const Vertex& b) {
    const double dx = b.x - a.x, dz = b.z - a.z;
    const double length2 = dx * dx + dz * dz;
    // The clamp keeps the foot of the perpendicular on the segment: for a = (0,0), b = (10,0), p =
    // (12,3), t = 1.2 becomes 1 and the result is 4 + 9 = 13.
    double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ez = a.z + t * dz - p.z;
    return ex * ex + ez * ez;
}

// The pair of edges that meet at a crossing point found by GEOS, among the edges nearest it:
// the point is computed, so it lies on neither edge exactly.
void nameEdges(const std::vector<Vertex>& vertices, Crossing& crossing) {
    const std::size_t n = vertices.size();
    std::vector<double> distance(n);
    for (std::size_t k = 0; k < n; ++k) {
        distance[k] = squaredDistanceToSegment(crossing.at, vertices[k], vertices[(k + 1) % n]);
    }
    std::vector<std::size_t> edges(n);
    std::iota(edges.begin(), edges.end(), std::size_t{0});
    const std::size_t m = std::min(n, nearestEdges);
    // Equal distances fall back to the edge number, so the choice of candidates is the same on
    // every run.
    std::partial_sort(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(m), edges.end(),
                      [&](std::size_t a, std::size_t b) { return distance[a] < distance[b] || (distance[a] == distance[b] && a < b); });
    edges.resize(m);
    // Back in boundary order, which gives first < second in the result.
    std::sort(edges.begin(), edges.end());
    for (std::size_t a = 0; a < m; ++a) {
        for (std::size_t b = a + 1; b < m; ++b) {
            const std::size_t i = edges[a], j = edges[b];
            if (j == i + 1 || (i == 0 && j == n - 1)) continue; // neighbours share a vertex
            // i + 1 needs no wrap, as i < j <= n - 1; only the edge j can be the closing one.
            if (segmentsMeet(vertices[i], vertices[i + 1], vertices[j], vertices[(j + 1) % n])) {
                crossing.first = i;
                crossing.second = j;
                return;
            }
        }
    }
}

struct ContextDeleter {
    void operator()(GEOSContextHandle_t context) const { GEOS_finish_r(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<GEOSContextHandle_t>, ContextDeleter>;

} // namespace

// A proper crossing has the ends of each segment strictly on opposite sides of the other:
// (0,0)-(2,2) and (0,2)-(2,0) give the signs -1, +1, +1, -1.
bool segmentsMeet(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    const int d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    // A box test, enough only for a point already known to lie on the line. Collinear segments
    // that are apart, such as (0,0)-(1,0) and (2,0)-(3,0), give four zeros and fail here.
    auto within = [](const Vertex& p, const Vertex& q, const Vertex& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.z, q.z) <= r.z &&
               r.z <= std::max(p.z, q.z);
    };
    return (d1 == 0 && within(c, d, a)) || (d2 == 0 && within(c, d, b)) || (d3 == 0 && within(a, b, c)) ||
           (d4 == 0 && within(a, b, d));
}

std::optional<Crossing> findCrossing(const std::vector<Vertex>& vertices) {
    const std::size_t n = vertices.size();
    const Context context(GEOS_init_r());
    if (!context) throw std::bad_alloc();
    GEOSContextHandle_t handle = context.get();
    // The ring, closed by its first vertex again.
    std::vector<double> coordinates;
    coordinates.reserve(2 * (n + 1));
    for (std::size_t k = 0; k <= n; ++k) {
        coordinates.push_back(vertices[k % n].x);
        coordinates.push_back(vertices[k % n].z);
    }
    GEOSCoordSequence* sequence =
        GEOSCoordSeq_copyFromBuffer_r(handle, coordinates.data(), static_cast<unsigned int>(n + 1), 0, 0);
    // The ring takes over the sequence and the polygon takes over the ring, so destroying the
    // polygon at the end frees all three.
    GEOSGeometry* ring = sequence ? GEOSGeom_createLinearRing_r(handle, sequence) : nullptr;
    GEOSGeometry* polygon = ring ? GEOSGeom_createPolygon_r(handle, ring, nullptr, 0) : nullptr;
    if (!polygon) throw CheckError("the polygon cannot be built for the check");
    char* reason = nullptr;
    GEOSGeometry* location = nullptr;
    // Returns 1 for valid, 0 for invalid and 2 when GEOS itself failed.
    const char valid = GEOSisValidDetail_r(handle, polygon, 0, &reason, &location);
    std::optional<Crossing> crossing;
    if (valid == 0) {
        crossing.emplace();
        double x = 0.0, z = 0.0;
        if (location && GEOSGeomGetX_r(handle, location, &x) == 1 && GEOSGeomGetY_r(handle, location, &z) == 1) {
            crossing->at = {x, z};
            nameEdges(vertices, *crossing);
        }
    }
    if (reason) GEOSFree_r(handle, reason);
    if (location) GEOSGeom_destroy_r(handle, location);
    GEOSGeom_destroy_r(handle, polygon);
    // Raised only after the GEOS objects above have been released.
    if (valid == 2) throw CheckError("the polygon cannot be checked for crossings");
    return crossing;
}

} // namespace forward
