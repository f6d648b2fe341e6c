#include "survey/run.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "driver/cpu_budget.hpp"
#include "driver/thread_pool.hpp"
#include "files/staged_file.hpp"
#include "solutions/deck_match.hpp"
#include "solutions/survey_deck.hpp"
#include "survey/cpu_shares.hpp"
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
// Counted in a child's standard output: one occurrence is taken as one pause.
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
    CapturedOutput standardOutput;
    CapturedOutput standardError;
};

// A run whose program has ended, with what it wrote on standard output and error.
struct Ended {
    Task task;
    std::string partial;
    std::string output;
    std::string errors;
    FinishedChild finished;
};

std::size_t countOf(const std::string& text, std::string_view what) {
    std::size_t count = 0;
    // Goes on after each match, so matches do not overlap. `what` must not be empty, or the search
    // would stay in place for ever.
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
        // Carriage returns and spaces at the end of a line go, and blank lines are dropped:
        // "a\r\n\nb\n" becomes "a / b".
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) out.append(out.empty() ? "" : " / ").append(line);
        start = end + 1;
    }
    return out;
}

// Windows of each span of the deck that turn to the operator, as the programs document it: dyke
// pauses once for every window that holds a field value of exactly 0; the edge model's constant
// term keeps edgefit from pausing. Windows of span s hold the points k, k+s, ..., k+(P-1)s.
std::vector<std::pair<std::int32_t, std::size_t>> pausesPerSpan(const solutions::SurveyDeck& deck, Program program) {
    std::vector<std::pair<std::int32_t, std::size_t>> out;
    const std::int64_t points = static_cast<std::int64_t>(deck.fieldValues.size());
    // Steps from the first to the last point of a window, P-1: windows hold 6 points for edgefit
    // and 10 for dyke.
    const std::int64_t gaps = program == Program::edge ? 5 : 9;
    for (std::size_t j = 0; j < deck.spans.size(); ++j) {
        const std::int32_t span = deck.spans[j];
        std::size_t count = 0;
        if (program == Program::dyke && span > 0) {
            // With 25 points and span 2 the last point of a window is k + 18, so k runs from 0 to
            // 6, seven windows. A zero at point 10 falls in those with k = 0, 2, 4 and 6 and
            // counts four. The 64-bit arithmetic keeps a large span from overflowing.
            for (std::int64_t k = 0; k + gaps * span < points; ++k) {
                bool zero = false;
                for (std::int64_t i = 0; i <= gaps && !zero; ++i) zero = deck.fieldValues[static_cast<std::size_t>(k + i * span)] == 0.0;
                if (zero) ++count;
            }
        }
        // Each span of the deck gets an entry, in the deck's order, also with a count of 0.
        out.emplace_back(span, count);
    }
    return out;
}

// Writes one key with its value per line, the message last and only when there is one. `finish`
// passes the program's own exit status as `status`, even when it turned down the report, and lists
// an OutputError raised here as a failure.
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

// The files a run of `report` works in while its program runs: the report it writes; and the
// files its standard output and error were kept in before they were kept in memory, which a
// folder may still hold.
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
    bool ran = true; // false when the program could not be started
};

