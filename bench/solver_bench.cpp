// Cost of one window's solve: factorise a fresh copy of the system, then substitute once; by the
// general routines, by the fixed-order ones, and four systems at a time with their steps
// interleaved.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "solver/lu.hpp"
#include "solver/lu_fixed.hpp"

namespace {

constexpr std::int32_t np = 10;

// A window-like system: rows of powers of centred positions, so pivots move about.
template <std::int32_t Leading>
std::array<double, Leading * Leading> windowSystem(std::int32_t n, double shift = 0.0) {
    std::array<double, Leading * Leading> a{};
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = -1.0 + 2.0 * (i + 0.5) / n + shift;
        double power = 1.0;
        for (std::int32_t j = 0; j < n; ++j) {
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

    solver::ScriptedConsole console;
    std::array<double, np * np> a;
    std::array<double, np> b;
    std::array<std::int32_t, np> piv;
    double parity = 0.0;
    for (auto _ : state) {
        a = system;
        b = rhs;
        benchmark::DoNotOptimize(a.data());
        solver::lufact(a.data(), n, np, piv.data(), parity, console);
        solver::lusolve(a.data(), n, np, piv.data(), b.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FactoriseAndSolve)->Arg(6)->Arg(10);

template <std::int32_t N>
void BM_FixedOrderFactoriseAndSolve(benchmark::State& state) {
    const auto system = windowSystem<N>(N);
    std::array<double, N> rhs{};
    for (std::int32_t i = 0; i < N; ++i) rhs[i] = 1.0 + i;
    solver::ScriptedConsole console;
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

// Items are systems: four per iteration.
template <std::int32_t N>
void BM_FourSystemsInterleaved(benchmark::State& state) {
    constexpr std::int32_t lanes = 4;
    std::array<std::array<double, N * N>, lanes> systems, a;
    std::array<std::array<double, N>, lanes> rhs, b;
    std::array<std::array<std::int32_t, N>, lanes> piv;
    double parity[lanes];
    double* matrices[lanes];
    const double* factors[lanes];
    std::int32_t* pivots[lanes];
    const std::int32_t* rows[lanes];
    double* solutions[lanes];
    for (std::int32_t w = 0; w < lanes; ++w) {
        systems[w] = windowSystem<N>(N, 0.01 * w);
        for (std::int32_t i = 0; i < N; ++i) rhs[w][i] = 1.0 + i + w;
        matrices[w] = a[w].data();
        factors[w] = a[w].data();
        pivots[w] = piv[w].data();
        rows[w] = piv[w].data();
        solutions[w] = b[w].data();
    }
    for (auto _ : state) {
        a = systems;
        b = rhs;
        benchmark::DoNotOptimize(a.data());
        solver::lufactLanes<N, lanes>(matrices, pivots, parity);
        solver::lusolveLanes<N, lanes>(factors, rows, solutions);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * lanes);
}
BENCHMARK(BM_FourSystemsInterleaved<6>);
BENCHMARK(BM_FourSystemsInterleaved<10>);

} // namespace

BENCHMARK_MAIN();
