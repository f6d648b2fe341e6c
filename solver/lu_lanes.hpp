#pragma once

#include <cstdint>

namespace solver {

// L systems of order N stored side by side, so that one vector operation serves the same
// element of every system: element (i, j) of system w, counted from 0, is a[i + j * N][w] (each
// system column-major with leading dimension N), its right-hand side entry i is b[i][w].
// After lufactLanes, piv[j][w] and parity[w] are what lufact gives system w; after
// lusolveLanes, b holds the solutions.
template <std::int32_t N, std::int32_t L>
struct LaneSystems {
    static_assert(N >= 1 && (L == 2 || L == 4 || L == 8));
    alignas(8 * L) double a[N * N][L];
    alignas(8 * L) double b[N][L];
    std::int32_t piv[N][L];
    alignas(8 * L) double parity[L];
};

// lufact for every system, with the same factors, pivots and parity bits as lufact gives each
// alone (the same operations in the same order in every lane). A row of zeros in any system
// leaves every matrix as it came and returns false, without the operator pause: the caller
// then factorises the systems one by one, so that the pause is shown for the right system.
template <std::int32_t N, std::int32_t L>
bool lufactLanes(LaneSystems<N, L>& systems);

// lusolve for every system with the factors and pivots lufactLanes left.
template <std::int32_t N, std::int32_t L>
void lusolveLanes(LaneSystems<N, L>& systems);

// Both: false, with nothing solved, when any system has a row of zeros.
template <std::int32_t N, std::int32_t L>
bool solveLanes(LaneSystems<N, L>& systems) {
    if (!lufactLanes(systems)) return false;
    lusolveLanes(systems);
    return true;
}

// The orders and lane counts built in lu_lanes.cpp: those the window fits use.
#define SOLVER_FOR_EACH_LANE_SHAPE(X) X(6, 8) X(10, 4)

#define SOLVER_LANE_SHAPE(N, L)                                                                                        \
    extern template bool lufactLanes<N, L>(LaneSystems<N, L>&);                                                        \
    extern template void lusolveLanes<N, L>(LaneSystems<N, L>&);
SOLVER_FOR_EACH_LANE_SHAPE(SOLVER_LANE_SHAPE)
#undef SOLVER_LANE_SHAPE

} // namespace solver
