#pragma once

#include <optional>
#include <string>
#include <vector>

#include "solutions/report_parser.hpp"
#include "survey/messages.hpp"

namespace survey {

struct RunOptions {
    std::string folder;                 // the survey folder of `magsurvey decks`
    unsigned jobs = 0;                  // runs at once; 0: the CPUs this process may use
    std::optional<std::string> edgefit; // the programs to run; found when absent
    std::optional<std::string> dyke;
    bool quiet = false;
    std::vector<std::string> reports;   // only the runs that write these reports ("1010-1.dyke.rep"); empty: every run
};

// `magsurvey run`: runs edgefit and dyke on every deck of the folder, as separate processes,
// skipping reports that are complete and newer than their deck; with `reports`, only those runs, so
// that runs of one folder can be shared out among processes. Returns the exit status: 0 when
// every report is complete. `stopped`, when given, tells whether SIGINT or SIGTERM stopped the runs.
int runSurvey(const RunOptions& options, Messages& messages, bool* stopped = nullptr);

// Whether a report exists, and was written after its deck: one older than its deck was made
// from an earlier deck.
enum class ReportAge { missing, olderThanDeck, newer };
ReportAge reportAge(const std::string& reportPath, const std::string& deckPath);

// Why the report at `reportPath` is not the complete report of `deckPath` ("missing", "older
// than its deck", "line 7: ..."); none when it is.
std::optional<std::string> reportProblem(const std::string& reportPath, const std::string& deckPath,
                                         solutions::Program program);

// File name of the outcome of one program's run on a segment: "1010-1.edgefit.outcome".
std::string outcomeName(const std::string& baseName, solutions::Program program);

} // namespace survey
