#pragma once

// A whole run of edgefit or dyke on a fuzzed deck, in a private folder: the deck stays as it
// was, and the run ends either with status 0 and a report that depthsection accepts, or with
// status 1, a message, and a report of whole lines only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "depthsection/program.hpp"
#include "driver/run.hpp"
#include "fuzz_support.hpp"
#include "solutions/survey_deck.hpp"
#include "files/console.hpp"

namespace fuzz {

// Windows fitted in one run beyond which a deck is left out: a repeat count can ask for millions
// of spans, and such a run takes minutes and writes a report beyond what depthsection reads.
constexpr double mostWindows = 2e5;

template <class Model>
int runProgramOnDeck(const std::uint8_t* data, std::size_t size, std::string_view reportOption) {
    enterPrivateFolder();
    clearFolder();
    const std::string deck(reinterpret_cast<const char*>(data), size);
    try {
        const solutions::SurveyDeck survey = solutions::readSurveyDeck(deck);
        if (static_cast<double>(survey.nspan) * static_cast<double>(survey.positions.size() + 1) > mostWindows) return -1;
    } catch (const solutions::DeckError&) {
    }
    writeFile("deck.dat", deck);

    files::ScriptedConsole console;
    const int status = driver::run<Model>({"deck.dat", "report.rep"}, console, 1);
    FUZZ_CHECK(readFile("deck.dat") == deck);
    if (status == 0) {
        FUZZ_CHECK(console.error().empty());
        depthsection::RunOutput output;
        const int read = depthsection::runDepthSection(
            {"deck.dat", std::string(reportOption), "report.rep", "--csv", "table.csv"}, output);
        if (read != 0) std::fprintf(stderr, "%s", output.standardError.c_str());
        FUZZ_CHECK(read == 0);
    } else {
        FUZZ_CHECK(status == 1);
        FUZZ_CHECK(!console.error().empty());
        FUZZ_CHECK(console.error().back() == '\n');
        if (exists("report.rep")) {
            const std::string report = readFile("report.rep");
            FUZZ_CHECK(report.empty() || report.substr(report.size() - 2) == "\r\n");
        }
    }
    return 0;
}

} // namespace fuzz
