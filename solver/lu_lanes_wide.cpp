// Built with AVX2 where the processor family has it (see CMakeLists.txt).
#include "solver/lu_lanes_copies.hpp"
#include "solver/lu_lanes_kernels.hpp"

namespace solver::wide {

// Forwards to this file's own copy of the kernels; callers check wideLanesSupported first.
template <std::int32_t N, std::int32_t L>
bool lufactLanes(LaneSystems<N, L>& systems) {
    return lanes::factorise(systems);
}

template <std::int32_t N, std::int32_t L>
void lusolveLanes(LaneSystems<N, L>& systems) {
    lanes::substitute(systems);
}

// The dispatcher sees only declarations of these two functions, so it links only for shapes
// instantiated here, which is why both files expand the same list.
#define SOLVER_LANE_SHAPE(N, L)                                                                                        \
    template bool lufactLanes<N, L>(LaneSystems<N, L>&);                                                               \
    template void lusolveLanes<N, L>(LaneSystems<N, L>&);
SOLVER_FOR_EACH_LANE_SHAPE(SOLVER_LANE_SHAPE)

} // namespace solver::wide
