#pragma once

// The two builds of the lane kernels behind lufactLanes and lusolveLanes: `narrow` for every
// x86-64 processor (SSE2), `wide` for those with AVX2 (never fused multiply-add). Both give the
// same bits; lufactLanes takes the wide one where the processor has it. Named here so that the
// tests can check each build.

#include <cstdint>

#include "solver/lu_lanes.hpp"

namespace solver {

// True when the processor runs the wide build.
bool wideLanesSupported();

#define SOLVER_LANE_COPY(NAMESPACE)                                                                                    \
    namespace NAMESPACE {                                                                                              \
    template <std::int32_t N, std::int32_t L>                                                                          \
    bool lufactLanes(LaneSystems<N, L>& systems);                                                                      \
    template <std::int32_t N, std::int32_t L>                                                                          \
    void lusolveLanes(LaneSystems<N, L>& systems);                                                                     \
    }
SOLVER_LANE_COPY(narrow)
SOLVER_LANE_COPY(wide)
#undef SOLVER_LANE_COPY

} // namespace solver
