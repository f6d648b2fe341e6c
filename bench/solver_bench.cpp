// Cost of one window's solve: factorise a fresh copy of the system, then substitute once.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "solver/lu.hpp"

namespace {

constexpr std::int32_t np = 10;

// A window-like system: rows of powers of centred positions, so pivots move about.
std::array<double, np * np> windowSystem(std::int32_t n) {
    std::array<double, np * np> a{};
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = -1.0 + 2.0 * (i + 0.5) / n;
        double power = 1.0;
        for (std::int32_t j = 0; j < n; ++j) {
            a[i + j * np] = power + 0.1 * (i == (j * 3) % n);
            power *= x;
        }
    }
    return a;
}

void BM_FactoriseAndSolve(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto system = windowSystem(n);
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
}

BENCHMARK(BM_FactoriseAndSolve)->Arg(6)->Arg(10);

} // namespace

BENCHMARK_MAIN();
