// Filtering and clustering of large solution tables: a whole survey's worth of solutions on one
// line (the densest case for the neighbour search) and spread over many lines.
#include <random>

#include <benchmark/benchmark.h>

#include "solutions/solution_filter.hpp"

namespace {

using solutions::FilterSettings;
using solutions::Program;
using solutions::Solution;
using solutions::SolutionTable;


// `count` solutions over `lines` lines of 50 km: four in five in sprays around sources 500 m
// apart, 20 to 300 m deep, the rest scattered over the whole section.
SolutionTable syntheticTable(std::size_t count, int lines) {
    // The fixed seed gives the same table on every call, so runs of one build can be compared.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> along(0.0, 50000.0);
    std::uniform_real_distribution<double> sourceDepth(20.0, 300.0);
    std::normal_distribution<double> spread(0.0, 1.0);
    std::uniform_int_distribution<int> span(1, 6);
    std::uniform_int_distribution<int> line(0, lines - 1);
    SolutionTable table;
    table.rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Solution s;
        std::string name(1, 'L');
        // With one line every row is on L0; with 1000 the rows fall on L0 to L999 at random.
        name.append(std::to_string(line(random)));
        s.line = name;
        s.segment = 1;
        s.program = i % 2 == 0 ? Program::edge : Program::dyke;
        s.span = span(random);
        s.reportLine = static_cast<std::int32_t>(i);
        double x0 = along(random);
        // The quarter depth, 5 to 75, lasts only for the scattered rows; the others overwrite it
        // below.
        double depth = sourceDepth(random) / 4.0;
        if (i % 5 != 0) {
            // Snaps the position to the middle of its 500 m cell: 1234 becomes 1250.
            x0 = 500.0 * std::floor(x0 / 500.0) + 250.0;
            // The source's depth follows from its snapped position alone, so all rows of one
            // source agree on it: 1250 gives 462.5, which wraps to 182.5, and so 202.5. This has
            // to come before the position is jittered.
            depth = 20.0 + std::fmod(x0 * 0.37, 280.0);
            // Scatter grows with depth, by 5 percent of it: about 10 m for a source at 202.5. It
            // uses the exact source depth, so the next line must stay after it.
            x0 += 0.05 * depth * spread(random);
            depth *= 1.0 + 0.05 * spread(random);
        }
        s.x0 = (x0);
        s.depth = (depth);
        s.dip = (45.0 + 10.0 * spread(random));
        s.susc = (0.01 * (1.0 + 0.1 * spread(random)));
        table.rows.push_back(std::move(s));
    }
    return table;
}

void filterBench(benchmark::State& state, const FilterSettings& settings) {
    const SolutionTable table = syntheticTable(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass gets an equal, fresh table, and the pause keeps the copying out of the
        // measured time.
        SolutionTable copy = table;
        state.ResumeTiming();
        const solutions::FilterResult result = solutions::filterSolutions(copy, settings);
        benchmark::DoNotOptimize(result.clusters.data());
        // The counters show what the filter made of the table, so that a change in results is not
        // mistaken for a change in speed.
        state.counters["clusters"] = static_cast<double>(result.clusters.size());
        state.counters["kept"] = static_cast<double>(result.summary.kept);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Cluster(benchmark::State& state) {
    // Settings not named here keep their defaults.
    FilterSettings settings;
    settings.cluster = true;
    filterBench(state, settings);
}

void BM_AgreeAndCluster(benchmark::State& state) {
    FilterSettings settings;
    settings.minDepth = 5.0;
    settings.agreeCount = 2;
    settings.cluster = true;
    filterBench(state, settings);
}

// The arguments are rows and lines: a million rows on one line, against about a thousand on each
// of 1000 lines.
BENCHMARK(BM_Cluster)->Args({100000, 1})->Args({1000000, 1})->Args({1000000, 1000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgreeAndCluster)->Args({1000000, 1})->Args({1000000, 1000})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
