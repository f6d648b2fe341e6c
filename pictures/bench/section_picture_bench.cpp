// Time to draw a depth section of many solutions over a long profile.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "pictures/section_picture.hpp"

namespace {

// Builds a synthetic section from a fixed seed and times its rendering to SVG text. The profile
// stays at 5000 points whatever the count, so the two registered sizes differ only in their
// solutions.
pictures::SectionData manySolutions(std::size_t count) {
    pictures::SectionData data;
    data.title = std::string("Depth section");
    data.positionUnit = std::string("m");
    data.windowUnit = std::string("m");
    data.azimuth = 30.0;
    data.showEdge = data.showDyke = true;
    for (int i = 0; i < 5000; ++i) {
        data.positions.push_back(10.0 * i);
        data.fieldValues.push_back(100.0 * std::sin(i / 300.0) + 50.0 * std::cos(i / 47.0));
    }
    std::uint64_t state = 12345;
    const auto next = [&state] { // a fixed pseudo-random sequence in [0, 1)
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits, which a double holds exactly, so dividing by 2^53 stays below
        // 1.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const std::string tooltip("edge solution, span 3, window 150 m (report line 1234): x0 1234.567, depth 56.400, "
                              "dip -12.250, susc .346E-02");
    for (std::size_t i = 0; i < count; ++i) {
        pictures::SectionSolution s;
        s.program = i % 3 == 0 ? pictures::Program::dyke : pictures::Program::edge;
        s.span = 1 + static_cast<std::int32_t>(i % 12);
        s.x0 = next() * 50000.0;
        s.depth = 20.0 + next() * 800.0;
        s.dip = next() * 180.0;
        // Dykes take one more draw than edges, so changing the mix of programs shifts the values
        // of later solutions.
        if (s.program == pictures::Program::dyke) s.halfwidth = next() * 100.0;
        s.susc = std::pow(10.0, -4.0 + 4.0 * next());
        // Dykes fall on spans 1, 4, 7 and 10 only, so their windows run from 90 to 900.
        s.windowLength = (s.program == pictures::Program::dyke ? 90.0 : 50.0) * s.span;
        s.description = tooltip;
        data.solutions.push_back(std::move(s));
    }
    return data;
}

void renderTenThousand(benchmark::State& state) {
    // Built before the loop, so generating the data is not timed.
    const pictures::SectionData data = manySolutions(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string svg = pictures::renderSection(data);
        bytes = svg.size();
        // Keeps the compiler from dropping a result that is otherwise read only for its size.
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["svg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(renderTenThousand)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