// Settles a run whose program has ended: checks its report and only then renames it into place,
// and records the outcome. Touches only the run's own files, so that runs are settled on several
// threads at once.
Settled settle(const std::string& folder, const Ended& child) {
    const FinishedChild& finished = child.finished;
    Settled settled;
    settled.baseName = child.task.baseName;
    const std::string& output = child.output;
    const std::string errors = oneLine(child.errors);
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
    if (status != 0) ::unlink(partialPath.c_str());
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

// The runs at once, each slot a thread that starts a run, waits for it, hands it to be settled on
// other threads and starts the next: programs start on all slots at once, and no check (nor the
// wait for an outcome to reach the disk) holds the next run up. When several run at once, each
// slot's programs run on CPUs of its own (they start a thread per CPU they may use). The thread
// that calls run() only counts what was settled, and stops the runs on SIGINT or SIGTERM.
class Slots {
public:
    Slots(const std::vector<Task>& pending, RunGroup& group, const std::map<Program, std::string>& programs, std::string folder)
        : pending_(pending), group_(group), programs_(programs), folder_(std::move(folder)) {}

    // Runs every pending task on up to `count` slots; `settled` is called on the calling thread
    // for each settled run. Returns when every slot has ended.
    void run(unsigned count, const std::function<void(Settled&)>& settled) {
        const EventCounter wake;
        wake_ = &wake;
        const StopsBlocked blocked;
        const std::vector<std::vector<int>> shares =
            count > 1 ? cpuShares(affinityCpus(), driver::usableCpus(), count) : std::vector<std::vector<int>>(count);
        // Each slot holds the output of its run.
        allowOpenFiles(2 * std::size_t{count} + 64);
        WorkQueue settlers(driver::usableCpus());
        settlers_ = &settlers;
        if (StopSignals::requested()) stopping_ = true;
        std::vector<std::thread> threads;
        for (unsigned slot = 0; slot < count; ++slot) {
            try {
                threads.emplace_back([this, share = shares[slot]] { work(share); });
            } catch (const std::system_error&) {
                if (threads.empty()) throw;
                break; // fewer slots than asked for
            }
        }
        const std::size_t started = threads.size();
        std::vector<Settled> taken;
        for (;;) {
            if (StopSignals::requested() && !stopping_.exchange(true)) group_.stop();
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                taken.swap(settled_);
            }
            for (Settled& run : taken) settled(run);
            taken.clear();
            if (ended_.load() == started) break;
            pollfd event{wake.descriptor(), POLLIN, 0};
            if (::ppoll(&event, 1, nullptr, &blocked.waiting()) > 0) wake.take();
        }
        for (std::thread& thread : threads) thread.join();
        settlers.finish();
        for (Settled& run : settled_) settled(run);
        settled_.clear();
        settlers_ = nullptr;
        wake_ = nullptr;
    }

    // The tasks taken for a run.
    std::size_t started() const { return next_; }

private:
    // SIGINT and SIGTERM blocked on this thread (and on the threads it starts) while it lives,
    // but for its waits for the slots, which they end.
    class StopsBlocked {
    public:
        StopsBlocked() {
            sigset_t stops;
            sigemptyset(&stops);
            sigaddset(&stops, SIGINT);
            sigaddset(&stops, SIGTERM);
            ::pthread_sigmask(SIG_BLOCK, &stops, &old_);
            waiting_ = old_;
            sigdelset(&waiting_, SIGINT);
            sigdelset(&waiting_, SIGTERM);
        }
        ~StopsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
        StopsBlocked(const StopsBlocked&) = delete;
        StopsBlocked& operator=(const StopsBlocked&) = delete;
        // The mask to wait with.
        const sigset_t& waiting() const { return waiting_; }

    private:
        sigset_t old_{};
        sigset_t waiting_{};
    };

    // An eventfd: a count that slots add to and the waiting thread takes.
    class EventCounter {
    public:
        EventCounter() : fd_(::eventfd(0, EFD_CLOEXEC)) {
            if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        }
        ~EventCounter() { ::close(fd_); }
        EventCounter(const EventCounter&) = delete;
        EventCounter& operator=(const EventCounter&) = delete;
        int descriptor() const { return fd_; }
        void add() const { [[maybe_unused]] const ssize_t n = ::eventfd_write(fd_, 1); }
        void take() const {
            eventfd_t value = 0;
            [[maybe_unused]] const int n = ::eventfd_read(fd_, &value);
        }

    private:
        int fd_;
    };

    std::optional<std::size_t> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_.load() || next_ >= pending_.size()) return std::nullopt;
        return next_++;
    }

    void record(Settled&& settled) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            settled_.push_back(std::move(settled));
        }
        wake_->add();
    }

    void work(const std::vector<int>& share) {
        // The slot's programs take this thread's CPUs.
        if (!share.empty()) {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (const int cpu : share) CPU_SET(cpu, &mask);
            ::sched_setaffinity(0, sizeof mask, &mask);
        }
        for (;;) {
            const std::optional<std::size_t> index = take();
            if (!index) break;
            std::optional<std::pair<pid_t, Running>> current = start(pending_[*index]);
            if (!current) continue; // it could not start: the next
            const FinishedChild finished = waitForChild(current->first);
            Running& run = current->second;
            auto ended = std::make_shared<Ended>(
                Ended{run.task, run.partial, run.standardOutput.text(), run.standardError.text(), finished});
            settlers_->post([this, ended] { record(settleSafely(*ended)); });
        }
        ++ended_;
        wake_->add();
    }

    std::optional<std::pair<pid_t, Running>> start(const Task& task) {
        try {
            Running run{task, runFiles(task.report).partial, CapturedOutput(), CapturedOutput()};
            const ChildLaunch launch{programs_.at(task.program), {"./" + task.deck, "./" + run.partial}, folder_,
                                     run.standardOutput.descriptor(), run.standardError.descriptor()};
            const pid_t pid = group_.start(launch);
            // A stop that came while it started did not reach it.
            if (stopping_.load()) group_.stop();
            return std::make_pair(pid, std::move(run));
        } catch (const ProcessError& error) {
            Settled failed;
            failed.baseName = task.baseName;
            failed.failures.push_back(task.baseName + " " + programExecutable(task.program) + ": " + error.what());
            failed.failed = true;
            failed.ran = false;
            record(std::move(failed));
            return std::nullopt;
        }
    }

    Settled settleSafely(const Ended& ended) {
        try {
            return settle(folder_, ended);
        } catch (const std::exception& error) {
            Settled failed;
            failed.baseName = ended.task.baseName;
            failed.failures.push_back(ended.task.baseName + " " + programExecutable(ended.task.program) + ": " + error.what());
            failed.failed = true;
            return failed;
        }
    }

    const std::vector<Task>& pending_;
    RunGroup& group_;
    const std::map<Program, std::string>& programs_;
    const std::string folder_;
    std::mutex mutex_;
    std::size_t next_ = 0;          // the next pending task to start
    std::vector<Settled> settled_;  // not yet counted
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> ended_{0}; // slots that have ended
    const EventCounter* wake_ = nullptr;
    WorkQueue* settlers_ = nullptr;
};

} // namespace

