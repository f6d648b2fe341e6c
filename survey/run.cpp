#include "survey/run.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

#include "driver/cpu_budget.hpp"
#include "files/staged_file.hpp"
#include "solutions/deck_match.hpp"
#include "solutions/survey_deck.hpp"
#include "survey/file_access.hpp"
#include "survey/folder_lock.hpp"
#include "survey/processes.hpp"
#include "survey/stale_files.hpp"
#include "survey/stop_signals.hpp"
#include "survey/survey_folder.hpp"

namespace survey {

using solutions::Program;

namespace {

constexpr std::string_view prefix = "magsurvey: ";
constexpr std::string_view pauseText = "singular matrix.";

struct Task {
    std::string baseName;
    Program program;
    std::string deck;   // file names in the folder
    std::string report;
};

struct Running {
    Task task;
    std::string partial; // the report while the program writes it
    std::string standardOutput;
    std::string standardError;
};

std::size_t countOf(const std::string& text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// The error report of a run as one line: its lines joined with " / ".
std::string oneLine(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) out.append(out.empty() ? "" : " / ").append(line);
        start = end + 1;
    }
    return out;
}

std::string readIfThere(const std::string& path) {
    try {
        return readWholeFile(path);
    } catch (const FileError&) {
        return {};
    }
}

// Windows of each span of the deck that turn to the operator, as the programs document it: dyke
// pauses once for every window that holds a field value of exactly 0; the edge model's constant
// term keeps edgefit from pausing. Windows of span s hold the points k, k+s, ..., k+(P-1)s.
std::vector<std::pair<std::int32_t, std::size_t>> pausesPerSpan(const solutions::SurveyDeck& deck, Program program) {
    std::vector<std::pair<std::int32_t, std::size_t>> out;
    const std::int64_t points = static_cast<std::int64_t>(deck.fieldValues.size());
    const std::int64_t gaps = program == Program::edge ? 5 : 9;
    for (std::size_t j = 0; j < deck.spans.size(); ++j) {
        const std::int32_t span = deck.spans[j];
        std::size_t count = 0;
        if (program == Program::dyke && span > 0) {
            for (std::int64_t k = 0; k + gaps * span < points; ++k) {
                bool zero = false;
                for (std::int64_t i = 0; i <= gaps && !zero; ++i) zero = deck.fieldValues[static_cast<std::size_t>(k + i * span)] == 0.0;
                if (zero) ++count;
            }
        }
        out.emplace_back(span, count);
    }
    return out;
}

void writeOutcome(const std::string& path, const Task& task, int status, std::size_t pauses, const std::string& message,
                  const std::vector<std::pair<std::int32_t, std::size_t>>& perSpan) {
    std::string text = "magsurvey run outcome 1\n";
    text.append("program ").append(programExecutable(task.program)).append("\n");
    text.append("deck ").append(task.deck).append("\n");
    text.append("report ").append(task.report).append("\n");
    text.append("status ").append(std::to_string(status)).append("\n");
    text.append("pauses ").append(std::to_string(pauses)).append("\n");
    for (const auto& [span, count] : perSpan) {
        text.append("span_pauses ").append(std::to_string(span)).append(" ").append(std::to_string(count)).append("\n");
    }
    if (!message.empty()) text.append("message ").append(message).append("\n");
    files::StagedFile file(path);
    file.write(text);
    file.commit();
}

// The files a run of `report` works in while its program runs: the report it writes, its
// standard output and error.
struct RunFiles {
    std::string partial, standardOutput, standardError;
};
RunFiles runFiles(const std::string& report) {
    const std::string stem = "." + report;
    return {stem + ".part", stem + ".out", stem + ".err"};
}

// Removes what a killed run left of its work on the folder's segments: the files its programs
// wrote in, and its outcomes' staged copies.
void removeStaleRunFiles(const std::string& folder, const std::vector<SegmentFiles>& segments) {
    std::set<std::string> stale;
    std::set<std::string> outcomes;
    for (const SegmentFiles& segment : segments) {
        for (const Program program : surveyPrograms) {
            const RunFiles files = runFiles(reportName(segment.baseName, program));
            stale.insert({files.partial, files.standardOutput, files.standardError});
            outcomes.insert(outcomeName(segment.baseName, program));
        }
    }
    removeStaleFiles(folder, [&](const std::string& name) { return stale.count(name) > 0 || outcomes.count(stagedCopyTarget(name)) > 0; });
}

} // namespace

std::string outcomeName(const std::string& baseName, Program program) {
    return baseName + "." + programExecutable(program) + ".outcome";
}

