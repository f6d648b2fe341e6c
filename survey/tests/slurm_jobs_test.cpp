/*
 * Tests the Slurm side of magsurvey from three directions: the script text that slurmScript
 * returns, the validators of its option values, and whole command lines given to runMagsurvey with
 * their output captured. The script test really runs the script under sh, with a small recording
 * program in place of magsurvey, and compares what that program received with what was asked for.
 * The tests of named reports first build a survey folder through the decks command, then run or
 * list its pending runs. What a test writes lies in a temporary folder that goes away with the
 * object owning it.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "survey/jobs.hpp"
#include "survey/messages.hpp"
#include "survey/program.hpp"
#include "survey/slurm_jobs.hpp"
#include "survey/tests/test_data.hpp"

namespace survey {
namespace {

namespace fs = std::filesystem;

// Owns a fresh directory for the length of a test. It cannot be copied, since two owners would
// both delete the same tree.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // pattern holds the real name only after the call.
        std::string pattern = (fs::temp_directory_path() / "magsurvey-slurm-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeExecutable(const fs::path& path, const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its mode changes and before anything executes it.
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// The arguments, NUL-separated as the stand-in wrote them, then what its standard input was.
std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each NUL ends a part, so an empty argument is kept: "run\0\0" gives "run" and "". Text after
    // the last NUL is dropped.
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return parts;
}

TEST(SlurmScript, EachTaskRunsItsBunchAndNoNameBecomesShellCode) {
    const TemporaryFolder temporary;
    const fs::path& here = temporary.path();
    // Stands in for magsurvey on a node: records its arguments and where its standard input is.
    const fs::path standIn = here / "stand in's magsurvey";
    // The first redirection truncates the record and the second appends to it, so a record holds
    // one call: its arguments, then the target of descriptor 0.
    writeExecutable(standIn, "#!/bin/sh\nfor a; do printf '%s\\0' \"$a\"; done > \"$RECORD\"\n"
                             "printf '%s\\0' \"$(readlink /proc/self/fd/0)\" >> \"$RECORD\"\n");
    SlurmOptions options;
    // The folder name holds a command substitution, quotes and a newline. Quoted badly, it would
    // create a file called pwned or split into several words.
    options.folder = (here / "survey $(touch pwned) 'q'\nx").string();
    options.magsurvey = standIn.string();
    options.edgefit = "/opt/e d/edgefit";
    // Five reports at two per task make three tasks, 0 to 2, the last with a single report.
    options.runsPerTask = 2;
    options.cpusPerTask = 3;
    // The quote in this value would close a single-quoted string early, so the script has to write
    // it as '\'' to keep the rest as text.
    options.account = "geo'; touch pwned #";
    options.partition = "short,long";
    options.time = "1-12:30";
    const std::vector<std::string> reports = {"1-1.edgefit.rep", "1-1.dyke.rep", "$(touch pwned).edgefit.rep",
                                              "-x.dyke.rep", "b'c\nd.edgefit.rep"};
    const std::string script = slurmScript(options, reports);
    const fs::path scriptPath = here / "array.sh";
    std::ofstream(scriptPath) << script;

    // The #SBATCH lines are looked for ahead of the case statement only, because sbatch stops
    // reading them at the first command of a script.
    const std::string head = script.substr(0, script.find("\ncase "));
    for (const char* line : {"#!/bin/sh\n", "\n#SBATCH --array=0-2\n", "\n#SBATCH --cpus-per-task=3\n",
                             "\n#SBATCH --account='geo'\\''; touch pwned #'\n", "\n#SBATCH --partition='short,long'\n",
                             "\n#SBATCH --time=1-12:30\n"}) {
        // The newlines put around the head let its first and last lines match patterns that begin
        // or end with one.
        EXPECT_NE(("\n" + head + "\n").find(line), std::string::npos) << line << " not in\n" << head;
    }

    struct Task {
        const char* id;
        const char* cpus; // SLURM_CPUS_PER_TASK, as sbatch's own --cpus-per-task sets it; empty: unset
        std::string jobs;
        std::vector<std::string> runs;
    };
    // Tasks 0 and 2 leave the variable unset and fall back to the 3 of the options; task 1 sets 5,
    // which must win over it.
    const Task tasks[] = {
        {"0", "", "3", {reports[0], reports[1]}},
        {"1", "5", "5", {reports[2], reports[3]}},
        {"2", "", "3", {reports[4]}},
    };
    const fs::path record = here / "record";
    for (const Task& task : tasks) {
        // A record left by the task before must not pass for this one's.
        fs::remove(record);
        // The script is also given as its own standard input, so finding /dev/null in the record
        // shows that the script redirected it itself. The cd makes the relative names record and
        // pwned land in the temporary folder.
        const std::string command = std::string("cd ") + shellQuoted(here.string()) + " && RECORD=record SLURM_ARRAY_TASK_ID=" +
                                    task.id + (*task.cpus ? std::string(" SLURM_CPUS_PER_TASK=") + task.cpus : std::string()) +
                                    " sh array.sh < array.sh";
        ASSERT_EQ(std::system(command.c_str()), 0) << task.id;
        // The "--" has to come before the reports, as one of them, -x.dyke.rep, would otherwise be
        // read as an option.
        std::vector<std::string> expected = {"run", options.folder, "--jobs", task.jobs, "--quiet", "--edgefit", "/opt/e d/edgefit", "--"};
        expected.insert(expected.end(), task.runs.begin(), task.runs.end());
        expected.push_back("/dev/null");
        EXPECT_EQ(splitAtNul(testing::readFile(record.string())), expected) << "task " << task.id;
    }
    // Not a task of the array, or not in an array at all.
    fs::remove(record);
    // Index 3 is one past the last task; the empty string leaves the index unset.
    for (const char* environment : {"SLURM_ARRAY_TASK_ID=3 ", ""}) {
        const std::string command = "cd " + shellQuoted(here.string()) + " && RECORD=record " + environment + "sh array.sh 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0) << environment;
    }
    EXPECT_FALSE(fs::exists(record));
    // Checked last, so that it covers the runs of the tasks and the two refused calls alike.
    EXPECT_FALSE(fs::exists(here / "pwned"));
}

TEST(SlurmScript, OneTaskIsAnArrayOfTaskZero) {
    SlurmOptions options;
    options.folder = "/s";
    options.magsurvey = "/m";
    options.runsPerTask = 4;
    // Two reports fit into one task of up to four, so the array is written as 0, not as a range.
    const std::string script = slurmScript(options, {"a.edgefit.rep", "a.dyke.rep"});
    EXPECT_NE(script.find("\n#SBATCH --array=0\n"), std::string::npos) << script;
    EXPECT_NE(script.find("\n0) set -- 'a.edgefit.rep' 'a.dyke.rep' ;;\n*)"), std::string::npos) << script;
    // Options left unset must leave no trace. The report names contain ".edgefit" and ".dyke" but
    // not the two dashes, so they cannot match here.
    for (const char* absent : {"--account", "--partition", "--time", "--edgefit", "--dyke"}) {
        EXPECT_EQ(script.find(absent), std::string::npos) << absent;
    }
}

TEST(SlurmScript, TakesSlurmsTimeLimitsAndRefusesOthers) {
    for (const char* time : {"30", "0", "30:15", "2:00:00", "1-0", "1-12:30", "7-12:30:15"}) {
        EXPECT_EQ(slurmTimeProblem(time), std::nullopt) << time;
    }
    // Among the refused: too many fields with or without days, a unit letter, a sign, a fraction,
    // a blank, and a dash with no hours after it.
    for (const char* time : {"", ":", "1:2:3:4", "1-2:3:4:5", "90m", "-1", "1-", "1.5", "1 -2", "1--2"}) {
        EXPECT_NE(slurmTimeProblem(time), std::nullopt) << time;
    }
    // The last name holds a two-byte UTF-8 letter: bytes above 0x7f must not be taken for control
    // characters.
    for (const char* name : {"geo", "o'brien", "a b#c", "\"x\"", "g\xc3\xa9o"}) EXPECT_EQ(sbatchValueProblem(name), std::nullopt) << name;
    for (const char* name : {"a\nb", "a\rb", "a\tb", "a\\b", "a\x7f"}) EXPECT_NE(sbatchValueProblem(name), std::nullopt) << name;
}

TEST(SlurmScript, UsageOfJobsAndRunNamesTheirOperandsAndOptions) {
    RecordedMessages jobs;
    ASSERT_EQ(runMagsurvey({"jobs", "--help"}, jobs), 0);
    // Cutting at the first blank line keeps the synopsis alone, so an option mentioned only in the
    // text below it does not count.
    const std::string usage = jobs.standardOutput.substr(0, jobs.standardOutput.find("\n\n"));
    for (const char* option : {"[--slurm]", "[--runs-per-task ", "[--cpus-per-task ", "[--account ", "[--partition ", "[--time ",
                               "[--magsurvey "}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option << " not in\n" << usage;
    }
    RecordedMessages run;
    ASSERT_EQ(runMagsurvey({"run", "--help"}, run), 0);
    EXPECT_NE(run.standardOutput.substr(0, run.standardOutput.find("\n\n")).find("[REPORT...]"), std::string::npos);
}

TEST(SlurmScript, NamesWhatIsWrongWithTheOptions) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // A message that goes on with a limit or a system error text is given only up to that point.
    // The option errors are expected whether or not a folder "d" exists; the last case is the one
    // about reading the folder.
    const Case cases[] = {
        {{"jobs", "d", "--time", "5"}, "magsurvey: jobs: --time needs --slurm\n"},
        {{"jobs", "d", "--account", "geo"}, "magsurvey: jobs: --account needs --slurm\n"},
        {{"jobs", "d", "--slurm", "--all"}, "magsurvey: jobs: --slurm runs the pending runs only: --all does not go with it\n"},
        {{"jobs", "d", "--slurm", "--commands"}, "magsurvey: jobs: --slurm writes a script: --commands does not go with it\n"},
        {{"jobs", "d", "--slurm", "--account", "geo\n#SBATCH --x"},
         "magsurvey: jobs: --account holds a control character, which would end its #SBATCH line\n"},
        {{"jobs", "d", "--slurm", "--partition", "a\\b"},
         "magsurvey: jobs: --partition holds a backslash, which sbatch and the shell read differently\n"},
        {{"jobs", "d", "--slurm", "--time", "1h"}, "magsurvey: jobs: --time needs a Slurm time limit (MINUTES, "},
        {{"jobs", "d", "--slurm", "--runs-per-task", "0"}, "magsurvey: jobs: --runs-per-task needs a whole number from 1 to "},
        {{"jobs", "d", "--slurm", "--cpus-per-task", "x"}, "magsurvey: jobs: --cpus-per-task needs a whole number from 1 to "},
        {{"jobs", "no/such/folder", "--slurm"}, "magsurvey: no/such/folder: cannot read the folder: "},
    };
    for (const Case& c : cases) {
        RecordedMessages messages;
        EXPECT_EQ(runMagsurvey(c.arguments, messages), 1) << c.message;
        // Compares as many characters as the case gives, which makes it a test of the beginning of
        // the output.
        EXPECT_EQ(messages.standardError.substr(0, std::string(c.message).size()), c.message);
        // Standard output is where the script goes, so a refused call must leave it empty.
        EXPECT_EQ(messages.standardOutput, "");
    }
}

// A survey folder of two lines, 7 and 8, and a stand-in program that writes an incomplete report.
struct TwoLines {
    // Declared first because the initialisers of the two members below call temporary.path(), and
    // members are initialised in order of declaration.
    TemporaryFolder temporary;
    fs::path work = temporary.path() / "work";
    std::string program = (temporary.path() / "program").string();

    TwoLines() {
        std::string rows = "line,x,y,field\n";
        for (const int line : {7, 8}) {
            // Twenty stations 10 apart on each line, with the field cycling through 52000, 52001
            // and 52002.
            for (int i = 0; i < 20; ++i) rows += std::to_string(line) + "," + std::to_string(10 * i) + ",0," + std::to_string(52000 + i % 3) + "\n";
        }
        std::ofstream(temporary.path() / "data.csv") << rows;
        RecordedMessages decks;
        if (runMagsurvey({"decks", (temporary.path() / "data.csv").string(), "--out", work.string(), "--totf", "52000", "--inc", "65",
                          "--dec", "0", "--windows", "50", "-q"},
                         decks) != 0) {
            throw std::runtime_error(decks.standardError);
        }
        // The program writes to its second argument and ends with status 0, so a failure has to be
        // found from the report itself.
        writeExecutable(program, "#!/bin/sh\nprintf 'cut short' > \"$2\"\n");
    }
    std::vector<std::string> outcomes() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work)) {
            if (entry.path().extension() == ".outcome") names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives its entries in no set order; sorting makes the list
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(RunOfNamedReports, RunsThoseAloneAndRefusesNamesOfNoRun) {
    const TwoLines survey;
    // A broken record of another segment is no failure of the runs named.
    std::ofstream(survey.work / "9-1.line") << "not a record\n";
    RecordedMessages named;
    EXPECT_EQ(runMagsurvey({"run", survey.work.string(), "--edgefit", survey.program, "--dyke", survey.program, "-q", "--",
                            "8-1.dyke.rep", "7-1.edgefit.rep"},
                           named),
              1);
    // The segments are 7-1, 8-1 and the broken 9-1; the runs are the two named, and both fail on
    // the cut-short report.
    EXPECT_EQ(named.standardOutput, "3 segments, 2 runs: 2 run now, 0 already done, 2 failed\n");
    EXPECT_EQ(named.standardError.find("9-1"), std::string::npos) << named.standardError;
    // Exactly the named runs leave an outcome; 7-1.dyke and 8-1.edgefit were not started.
    EXPECT_EQ(survey.outcomes(), (std::vector<std::string>{"7-1.edgefit.outcome", "8-1.dyke.outcome"}));
    EXPECT_FALSE(fs::exists(survey.work / "7-1.edgefit.rep")); // incomplete: left out

    RecordedMessages unknown;
    EXPECT_EQ(runMagsurvey({"run", survey.work.string(), "--edgefit", survey.program, "--dyke", survey.program, "-q",
                            "7-1.dyke.rep", "7-1.edgefit", "9-1.dyke.rep"},
                           unknown),
              1);
    // The whole output is compared, so the bad name is the one thing reported.
    EXPECT_EQ(unknown.standardError,
              "magsurvey: " + (survey.work / "7-1.edgefit").string() + ": no run of the folder writes this report\n");
    // The valid 7-1.dyke.rep comes first in the list, yet it did not run: its outcome would have
    // made three.
    EXPECT_EQ(survey.outcomes().size(), 2u); // nothing run
}

TEST(RunOfNamedReports, JobsWritesNoScriptForAFolderWithABrokenRecord) {
    const TwoLines survey;
    RecordedMessages whole;
    ASSERT_EQ(runMagsurvey({"jobs", survey.work.string(), "--slurm", "--magsurvey", "/m", "--runs-per-task", "3"}, whole), 0)
        << whole.standardError;
    // Two segments with two programs each give four pending runs; at three per task they split
    // into three and one, and task 0 crosses from segment 7 to 8.
    EXPECT_NE(whole.standardOutput.find("\n0) set -- '7-1.edgefit.rep' '7-1.dyke.rep' '8-1.edgefit.rep' ;;\n"
                                        "1) set -- '8-1.dyke.rep' ;;\n"),
              std::string::npos)
        << whole.standardOutput;
    EXPECT_NE(whole.standardOutput.find("\nexec '/m' run " + shellQuoted(survey.work.string()) + " "), std::string::npos);

    // The same folder that just gave a script must now be refused, so the added record is the sole
    // cause.
    std::ofstream(survey.work / "9-1.line") << "not a record\n";
    RecordedMessages broken;
    EXPECT_EQ(runMagsurvey({"jobs", survey.work.string(), "--slurm"}, broken), 1);
    EXPECT_EQ(broken.standardOutput, "");
    EXPECT_NE(broken.standardError.find((survey.work / "9-1.line").string() + ": "), std::string::npos) << broken.standardError;
}

} // namespace
} // namespace survey
