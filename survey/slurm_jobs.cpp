/*
 * Turns the survey runs whose reports are not complete into a Slurm job-array script.
 * printSlurmScript gets the report names from pendingReports, makes the folder and program paths
 * absolute, and passes both to slurmScript, which only builds text. The script goes out in one
 * piece at the very end, so a call that fails earlier prints no part of it. slurmScript expects
 * account, partition and time values that sbatchValueProblem and slurmTimeProblem accept.
 */
#include "survey/slurm_jobs.hpp"

#include <filesystem>

#include "survey/file_access.hpp"
#include "survey/jobs.hpp"
#include "survey/processes.hpp"
#include "survey/run.hpp"
#include "survey/survey_folder.hpp"

namespace survey {

namespace {

constexpr std::string_view prefix = "magsurvey: jobs: ";

// Empty text has to fail explicitly, as the search alone would find no wrong character in it;
// split yields such empty fields for "10::5".
bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Keeps empty parts and always returns at least one: "10::5" gives "10", "" and "5", and text
// without a separator comes back whole.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The path as the tasks see it, which start in whatever folder Slurm gives them: absolute, as
// seen from the current folder, symbolic links left as they are (a cluster's shared folders are
// often reached through them).
std::string absolutePath(const std::string& path) {
    // From /data, "./north/" becomes "/data/north/", and the loop then drops the last slash; the
    // size test keeps the root "/" itself.
    std::string out = std::filesystem::absolute(path).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The report names of the folder's runs whose report is not complete; none when a line
// record cannot be read (each such record named in `messages`).
std::optional<std::vector<std::string>> pendingReports(const std::string& folder, Messages& messages) {
    std::vector<SegmentFiles> segments;
    try {
        segments = listSegments(folder);
    } catch (const FileError& error) {
        messages.err("magsurvey: " + error.path() + ": " + error.what() + "\n");
        return std::nullopt;
    }
    if (segments.empty()) {
        messages.err("magsurvey: " + folder + ": no line records (*.line) in the folder\n");
        return std::nullopt;
    }
    std::vector<std::string> reports;
    bool readable = true;
    for (const SegmentFiles& segment : segments) {
        // Goes on after a bad record so that one call names them all; the list is still given up
        // at the end, since it would lack that segment's runs.
        if (!segment.record) {
            messages.err("magsurvey: " + segment.recordPath + ": " + segment.recordProblem + "\n");
            readable = false;
            continue;
        }
        for (const solutions::Program program : surveyPrograms) {
            const std::string report = reportName(segment.baseName, program);
            // Only the presence of a problem counts here: a missing, outdated or incomplete report
            // makes the run pending alike.
            if (reportProblem(joinPath(folder, report), joinPath(folder, segment.record->deckFor(program)), program)) {
                reports.push_back(report);
            }
        }
    }
    if (!readable) return std::nullopt;
    return reports;
}

} // namespace

std::optional<std::string> sbatchValueProblem(const std::string& value) {
    for (const char c : value) {
        // Where char is signed, bytes of accented letters are negative and would pass for control
        // characters without this cast.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code == 0x7f) return std::string("holds a control character, which would end its #SBATCH line");
        if (c == '\\') return std::string("holds a backslash, which sbatch and the shell read differently");
    }
    return std::nullopt;
}

std::optional<std::string> slurmTimeProblem(const std::string& value) {
    const std::size_t dash = value.find('-');
    // "2-12:30" is checked as the days "2" and the fields "12" and "30". "2-" leaves one empty
    // field and "1-2-3" leaves "2-3", so isDigits refuses both. A value that passes holds only
    // digits, colons and one dash at most, which is why slurmScript can write it unquoted.
    const std::vector<std::string> fields = split(dash == std::string::npos ? value : value.substr(dash + 1), ':');
    bool fine = fields.size() <= 3 && (dash == std::string::npos || isDigits(value.substr(0, dash)));
    for (const std::string& field : fields) fine = fine && isDigits(field);
    if (fine) return std::nullopt;
    return "needs a Slurm time limit (MINUTES, MINUTES:SECONDS, HOURS:MINUTES:SECONDS, DAYS-HOURS, DAYS-HOURS:MINUTES or "
           "DAYS-HOURS:MINUTES:SECONDS), not \"" + value + "\"";
}

std::string slurmScript(const SlurmOptions& options, const std::vector<std::string>& reports) {
    const std::size_t perTask = options.runsPerTask > 0 ? options.runsPerTask : 1;
    // Rounds up: 7 reports at 3 a task make (7 + 2) / 3 = 3 tasks, with ids 0 to 2.
    const std::size_t tasks = (reports.size() + perTask - 1) / perTask;
    const std::string last = std::to_string(tasks > 0 ? tasks - 1 : 0);
    const std::string cpus = std::to_string(options.cpusPerTask);
    std::string text = "#!/bin/sh\n";
    text += "# From magsurvey jobs --slurm: " + std::to_string(reports.size()) + " runs of edgefit and dyke, " +
            std::to_string(perTask) + " a task.\n# Submit it with sbatch; once every task has succeeded, magsurvey collect "
            "gathers the reports.\n";
    text += "#SBATCH --job-name=magsurvey\n";
    text += "#SBATCH --array=" + (tasks > 1 ? "0-" + last : std::string("0")) + "\n";
    text += "#SBATCH --cpus-per-task=" + cpus + "\n";
    // sbatch reads these lines with the shell's quotes; a control character or a backslash never
    // gets here (sbatchValueProblem).
    if (options.account) text += "#SBATCH --account=" + shellQuoted(*options.account) + "\n";
    if (options.partition) text += "#SBATCH --partition=" + shellQuoted(*options.partition) + "\n";
    if (options.time) text += "#SBATCH --time=" + *options.time + "\n";
    // The id expands to nothing outside a job array, so the script ends in the last branch with
    // status 1. Going on instead would pass no report names, and to RunOptions an empty list means
    // every run.
    text += "case ${SLURM_ARRAY_TASK_ID-} in\n";
    for (std::size_t task = 0; task < tasks; ++task) {
        text += std::to_string(task) + ") set --";
        // "set --" makes the bunch the script's own arguments, for "$@" below. The first bound
        // cuts the last bunch short: with 7 reports at 3 a task, task 2 gets only the seventh.
        for (std::size_t i = task * perTask; i < reports.size() && i < (task + 1) * perTask; ++i) text += " " + shellQuoted(reports[i]);
        text += " ;;\n";
    }
    text += "*) echo \"magsurvey: this script runs as the tasks 0 to " + last +
            " of a Slurm job array (sbatch)\" >&2; exit 1 ;;\nesac\n";
    text += "# magsurvey run takes a report only once it is complete, and records every run's outcome.\n";
    // options.magsurvey must be set here; printSlurmScript fills it in. With exec the task's exit
    // status is that of magsurvey run itself.
    text += "exec " + shellQuoted(*options.magsurvey) + " run " + shellQuoted(options.folder) +
            " --jobs \"${SLURM_CPUS_PER_TASK:-" + cpus + "}\" --quiet";
    if (options.edgefit) text += " --edgefit " + shellQuoted(*options.edgefit);
    if (options.dyke) text += " --dyke " + shellQuoted(*options.dyke);
    text += " -- \"$@\" </dev/null\n";
    return text;
}

int printSlurmScript(const SlurmOptions& options, Messages& messages) {
    const auto reports = pendingReports(options.folder, messages);
    if (!reports) return 1;
    if (reports->empty()) {
        messages.err(std::string(prefix) + options.folder + ": every report is complete; no script written\n");
        return 0;
    }
    const std::string self = options.magsurvey ? *options.magsurvey : runningExecutable();
    if (self.empty()) {
        messages.err(std::string(prefix) + "cannot tell where magsurvey is: name it with --magsurvey\n");
        return 1;
    }
    // Only this copy gets absolute paths. Programs that were not given stay unset, so the script
    // leaves out their options and magsurvey run finds them on the node.
    SlurmOptions onNodes = options;
    try {
        onNodes.folder = absolutePath(options.folder);
        onNodes.magsurvey = absolutePath(self);
        if (options.edgefit) onNodes.edgefit = absolutePath(*options.edgefit);
        if (options.dyke) onNodes.dyke = absolutePath(*options.dyke);
    } catch (const std::filesystem::filesystem_error& error) {
        messages.err(std::string(prefix) + "cannot make the paths absolute: " + error.code().message() + "\n");
        return 1;
    }
    const std::size_t tasks = (reports->size() + options.runsPerTask - 1) / options.runsPerTask;
    if (tasks > defaultMaxArraySize) {
        // The smallest bunch that fits the default limit: 2500 reports give (2500 + 1000) / 1001 =
        // 3 a task, so 834 tasks. This is only a warning, and the script is still printed, because
        // the cluster may allow larger arrays.
        const std::size_t perTask = (reports->size() + defaultMaxArraySize - 1) / defaultMaxArraySize;
        messages.err(std::string(prefix) + std::to_string(tasks) + " array tasks: unless the cluster's MaxArraySize is larger than " +
                     std::to_string(defaultMaxArraySize) + " (scontrol show config), sbatch refuses them; --runs-per-task " +
                     std::to_string(perTask) + " makes " + std::to_string((reports->size() + perTask - 1) / perTask) + "\n");
    }
    messages.out(slurmScript(onNodes, *reports));
    return 0;
}

} // namespace survey
