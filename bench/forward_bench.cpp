// The forward model's polygon sum: a million stations over a polygon of 100 vertices, on all
// threads (the program's path) and on one; and the check that a polygon does not cross itself,
// on circles of up to 200,000 vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "forward/anomaly.hpp"

namespace {

// Each timed pass works through the whole line of stations, so this count also turns passes into
// items per second.
constexpr std::size_t stationCount = 1'000'000;

// A star-shaped polygon of n vertices, 200 to 300 deep, wobbling so that no two edges are alike.
forward::Body starPolygon(std::size_t n) {
    std::vector<forward::Vertex> vertices;
    for (std::size_t k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        // The radius swings between 340 and 460, seven times round the outline. Halving it in the
        // second coordinate keeps every vertex between 470 and 930 there.
        const double radius = 400.0 + 60.0 * std::sin(7.0 * angle);
        vertices.push_back({5000.0 + radius * std::cos(angle), 700.0 + 0.5 * radius * std::sin(angle)});
    }
    return forward::Body{forward::PolygonShape{vertices}, forward::Magnetisation{0.02, 1.0, -40.0, 20.0}};
}

std::vector<forward::Station> stations() {
    std::vector<forward::Station> out(stationCount);
    // Positions run from 0 to 9999.99 in steps of 0.01, so the line passes over the polygon,
    // centred at 5000, and well beyond it on both sides.
    for (std::size_t i = 0; i < stationCount; ++i) out[i] = {0.01 * static_cast<double>(i), 0.0, 80.0};
    return out;
}

void polygonOnAllThreads(benchmark::State& state) {
    const forward::ForwardModel model({starPolygon(static_cast<std::size_t>(state.range(0)))}, {50000.0, 60.0, 5.0}, {});
    const std::vector<forward::Station> at = stations();
    // Model and stations are built before the loop, so only the evaluation is timed.
    for (auto _ : state) benchmark::DoNotOptimize(model.along(at, forward::Component::field));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stationCount));
}
// Wall time is the measure here, since the calling thread's processor time would leave out work
// done on other threads.
BENCHMARK(polygonOnAllThreads)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void polygonOnOneThread(benchmark::State& state) {
    const forward::ForwardModel model({starPolygon(static_cast<std::size_t>(state.range(0)))}, {50000.0, 60.0, 5.0}, {});
    const std::vector<forward::Station> at = stations();
    for (auto _ : state) {
        double sum = 0.0;
        // Adding up the fields makes every call's result count, so none can be dropped, with a
        // single DoNotOptimize a pass.
        for (const forward::Station& s : at) sum += model.at(s, forward::Component::field);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stationCount));
}
// One fixed pass over the million stations replaces the library's own search for a repeat count.
BENCHMARK(polygonOnOneThread)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

void polygonCheck(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<forward::Vertex> circle(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        circle[k] = {1000.0 * std::cos(angle), 2000.0 + 1000.0 * std::sin(angle)};
    }
    const forward::Body body{forward::PolygonShape{circle}, forward::Magnetisation{0.01}};
    for (auto _ : state) benchmark::DoNotOptimize(forward::bodyProblem(body));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(polygonCheck)->Arg(1000)->Arg(32000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