ReportAge reportAge(const std::string& reportPath, const std::string& deckPath) {
    const auto reportTime = modificationTime(reportPath);
    if (!reportTime) return ReportAge::missing;
    const auto deckTime = modificationTime(deckPath);
    return deckTime && *reportTime < *deckTime ? ReportAge::olderThanDeck : ReportAge::newer;
}

std::optional<std::string> reportProblem(const std::string& reportPath, const std::string& deckPath, Program program) {
    switch (reportAge(reportPath, deckPath)) {
    case ReportAge::missing: return std::string("missing");
    case ReportAge::olderThanDeck: return std::string("older than its deck");
    case ReportAge::newer: break;
    }
    try {
        const solutions::SurveyDeck deck = solutions::readSurveyDeck(readWholeFile(deckPath));
        const solutions::Report report = solutions::parseReport(readWholeFile(reportPath), program);
        solutions::checkReportMatchesDeck(report, deck);
    } catch (const solutions::ReportFormatError& error) {
        return "line " + std::to_string(error.line()) + ": " + error.what();
    } catch (const solutions::DeckError& error) {
        return "its deck, line " + std::to_string(error.line()) + ": " + error.what();
    } catch (const FileError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

int runSurvey(const RunOptions& options, Messages& messages, bool* stopped) {
    // No SA_RESTART: the wait for a child returns on the signal.
    const StopSignals signals(false);
    std::vector<SegmentFiles> segments;
    std::map<Program, std::string> programs;
    std::shared_ptr<FolderLock> lock;
    try {
        // Runs of named reports (a Slurm array's tasks) run side by side on one folder.
        lock = options.reports.empty() ? FolderLock::take(options.folder) : FolderLock::takeShared(options.folder);
        segments = listSegments(options.folder);
        const std::string self = runningExecutable();
        programs[Program::edge] = findProgram("edgefit", options.edgefit, self);
        programs[Program::dyke] = findProgram("dyke", options.dyke, self);
    } catch (const FileError& error) {
        messages.err(std::string(prefix) + error.path() + ": " + error.what() + "\n");
        return 1;
    } catch (const ProcessError& error) {
        messages.err(std::string(prefix) + error.what() + "\n");
        return 1;
    } catch (const FolderInUse& error) {
        messages.err(std::string(prefix) + error.folder() + ": " + error.what() + "\n");
        return 1;
    }
    // What a killed run left is swept only by a run that holds the folder alone: files of a
    // named run beside it may be another's, still running.
    if (lock->held() && options.reports.empty()) removeStaleRunFiles(options.folder, segments);
    if (segments.empty()) {
        messages.err(std::string(prefix) + options.folder + ": no line records (*.line) in the folder\n");
        return 1;
    }

    std::vector<std::string> failures;
    std::size_t failedRuns = 0; // a run may list more than one failure
    std::vector<Task> pending;
    std::size_t alreadyDone = 0;
    std::set<std::string> named(options.reports.begin(), options.reports.end());
    const auto chosen = [&](const std::string& report) { return options.reports.empty() || named.erase(report) > 0; };
    for (const SegmentFiles& segment : segments) {
        if (!segment.record) {
            const bool edge = chosen(reportName(segment.baseName, Program::edge));
            if (chosen(reportName(segment.baseName, Program::dyke)) || edge) {
                failures.push_back(segment.baseName + ".line: " + segment.recordProblem);
                ++failedRuns;
            }
            continue;
        }
        for (const Program program : surveyPrograms) {
            Task task{segment.baseName, program, segment.record->deckFor(program), reportName(segment.baseName, program)};
            if (!chosen(task.report)) continue;
            if (!reportProblem(joinPath(options.folder, task.report), joinPath(options.folder, task.deck), program)) {
                ++alreadyDone;
                continue;
            }
            pending.push_back(std::move(task));
        }
    }

    if (!named.empty()) {
        for (const std::string& report : named) {
            messages.err(std::string(prefix) + joinPath(options.folder, report) + ": no run of the folder writes this report\n");
        }
        return 1;
    }

    const unsigned jobs = options.jobs > 0 ? options.jobs : driver::usableCpus();
    Progress progress(messages, "runs", pending.size(), options.quiet);
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    std::size_t ran = 0;
    bool childrenStopped = false;

    auto finish = [&](Running& child, const FinishedChild& finished) {
        const std::string folder = options.folder;
        const std::string output = readIfThere(joinPath(folder, child.standardOutput));
        const std::string errors = oneLine(readIfThere(joinPath(folder, child.standardError)));
        ::unlink(joinPath(folder, child.standardOutput).c_str());
        ::unlink(joinPath(folder, child.standardError).c_str());
        const std::string partialPath = joinPath(folder, child.partial);
        const std::string reportPath = joinPath(folder, child.task.report);
        std::string message = errors;
        int status = finished.exitStatus;
        if (finished.signal) message = "ended by signal " + std::to_string(*finished.signal);
        if (status == 0) {
            // A report is taken only when complete: renamed into place, or left out.
            if (::rename(partialPath.c_str(), reportPath.c_str()) != 0) {
                message = errno == ENOENT ? "the program wrote no report"
                                          : std::string("cannot rename the report into place: ") + std::strerror(errno);
                status = 1;
            } else if (const auto problem = reportProblem(reportPath, joinPath(folder, child.task.deck), child.task.program)) {
                message = "incomplete report: " + *problem;
                ::unlink(reportPath.c_str());
                status = 1;
            }
        }
        ::unlink(partialPath.c_str());
        const std::string label = child.task.baseName + " " + programExecutable(child.task.program);
        if (status != 0) {
            failures.push_back(label + ": exit status " + std::to_string(finished.exitStatus) +
                               (message.empty() ? std::string() : ": " + message));
            ++failedRuns;
        }
        // The pauses of each span, when the deck's windows account for every pause the run showed.
        const std::size_t pauses = countOf(output, pauseText);
        std::vector<std::pair<std::int32_t, std::size_t>> perSpan;
        try {
            perSpan = pausesPerSpan(solutions::readSurveyDeck(readWholeFile(joinPath(folder, child.task.deck))), child.task.program);
            std::size_t expected = 0;
            for (const auto& entry : perSpan) expected += entry.second;
            if (expected != pauses) perSpan.clear();
        } catch (const std::exception&) {
            perSpan.clear();
        }
        try {
            writeOutcome(joinPath(folder, outcomeName(child.task.baseName, child.task.program)), child.task, finished.exitStatus,
                         pauses, message, perSpan);
        } catch (const files::OutputError& error) {
            failures.push_back(label + ": cannot record the outcome: " + error.what());
            if (status == 0) ++failedRuns;
        }
        ++ran;
        progress.advance();
    };

    while (next < pending.size() || !running.empty()) {
        while (!StopSignals::requested() && next < pending.size() && running.size() < jobs) {
            Running child;
            child.task = pending[next++];
            const RunFiles files = runFiles(child.task.report);
            child.partial = files.partial;
            child.standardOutput = files.standardOutput;
            child.standardError = files.standardError;
            const ChildLaunch launch{programs[child.task.program], {"./" + child.task.deck, "./" + child.partial}, options.folder,
                                 child.standardOutput, child.standardError};
            try {
                const pid_t pid = startChild(launch);
                running.emplace(pid, std::move(child));
            } catch (const ProcessError& error) {
                failures.push_back(child.task.baseName + " " + programExecutable(child.task.program) + ": " + error.what());
                ++failedRuns;
                progress.advance();
            }
        }
        if (running.empty()) break;
        if (StopSignals::requested() && !childrenStopped) {
            for (const auto& entry : running) stopChild(entry.first);
            childrenStopped = true;
        }
        const auto finished = waitForChild();
        if (!finished) continue;
        const auto found = running.find(finished->pid);
        if (found == running.end()) continue;
        finish(found->second, *finished);
        running.erase(found);
    }
    progress.finish();

    const std::size_t total = alreadyDone + pending.size();
    // A segment with decks of several inputs has a record for each.
    std::set<std::pair<std::string, std::int32_t>> segmentNumbers;
    std::size_t unreadable = 0; // a record that cannot be read counts as a segment of its own
    for (const SegmentFiles& segment : segments) {
        if (segment.record) segmentNumbers.insert({segment.record->line, segment.record->segment});
        else ++unreadable;
    }
    const std::size_t distinct = segmentNumbers.size() + unreadable;
    const std::string segmentText = distinct < segments.size() && distinct > 0
                                        ? std::to_string(distinct) + " segments (" + std::to_string(segments.size()) +
                                              " records of their inputs)"
                                        : std::to_string(segments.size()) + " segments";
    std::string summary = segmentText + ", " + std::to_string(total) + " runs: " +
                          std::to_string(ran) + " run now, " + std::to_string(alreadyDone) + " already done, " +
                          std::to_string(failedRuns) + " failed";
    if (StopSignals::requested()) summary += ", stopped before " + std::to_string(pending.size() - next) + " more";
    messages.out(summary + "\n");
    for (const std::string& failure : failures) messages.err(std::string(prefix) + failure + "\n");
    if (stopped) *stopped = StopSignals::requested();
    return failures.empty() && !StopSignals::requested() ? 0 : 1;
}

} // namespace survey
