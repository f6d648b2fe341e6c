/*
 * Chooses at run time between two builds of the same LU kernels, which work on several systems
 * side by side. Each public call goes to the wide build when the processor has AVX2, else to the
 * narrow one instantiated here. lufactLanes must succeed before lusolveLanes runs, as the second
 * reads the factors and pivots the first left in the same object.
 */
#include "solver/lu_lanes.hpp"

#include "solver/lu_lanes_copies.hpp"
#include "solver/lu_lanes_kernels.hpp"

namespace solver {

bool wideLanesSupported() {
#if defined(__x86_64__)
    // The processor is asked once, on the first call; later calls read the stored answer.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
#else
    return false;
#endif
}

namespace narrow {

template <std::int32_t N, std::int32_t L>
bool lufactLanes(LaneSystems<N, L>& systems) {
    return lanes::factorise(systems);
}

template <std::int32_t N, std::int32_t L>
void lusolveLanes(LaneSystems<N, L>& systems) {
    lanes::substitute(systems);
}

} // namespace narrow

template <std::int32_t N, std::int32_t L>
bool lufactLanes(LaneSystems<N, L>& systems) {
    return wideLanesSupported() ? wide::lufactLanes(systems) : narrow::lufactLanes(systems);
}

template <std::int32_t N, std::int32_t L>
void lusolveLanes(LaneSystems<N, L>& systems) {
    if (wideLanesSupported()) {
        wide::lusolveLanes(systems);
    } else {
        narrow::lusolveLanes(systems);
    }
}

// A shape missing from the list still compiles in a caller but fails to link.
#define SOLVER_LANE_SHAPE(N, L)                                                                                        \
    template bool lufactLanes<N, L>(LaneSystems<N, L>&);                                                               \
    template void lusolveLanes<N, L>(LaneSystems<N, L>&);                                                              \
    template bool narrow::lufactLanes<N, L>(LaneSystems<N, L>&);                                                       \
    template void narrow::lusolveLanes<N, L>(LaneSystems<N, L>&);
SOLVER_FOR_EACH_LANE_SHAPE(SOLVER_LANE_SHAPE)

} // namespace solver