std::string outcomeName(const std::string& baseName, Program program) {
    return baseName + "." + programExecutable(program) + ".outcome";
}

ReportAge reportAge(const std::string& reportPath, const std::string& deckPath) {
    const auto reportTime = modificationTime(reportPath);
    if (!reportTime) return ReportAge::missing;
    const auto deckTime = modificationTime(deckPath);
    // Equal times count as newer, so a report as old as its deck to the clock's precision is not
    // run again. A deck without a time is let through here and judged when reportProblem reads it.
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

    std::optional<RunGroup> group;
    try {
        group.emplace();
    } catch (const ProcessError& error) {
        messages.err(std::string(prefix) + error.what() + "\n");
        return 1;
    }
    std::vector<std::string> failures;
    std::size_t failedRuns = 0; // a run may list more than one failure
    std::vector<Task> tasks;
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
            tasks.push_back(std::move(task));
        }
    }
    // The reports already there are checked on all CPUs.
    std::vector<char> done(tasks.size(), 0);
    driver::ThreadPool(driver::usableCpus()).run(tasks.size(), [&](std::size_t i) {
        const Task& task = tasks[i];
        done[i] = !reportProblem(joinPath(options.folder, task.report), joinPath(options.folder, task.deck), task.program);
    });
    std::vector<Task> pending;
    std::size_t alreadyDone = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (done[i]) ++alreadyDone;
        else pending.push_back(std::move(tasks[i]));
    }

    if (!named.empty()) {
        for (const std::string& report : named) {
            messages.err(std::string(prefix) + joinPath(options.folder, report) + ": no run of the folder writes this report\n");
        }
        return 1;
    }

    const unsigned jobs = options.jobs > 0 ? options.jobs : driver::usableCpus();
    Progress progress(messages, "runs", pending.size(), options.quiet);
    std::size_t ran = 0;
    Slots slots(pending, *group, programs, options.folder);
    try {
        slots.run(static_cast<unsigned>(std::min<std::size_t>(jobs, pending.size())), [&](Settled& settled) {
            failures.insert(failures.end(), settled.failures.begin(), settled.failures.end());
            if (settled.failed) ++failedRuns;
            if (settled.ran) ++ran;
            progress.advance();
        });
    } catch (const std::system_error& error) {
        messages.err(std::string(prefix) + "cannot start the runs: " + error.what() + "\n");
        return 1;
    }
    const std::size_t next = slots.started();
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
