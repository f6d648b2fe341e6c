#pragma once

#include <optional>
#include <string>
#include <vector>

#include "survey/messages.hpp"

namespace survey {

// What `magsurvey jobs --slurm` asks of Slurm, and where the tasks find the programs.
struct SlurmOptions {
    std::string folder;                   // the survey folder, as given
    std::optional<std::string> magsurvey; // on the nodes; by default the running executable
    std::optional<std::string> edgefit;   // passed to `magsurvey run`; found there when absent
    std::optional<std::string> dyke;
    unsigned runsPerTask = 1;
    unsigned cpusPerTask = 1;             // also the runs a task makes at once
    std::optional<std::string> account;   // #SBATCH lines only when given
    std::optional<std::string> partition;
    std::optional<std::string> time;      // in one of Slurm's forms, see slurmTimeProblem
};

// The largest array Slurm takes unless the cluster raises MaxArraySize: task ids 0 to 1000.
inline constexpr std::size_t defaultMaxArraySize = 1001;

// Why `value` cannot be the value of an #SBATCH option: a control character would end the line
// (and make the rest shell code), a backslash is an escape to sbatch but not to the shell.
std::optional<std::string> sbatchValueProblem(const std::string& value);

// Why `value` is not a Slurm time limit: MINUTES, MINUTES:SECONDS, HOURS:MINUTES:SECONDS,
// DAYS-HOURS, DAYS-HOURS:MINUTES or DAYS-HOURS:MINUTES:SECONDS.
std::optional<std::string> slurmTimeProblem(const std::string& value);

// The job-array script that runs `reports` (report names in the folder, in order) in bunches of
// options.runsPerTask, each task through `magsurvey run` on the folder. The paths in `options`
// are taken as they will be on the nodes (absolute).
std::string slurmScript(const SlurmOptions& options, const std::vector<std::string>& reports);

// `magsurvey jobs DIR --slurm`: the script of the folder's pending runs on standard output, with
// the folder and the programs made absolute. Nothing is written when a line record cannot be
// read, or when no run is pending (a note on standard error says so, with status 0).
int printSlurmScript(const SlurmOptions& options, Messages& messages);

} // namespace survey
