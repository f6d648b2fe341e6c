// Cost of whole window fits (system, LU, estimate) for both models, one window at a time and as
// the run fits them, several at once; and of reading a deck's profile records, one by one, in
// runs and in pieces on threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/model_block.hpp"
#include "driver/thread_pool.hpp"
#include "dyke/dyke_model.hpp"
#include "edgefit/edge_model.hpp"
#include "files/deck_reader.hpp"
#include "files/units.hpp"
#include "files/console.hpp"

namespace {

// A profile of edges and dykes over a regional trend, as the side-by-side decks hold.
struct Profile {
    std::vector<double> x;
    std::vector<double> t;
};

Profile profile(std::size_t points) {
    Profile p;
    for (std::size_t i = 0; i < points; ++i) {
        const double x = 10.0 * static_cast<double>(i);
        const double c = std::fmod(x, 4000.0);
        const double v1 = c - 1500, v2 = c - 2800, z1 = 60, z2 = 90;
        double t = 200 + 0.001 * std::fmod(x, 40000.0);
        t += 6000 * ((0.8 * (v1 + 40) + z1) / ((v1 + 40) * (v1 + 40) + z1 * z1) -
                     (0.8 * (v1 - 40) + z1) / ((v1 - 40) * (v1 - 40) + z1 * z1));
        t += 9000 * (v2 + 0.6 * z2) / (v2 * v2 + z2 * z2);
        p.x.push_back(x);
        p.t.push_back(std::round(t * 10) / 10);
    }
    return p;
}

driver::ModelBlock surveyBlock() {
    driver::ModelBlock block;
    block.rad = driver::degreeToRadian;
    block.totf = 52000.0;
    driver::setSurveyAngles(block, 62.0, 25.0);
    return block;
}

// One window at a time, through the model's single-window entry.
template <class Model>
void BM_WindowAlone(benchmark::State& state) {
    constexpr int npw = Model::pointsPerWindow;
    const Profile p = profile(4096);
    files::ScriptedConsole console;
    Model model(console);
    driver::ModelBlock block = surveyBlock();
    double x[npw], t[npw];
    std::size_t k = 0;
    for (auto _ : state) {
        for (int l = 0; l < npw; ++l) {
            x[l] = p.x[k + static_cast<std::size_t>(l)];
            t[l] = p.t[k + static_cast<std::size_t>(l)];
        }
        model.solveWindow(x, t, block);
        benchmark::DoNotOptimize(block);
        k = (k + 1) % (p.x.size() - npw);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowAlone<edgefit::EdgeModel>);
BENCHMARK(BM_WindowAlone<dyke::DykeModel>);

// Windows as the run fits them: Model::windowsTogether at a time. Items are windows.
template <class Model>
void BM_WindowsTogether(benchmark::State& state) {
    constexpr int npw = Model::pointsPerWindow;
    constexpr int together = Model::windowsTogether;
    const Profile p = profile(4096);
    files::ScriptedConsole console;
    Model model(console);
    driver::ModelBlock blocks[together];
    double x[together][npw], t[together][npw];
    double* xs[together];
    const double* ts[together];
    driver::ModelBlock* bs[together];
    for (int w = 0; w < together; ++w) {
        xs[w] = x[w];
        ts[w] = t[w];
        bs[w] = &blocks[w];
    }
    const driver::ModelBlock start = surveyBlock();
    std::size_t k = 0;
    for (auto _ : state) {
        for (int w = 0; w < together; ++w) {
            blocks[w] = start;
            for (int l = 0; l < npw; ++l) {
                x[w][l] = p.x[k + static_cast<std::size_t>(w + l)];
                t[w][l] = p.t[k + static_cast<std::size_t>(w + l)];
            }
        }
        benchmark::DoNotOptimize(model.solveWindows(xs, ts, bs));
        benchmark::DoNotOptimize(blocks);
        k = (k + together) % (p.x.size() - npw - together);
    }
    state.SetItemsProcessed(state.iterations() * together);
}
BENCHMARK(BM_WindowsTogether<edgefit::EdgeModel>);
BENCHMARK(BM_WindowsTogether<dyke::DykeModel>);

// Profile records from a deck file of a million points. Argument 0: one read statement a
// record; 1: plain records in runs straight from the buffer, as a run on one thread reads them;
// n > 1: the same, converted in pieces on a pool of n threads, as a run with threads to spare
// reads them. Items are points.
void BM_ReadProfileRecords(benchmark::State& state) {
    const Profile p = profile(1000000);
    std::string deck = "52000. 62. 25.\n10 15.\n1 2 3 4 5 6 8 10 12 15\n";
    char line[64];
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        std::snprintf(line, sizeof line, "%.1f %.1f\n", p.x[i], p.t[i]);
        deck += line;
    }
    std::string path = (std::filesystem::temp_directory_path() / "deck_bench_XXXXXX").string();
    char* name = path.data();
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, deck.data(), deck.size()) != static_cast<ssize_t>(deck.size())) {
        state.SkipWithError("cannot write the deck");
        return;
    }
    close(fd);
    const auto threads = static_cast<unsigned>(state.range(0));
    driver::ThreadPool pool(std::max(threads, 1u));
    const files::DeckReader::ParallelFor onThePool = [&](std::size_t count,
                                                         const std::function<void(std::size_t)>& task) {
        pool.run(count, task);
    };
    std::vector<double> positions(p.x.size() + 1), fields(p.x.size() + 1);
    for (auto _ : state) {
        files::ScriptedConsole console;
        files::Units units("dyke", {name}, console);
        files::DeckReader reader(units);
        double totf = 0, inc = 0, str = 0, tol = 0;
        std::int32_t nspan = 0;
        std::vector<std::int32_t> spans;
        reader.readList({totf, inc, str});
        reader.readList({nspan, tol});
        reader.readIntegers(nspan, spans);
        if (threads > 1) reader.setReadAhead(std::size_t{1} << 20);
        std::size_t records = 0;
        for (;;) {
            std::size_t plain = 0;
            if (threads > 0) {
                plain = reader.readPlainPairs(&positions[records], &fields[records], positions.size() - records,
                                              threads > 1 ? &onThePool : nullptr);
            }
            if (plain == 0) {
                if (records == positions.size() ||
                    reader.readList({positions[records], fields[records]}, true) == files::DeckReader::Result::endOfDeck) {
                    break;
                }
                plain = 1;
            }
            records += plain;
        }
        benchmark::DoNotOptimize(positions.data());
        if (records != p.x.size()) state.SkipWithError("the deck's records were not all read");
    }
    std::remove(name);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.x.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(deck.size()));
}
BENCHMARK(BM_ReadProfileRecords)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
