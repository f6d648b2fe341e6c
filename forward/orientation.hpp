#pragma once

namespace forward {

// The side of the line from a to b on which p lies, exactly: +1 when a, b, p turn anticlockwise
// (counting x to the right and z up), -1 when they turn clockwise, 0 when p lies on the line.
// Exact for every finite double, so that a point is never taken for one on an edge because the
// edge is long or far from the origin.
int orientation(double ax, double az, double bx, double bz, double px, double pz);

} // namespace forward
