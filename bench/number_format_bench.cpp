// Cost of the report's number fields, alone and as whole solution lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "files/number_format.hpp"
#include "files/report_writer.hpp"
#include "files/units.hpp"
#include "files/console.hpp"

namespace {

// Values of the sizes a report holds: positions, depths, angles and small susceptibilities.
std::vector<double> reportValues(std::size_t count) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-4.0, 5.0);
    std::vector<double> values(count);
    for (double& value : values) {
        value = std::pow(10.0, exponent(random));
        if (random() & 1) value = -value;
    }
    return values;
}

void BM_FixedField(benchmark::State& state) {
    const std::vector<double> values = reportValues(4096);
    std::string out;
    out.reserve(12 * values.size());
    for (auto _ : state) {
        out.clear();
        for (double value : values) files::appendFixedField(out, value, 12, 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_FixedField);

void BM_GeneralField(benchmark::State& state) {
    const std::vector<double> values = reportValues(4096);
    std::string out;
    out.reserve(12 * values.size());
    for (auto _ : state) {
        out.clear();
        for (double value : values) files::appendGeneralField(out, value, 12, 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_GeneralField);

// The 16 significant digits every field starts from: the integer path against the library's.
void BM_SignificantDigits(benchmark::State& state) {
    const std::vector<double> values = reportValues(4096);
    for (auto _ : state) {
        for (double value : values) benchmark::DoNotOptimize(files::significantDigits(value));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_SignificantDigits);

void BM_SignificantDigitsByLibrary(benchmark::State& state) {
    const std::vector<double> values = reportValues(4096);
    for (auto _ : state) {
        for (double value : values) benchmark::DoNotOptimize(files::significantDigitsByLibrary(value));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_SignificantDigitsByLibrary);

// One million dyke solution lines (four F12.3 and one G12.3 each) through the report writer,
// to the null device, so that only the rendering and the line forms are timed.
void BM_WriteMillionSolutionLines(benchmark::State& state) {
    constexpr std::size_t rows = 1'000'000;
    constexpr int perRow = 5;
    const std::vector<double> values = reportValues(rows * perRow);
    files::ScriptedConsole console;
    files::Units units("dyke", {"NUL"}, console);
    files::ReportWriter writer(units);
    for (auto _ : state) writer.writeSolutions(values.data(), rows, perRow);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rows * 62));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_WriteMillionSolutionLines)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
