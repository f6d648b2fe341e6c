// Cost of one window's solve: factorise a fresh copy of the system, then substitute once; by the
// general routines, by the fixed-order ones, and several systems at a time in vector lanes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "files/console.hpp"
#include "solver/lu.hpp"
#include "solver/lu_fixed.hpp"
#include "solver/lu_lanes.hpp"
#include "solver/lu_lanes_copies.hpp"

namespace {

// Capacity and leading dimension of the general benchmark's arrays. A range argument n may be
// smaller but not larger: with n = 6 the columns still start 10 elements apart, which is why
// lufact and lusolve get both n and np.
constexpr std::int32_t np = 10;

// A window-like system: rows of powers of centred positions, so pivots move about.
template <std::int32_t Leading>
std::array<double, Leading * Leading> windowSystem(std::int32_t n, double shift = 0.0) {
    std::array<double, Leading * Leading> a{};
    for (std::int32_t i = 0; i < n; ++i) {
        // Midpoints of n equal cells on [-1, 1], moved by shift: for n = 10 they run from -0.9 to
        // 0.9 in steps of 0.2.
        const double x = -1.0 + 2.0 * (i + 0.5) / n + shift;
        double power = 1.0;
        for (std::int32_t j = 0; j < n; ++j) {
            // Stored by columns, row i of column j at i + j * Leading. The extra 0.1 falls on one
            // row per column: for n = 10 columns 0 to 4 get it in rows 0, 3, 6, 9 and 2, for n = 6
            // the rows alternate between 0 and 3.
            a[i + j * Leading] = power + 0.1 * (i == (j * 3) % n);
            power *= x;
        }
    }
    return a;
}

void BM_FactoriseAndSolve(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto system = windowSystem<np>(n);
    std::array<double, np> rhs{};
    for (std::int32_t i = 0; i < n; ++i) rhs[i] = 1.0 + i;

    files::ScriptedConsole console;
    std::array<double, np * np> a;
    std::array<double, np> b;
    std::array<std::int32_t, np> piv;
    double parity = 0.0;
    for (auto _ : state) {
        // Both copies are renewed in each pass, inside the timed loop, so their cost is part of
        // the figure.
        a = system;
        b = rhs;
        // Handing the pointer to the benchmark library, together with ClobberMemory below, keeps
        // the compiler from moving the work out of the loop or dropping its stores.
        benchmark::DoNotOptimize(a.data());
        solver::lufact(a.data(), n, np, piv.data(), parity, console);
        solver::lusolve(a.data(), n, np, piv.data(), b.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FactoriseAndSolve)->Arg(6)->Arg(10);

// N is order and leading dimension at once, so the 6 by 6 system is packed here, while the general
// benchmark spreads it over columns of 10.
template <std::int32_t N>
void BM_FixedOrderFactoriseAndSolve(benchmark::State& state) {
    const auto system = windowSystem<N>(N);
    std::array<double, N> rhs{};
    for (std::int32_t i = 0; i < N; ++i) rhs[i] = 1.0 + i;
    files::ScriptedConsole console;
    std::array<double, N * N> a;
    std::array<double, N> b;
    std::array<std::int32_t, N> piv;
    double parity = 0.0;
    for (auto _ : state) {
        a = system;
        b = rhs;
        benchmark::DoNotOptimize(a.data());
        solver::lufactFixed<N>(a.data(), piv.data(), parity, console);
        solver::lusolveFixed<N>(a.data(), piv.data(), b.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FixedOrderFactoriseAndSolve<6>);
BENCHMARK(BM_FixedOrderFactoriseAndSolve<10>);

// L systems side by side in vector lanes, by the build chosen for the processor and by each
// copy. Items are systems.
template <std::int32_t N, std::int32_t L>
using LaneFactorise = bool (*)(solver::LaneSystems<N, L>&);
template <std::int32_t N, std::int32_t L>
using LaneSolve = void (*)(solver::LaneSystems<N, L>&);

// The two routines are template arguments, so each build gets its own instance and no function
// pointer has to be loaded while timing.
template <std::int32_t N, std::int32_t L, LaneFactorise<N, L> factorise, LaneSolve<N, L> solve>
void BM_SystemsInLanes(benchmark::State& state) {
    solver::LaneSystems<N, L> systems{}, work{};
    for (std::int32_t w = 0; w < L; ++w) {
        // Lanes come first in the last index: a[k][w] is element k of system w. The shift of 0.01
        // per lane and the added w make the systems differ, so lane 3 has its points moved by
        // 0.03.
        const auto a = windowSystem<N>(N, 0.01 * w);
        for (std::int32_t k = 0; k < N * N; ++k) systems.a[k][w] = a[k];
        for (std::int32_t i = 0; i < N; ++i) systems.b[i][w] = 1.0 + i + w;
    }
    for (auto _ : state) {
        work = systems;
        benchmark::DoNotOptimize(&work);
        factorise(work);
        solve(work);
        benchmark::DoNotOptimize(&work);
        benchmark::ClobberMemory();
    }
    // One pass counts as L items, which makes the rate comparable with the one-system benchmarks
    // above.
    state.SetItemsProcessed(state.iterations() * L);
}
// Registers one shape three times, for the chosen build and the narrow and wide copies. The
// stringised arguments give names such as BM_SystemsInLanes<6,8>/wide.
#define LANE_BENCHMARKS(N, L)                                                                                          \
    BENCHMARK(BM_SystemsInLanes<N, L, solver::lufactLanes<N, L>, solver::lusolveLanes<N, L>>)                          \
        ->Name("BM_SystemsInLanes<" #N "," #L ">");                                                                    \
    BENCHMARK(BM_SystemsInLanes<N, L, solver::narrow::lufactLanes<N, L>, solver::narrow::lusolveLanes<N, L>>)          \
        ->Name("BM_SystemsInLanes<" #N "," #L ">/narrow");                                                             \
    BENCHMARK(BM_SystemsInLanes<N, L, solver::wide::lufactLanes<N, L>, solver::wide::lusolveLanes<N, L>>)              \
        ->Name("BM_SystemsInLanes<" #N "," #L ">/wide");
LANE_BENCHMARKS(6, 8)
LANE_BENCHMARKS(10, 4)

} // namespace

BENCHMARK_MAIN();
