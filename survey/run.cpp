#include "survey/run.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <memory>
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
#include "survey/work_queue.hpp"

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

// A deck that cannot be read, as a report check names it: "its deck, line 3: ...".
class DeckProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises DeckProblem or FileError.
solutions::SurveyDeck readDeck(const std::string& path) {
    try {
        return solutions::readSurveyDeck(readWholeFile(path));
    } catch (const solutions::DeckError& error) {
        throw DeckProblem("its deck, line " + std::to_string(error.line()) + ": " + error.what());
    }
}

// Why `text` is not the complete report of `deck` ("line 7: ..."); none when it is.
std::optional<std::string> reportTextProblem(std::string_view text, const solutions::SurveyDeck& deck, Program program) {
    try {
        solutions::checkReportMatchesDeck(solutions::parseReport(text, program), deck);
    } catch (const solutions::ReportFormatError& error) {
        return "line " + std::to_string(error.line()) + ": " + error.what();
    }
    return std::nullopt;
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

// What settling a finished run found: its failures (a run may list more than one) for the summary.
struct Settled {
    std::string baseName;
    std::vector<std::string> failures;
    bool failed = false;
};

// Settles a run whose program has ended: reads what it wrote on standard output and error, checks
// its report and only then renames it into place, and records the outcome. Touches only the
// run's own files, so that runs are settled on several threads at once.
Settled settle(const std::string& folder, const Running& child, const FinishedChild& finished) {
    Settled settled;
    settled.baseName = child.task.baseName;
    const std::string output = readIfThere(joinPath(folder, child.standardOutput));
    const std::string errors = oneLine(readIfThere(joinPath(folder, child.standardError)));
    ::unlink(joinPath(folder, child.standardOutput).c_str());
    ::unlink(joinPath(folder, child.standardError).c_str());
    const std::string partialPath = joinPath(folder, child.partial);
    const std::string reportPath = joinPath(folder, child.task.report);
    // The deck is read once, for the report's check and the pauses of its spans.
    std::optional<solutions::SurveyDeck> deck;
    std::string deckProblem;
    try {
        deck = readDeck(joinPath(folder, child.task.deck));
    } catch (const DeckProblem& problem) {
        deckProblem = problem.what();
    } catch (const FileError& error) {
        deckProblem = error.what();
    }
    std::string message = errors;
    int status = finished.exitStatus;
    if (finished.signal) message = "ended by signal " + std::to_string(*finished.signal);
    if (status == 0) {
        // A report is taken only when complete: checked, then renamed into place, or left out.
        std::optional<std::string> problem;
        if (!modificationTime(partialPath)) {
            message = "the program wrote no report";
            status = 1;
        } else {
            try {
                problem = deck ? reportTextProblem(readWholeFile(partialPath), *deck, child.task.program) : deckProblem;
            } catch (const FileError& error) {
                problem = error.what();
            }
            if (problem) {
                message = "incomplete report: " + *problem;
                status = 1;
            } else if (::rename(partialPath.c_str(), reportPath.c_str()) != 0) {
                message = std::string("cannot rename the report into place: ") + std::strerror(errno);
                status = 1;
            }
        }
    }
    ::unlink(partialPath.c_str());
    const std::string label = child.task.baseName + " " + programExecutable(child.task.program);
    if (status != 0) {
        settled.failures.push_back(label + ": exit status " + std::to_string(finished.exitStatus) +
                                   (message.empty() ? std::string() : ": " + message));
        settled.failed = true;
    }
    // The pauses of each span, when the deck's windows account for every pause the run showed.
    const std::size_t pauses = countOf(output, pauseText);
    std::vector<std::pair<std::int32_t, std::size_t>> perSpan;
    if (deck) {
        perSpan = pausesPerSpan(*deck, child.task.program);
        std::size_t expected = 0;
        for (const auto& entry : perSpan) expected += entry.second;
        if (expected != pauses) perSpan.clear();
    }
    try {
        writeOutcome(joinPath(folder, outcomeName(child.task.baseName, child.task.program)), child.task, finished.exitStatus,
                     pauses, message, perSpan);
    } catch (const files::OutputError& error) {
        settled.failures.push_back(label + ": cannot record the outcome: " + error.what());
        settled.failed = true;
    }
    return settled;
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
        const solutions::SurveyDeck deck = readDeck(deckPath);
        return reportTextProblem(readWholeFile(reportPath), deck, program);
    } catch (const DeckProblem& problem) {
        return std::string(problem.what());
    } catch (const FileError& error) {
        return std::string(error.what());
    }
}

int runSurvey(const RunOptions& options, Messages& messages, bool* stopped) {
    // No SA_RESTART: the wait for a child returns on the signal.
    const StopSignals signals(false);
    std::vector<SegmentFiles> segments;
    std::map<Program, std::string> programs;
    std::shared_ptr<FolderLock> lock;
    try {
        lock = FolderLock::take(options.folder);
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
    if (lock->held()) removeStaleRunFiles(options.folder, segments);
    if (segments.empty()) {
        messages.err(std::string(prefix) + options.folder + ": no line records (*.line) in the folder\n");
        return 1;
    }

    std::optional<RunGroup> group;
    try {
        group.emplace();
    } catch (const ProcessError& error) {
        messages.err(std::string(prefix) + error.what() + "\n");
        return 1;
    }
    // Runs are settled (their reports checked, their outcomes written) on these threads while the
    // next runs start; they also check the reports already there.
    WorkQueue workers(driver::usableCpus());
    std::vector<std::string> failures;
    std::size_t failedRuns = 0; // a run may list more than one failure
    std::vector<Task> tasks;
    for (const SegmentFiles& segment : segments) {
        if (!segment.record) {
            failures.push_back(segment.baseName + ".line: " + segment.recordProblem);
            ++failedRuns;
            continue;
        }
        for (const Program program : surveyPrograms) {
            tasks.push_back({segment.baseName, program, segment.record->deckFor(program), reportName(segment.baseName, program)});
        }
    }
    std::vector<char> done(tasks.size(), 0);
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        workers.post([&, i] {
            const Task& task = tasks[i];
            done[i] = !reportProblem(joinPath(options.folder, task.report), joinPath(options.folder, task.deck), task.program);
        });
    }
    workers.finish();
    std::vector<Task> pending;
    std::size_t alreadyDone = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (done[i]) ++alreadyDone;
        else pending.push_back(std::move(tasks[i]));
    }

    const unsigned jobs = options.jobs > 0 ? options.jobs : driver::usableCpus();
    // Progress counts lines (segments): one is done when the last of its runs ends.
    std::map<std::string, std::size_t> runsLeft;
    for (const Task& task : pending) ++runsLeft[task.baseName];
    Progress progress(messages, "lines", runsLeft.size(), options.quiet);
    auto runEnded = [&](const std::string& baseName) {
        if (--runsLeft[baseName] == 0) progress.advance();
    };
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    std::size_t ran = 0;
    bool childrenStopped = false;

    std::mutex settledMutex;
    std::vector<Settled> settledRuns;
    auto settleLater = [&](const Running& child, const FinishedChild& finished) {
        workers.post([&, child, finished] {
            Settled settled;
            try {
                settled = settle(options.folder, child, finished);
            } catch (const std::exception& error) {
                settled.baseName = child.task.baseName;
                settled.failures.push_back(child.task.baseName + " " + programExecutable(child.task.program) + ": " + error.what());
                settled.failed = true;
            }
            const std::lock_guard<std::mutex> lock(settledMutex);
            settledRuns.push_back(std::move(settled));
        });
    };
    auto countSettled = [&] {
        std::vector<Settled> taken;
        {
            const std::lock_guard<std::mutex> lock(settledMutex);
            taken.swap(settledRuns);
        }
        for (Settled& settled : taken) {
            failures.insert(failures.end(), settled.failures.begin(), settled.failures.end());
            if (settled.failed) ++failedRuns;
            ++ran;
            runEnded(settled.baseName);
        }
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
                const pid_t pid = group->start(launch);
                running.emplace(pid, std::move(child));
            } catch (const ProcessError& error) {
                failures.push_back(child.task.baseName + " " + programExecutable(child.task.program) + ": " + error.what());
                ++failedRuns;
                runEnded(child.task.baseName);
            }
        }
        if (running.empty()) break;
        if (StopSignals::requested() && !childrenStopped) {
            group->stop();
            childrenStopped = true;
        }
        const auto finished = waitForChild();
        if (finished) {
            const auto found = running.find(finished->pid);
            if (found != running.end()) {
                settleLater(found->second, *finished);
                running.erase(found);
            }
        }
        countSettled();
    }
    workers.finish();
    countSettled();
    progress.finish();

    const std::size_t total = alreadyDone + pending.size();
    std::string summary = std::to_string(segments.size()) + " segments, " + std::to_string(total) + " runs: " +
                          std::to_string(ran) + " run now, " + std::to_string(alreadyDone) + " already done, " +
                          std::to_string(failedRuns) + " failed";
    if (StopSignals::requested()) summary += ", stopped before " + std::to_string(pending.size() - next) + " more";
    messages.out(summary + "\n");
    for (const std::string& failure : failures) messages.err(std::string(prefix) + failure + "\n");
    if (stopped) *stopped = StopSignals::requested();
    return failures.empty() && !StopSignals::requested() ? 0 : 1;
}

} // namespace survey
