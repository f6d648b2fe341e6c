// A survey folder shared by the commands: its lock, what a killed command left in it, the names
// of the files written for a line, and runs whose program does not do its part.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "survey/file_access.hpp"
#include "survey/folder_lock.hpp"
#include "survey/messages.hpp"
#include "survey/program.hpp"
#include "survey/stale_files.hpp"
#include "survey/tests/test_data.hpp"

namespace survey {
namespace {

namespace fs = std::filesystem;

// Gives a test a directory of its own under the system's temporary one. The tests put their data,
// planted leftovers and small shell scripts in it, run commands on its subfolder "out", and look
// at what is there afterwards. It must be declared before anything that works in it, such as an
// OtherHolder, so that it is destroyed last.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "magsurvey-folder-XXXXXX").string();
        // mkdtemp replaces the six X's in the buffer itself, so `pattern` holds the real name only
        // after this call and path_ is set from it then.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~Folder() { fs::remove_all(path_); }
    // A copy would remove the directory a second time, under the object still using it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    // An empty name gives the folder itself with a trailing separator, which is how the lock tests
    // name it.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // a command started next reads all of it. Binary mode keeps line ends as given, and an
    // existing file is replaced.
    void write(const std::string& name, const std::string& text) const { std::ofstream(file(name), std::ios::binary) << text; }
    void program(const std::string& name, const std::string& script) const {
        write(name, "#!/bin/sh\n" + script);
        // A new file is not executable. Without this the script could not be started as a program.
        fs::permissions(file(name), fs::perms::owner_all);
    }

private:
    fs::path path_;
};

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, and the tests compare whole listings. Hidden files are
    // listed too; what lies inside subfolders is not.
    std::sort(names.begin(), names.end());
    return names;
}

// A line of 20 readings 10 m apart, as CSV rows.
std::string lineRows(const std::string& id) {
    std::string rows;
    // The field runs 52000, 52001, 52002 and round again, with one peak of 52040 at x = 100. For
    // id "1", i = 4 gives "1,40,0,52001".
    for (int i = 0; i < 20; ++i) rows += id + "," + std::to_string(10 * i) + ",0," + std::to_string(52000 + (i == 10 ? 40 : i % 3)) + "\n";
    return rows;
}

// Decks of the lines in folder/out; false with the messages in `messages` when they fail.
bool makeDecks(const Folder& folder, const std::vector<std::string>& lines, RecordedMessages& messages) {
    std::string data = "line,x,y,field\n";
    for (const std::string& line : lines) data += lineRows(line);
    // data.csv stays beside "out", so a test can hand the same data to `decks` or `all` again.
    folder.write("data.csv", data);
    return runMagsurvey({"decks", folder.file("data.csv"), "--out", folder.file("out"), "--totf", "52000", "--inc", "65",
                         "--dec", "0", "--windows", "50", "-q"},
                        messages) == 0;
}

// A line of 400 readings 10 m apart over a thin edge at 1500 m and a dyke at 2800 m, as CSV rows
// of one whose y is `y`.
std::string anomalyRows(const std::string& id, int y) {
    std::string rows;
    for (int i = 0; i < 400; ++i) {
        const double x = 10.0 * i;
        const double v1 = x - 1500, v2 = x - 2800, z1 = 60, z2 = 90;
        // The first part is the difference of two bodies 40 m either side of x = 1500, the second
        // a single one at x = 2800. At x = 1500 the first adds 6000 * (92 - 28) / 5200, about 74;
        // at x = 2800 the second adds 9000 * 54 / 8100 = 60. Both stand well clear of the level of
        // 52000.
        const double field = 52000 + 6000 * ((0.8 * (v1 + 40) + z1) / ((v1 + 40) * (v1 + 40) + z1 * z1) -
                                             (0.8 * (v1 - 40) + z1) / ((v1 - 40) * (v1 - 40) + z1 * z1)) +
                             9000 * (v2 + 0.6 * z2) / (v2 * v2 + z2 * z2);
        rows += id + "," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(field) + "\n";
    }
    return rows;
}

// The rows of a CSV table without quoted fields, each as its fields, the header first.
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream text(testing::readFile(path));
    for (std::string line; std::getline(text, line);) {
        // getline stops at the line feed only, so a carriage return before it would otherwise end
        // up in the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string>& fields = rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        // getline yields nothing after a final comma, so "a,b," would come out as two fields. The
        // empty third one is added here; without it back() on a row with an empty last column
        // would return the column before it.
        if (!line.empty() && line.back() == ',') fields.emplace_back();
    }
    return rows;
}

// Runs both programs on the decks in "out" and returns the command's exit status. Only edgefit can
// be replaced, which is how a test puts a misbehaving script in its place.
int runPrograms(const Folder& folder, RecordedMessages& messages, const std::string& edgefit = EDGEFIT_PROGRAM) {
    return runMagsurvey({"run", folder.file("out"), "--edgefit", edgefit, "--dyke", DYKE_PROGRAM, "-q"}, messages);
}

// Another process that holds the folder's lock until it goes.
class OtherHolder {
public:
    // Forks a child that takes the lock, and returns once the child has said how that went. Two
    // pipes connect them: on `ready` the child sends one byte, 1 if it holds the lock and 0 if
    // not; on `release_` it waits for the parent to close its end.
    explicit OtherHolder(const std::string& folder) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);
            // Stays 0 when take throws. The exception is swallowed because it must not unwind into
            // the child's copy of the test.
            char byte = 0;
            // Declared outside the try block so that the lock lives on while the child waits. The
            // child leaves by _exit, which runs no destructors, so it ends holding the lock, as a
            // killed command would.
            std::shared_ptr<FolderLock> lock;
            try {
                lock = FolderLock::take(folder);
                byte = lock->held() ? 1 : 0;
            } catch (...) {
            }
            [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
            // Nothing is ever written to this pipe. The read returns at end of file, when the
            // parent closes the write end, and that is why the child closed its own copy of that
            // end first.
            n = ::read(release_[0], &byte, 1);
            ::_exit(0);
        }
        ::close(release_[0]);
        char byte = 0;
        // Blocks until the child has tried for the lock, so a test never runs ahead of it.
        held_ = ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Closing the write end lets the child's read return. Waiting for the child then makes sure it
    // is gone, and its hold with it, before the folder is removed.
    ~OtherHolder() {
        ::close(release_[1]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;
    pid_t pid() const { return pid_; }
    bool held() const { return held_; }

private:
    pid_t pid_ = 0;
    // The parent keeps the write end, index 1, open for as long as the child is to hold the lock.
    int release_[2] = {-1, -1};
    // Tests assert this first: if the child had failed to take the lock, a refusal looked for
    // later would prove nothing.
    bool held_ = false;
};

TEST(FolderLock, IsSharedWithinAProcessRefusedToOthersAndGoesWithItsHolder) {
    const Folder folder;
    const std::string lockFile = folder.file(std::string(folderLockName));
    {
        const auto first = FolderLock::take(folder.file(""));
        EXPECT_TRUE(first->held());
        // Compares pointers: a second take in the same process returns the same lock object.
        // Dropping this second handle at once must not release the lock, since `first` still
        // shares it.
        EXPECT_EQ(FolderLock::take(folder.file("")), first); // `all` holds it across its commands
        EXPECT_EQ(testing::readFile(lockFile), std::to_string(::getpid()) + "\n");
    }
    // The last handle went with the block above, and the lock file was removed with it.
    EXPECT_FALSE(fs::exists(lockFile));
    {
        const OtherHolder other(folder.file(""));
        ASSERT_TRUE(other.held());
        try {
            FolderLock::take(folder.file(""));
            ADD_FAILURE() << "taken while another process holds it";
        } catch (const FolderInUse& error) {
            EXPECT_EQ(error.holder(), other.pid());
            EXPECT_NE(std::string(error.what()).find("(process " + std::to_string(other.pid()) + ")"), std::string::npos);
        }
    }
    // A lock file left by a process that has ended holds nothing.
    const pid_t gone = ::fork();
    // The child ends at once and is waited for, so its number is that of a process known to have
    // ended when it is written into the lock file.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    folder.write(std::string(folderLockName), std::to_string(gone) + "\n");
    EXPECT_TRUE(FolderLock::take(folder.file(""))->held());
}

// The other process holds the lock through the whole loop, so each command has to give up with
// status 1; one that waited for the lock would never return. Each must also name the holder and
// add or remove no file.
TEST(FolderLock, EveryCommandThatChangesTheFolderWaitsForItsTurn) {
    const Folder folder;
    RecordedMessages decks;
    ASSERT_TRUE(makeDecks(folder, {"1"}, decks)) << decks.standardError;
    const OtherHolder other(folder.file("out"));
    ASSERT_TRUE(other.held());
    // Taken after the holder has the lock, so that its lock file is part of the listing compared.
    const std::vector<std::string> before = entries(folder.file("out"));
    const std::string refusal = "in use by another magsurvey (process " + std::to_string(other.pid()) + ")";
    // `decks` and `all` are given an inclination of 66 where the folder was made with 65, so they
    // ask for something other than what is already there.
    const std::vector<std::vector<std::string>> commands = {
        {"run", folder.file("out"), "--edgefit", EDGEFIT_PROGRAM, "--dyke", DYKE_PROGRAM, "-q"},
        {"collect", folder.file("out"), "-q"},
        {"decks", folder.file("data.csv"), "--out", folder.file("out"), "--totf", "52000", "--inc", "66", "--dec", "0",
         "--windows", "50", "-q"},
        {"all", folder.file("data.csv"), "--out", folder.file("out"), "--totf", "52000", "--inc", "66", "--dec", "0",
         "--windows", "50", "-q"},
    };
    for (const std::vector<std::string>& command : commands) {
        RecordedMessages messages;
        EXPECT_EQ(runMagsurvey(command, messages), 1) << command[0];
        EXPECT_NE(messages.standardError.find(refusal), std::string::npos) << command[0] << ": " << messages.standardError;
        EXPECT_EQ(entries(folder.file("out")), before) << command[0];
    }
}

TEST(StaleFiles, KnowsTheStagedCopiesOfAFile) {
    struct Case {
        const char* name;
        const char* target; // "" when the name is no staged copy
    };
    // A staged copy is named by a dot, the target's name, another dot and six letters or digits,
    // with ".old" allowed after them. The cases below the first three each break one part of this:
    // the count, the characters, the leading dot or the target's name.
    const Case cases[] = {
        {".solutions.csv.Ab12Z9", "solutions.csv"},
        {".solutions.csv.Ab12Z9.old", "solutions.csv"},
        {".map.svg.000000", "map.svg"},
        {".solutions.csv.Ab12Z", ""},   // five, not six
        {".solutions.csv.Ab12Z9x", ""}, // seven
        {".solutions.csv.Ab-2Z9", ""},
        {"solutions.csv.Ab12Z9", ""},   // not hidden
        {".Ab12Z9", ""},
        {".notes", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(stagedCopyTarget(c.name), c.target) << c.name;
    EXPECT_TRUE(isStagedCopyOf(".1-1.line.xY3k9Q", "1-1.line"));
    // A well-formed staged name is not enough; its target must be the very file asked about.
    EXPECT_FALSE(isStagedCopyOf(".1-1.line.xY3k9Q", "1-1.dek"));
}

TEST(Run, SweepsWhatAKilledRunLeftAndNothingElse) {
    const Folder folder;
    RecordedMessages decks;
    ASSERT_TRUE(makeDecks(folder, {"1"}, decks)) << decks.standardError;
    // Names that runs of 1-1 use on the way: a report being written, a program's captured output
    // and errors, and staged copies of the outcome files.
    const std::vector<std::string> left = {".1-1.edgefit.rep.part", ".1-1.dyke.rep.out", ".1-1.dyke.rep.err",
                                           ".1-1.edgefit.outcome.Qw3rT7", ".1-1.dyke.outcome.Qw3rT7.old"};
    // Near misses that must stay: other endings, a plain hidden file, a line (2-1) with no deck in
    // this folder, and a staged copy of a deck, which `decks` writes and not `run`.
    const std::vector<std::string> others = {".1-1.edgefit.rep.job", ".1-1.edgefit.rep.part.keep", ".notes",
                                             ".2-1.edgefit.rep.part", ".1-1.dek.Qw3rT7"};
    for (const auto* names : {&left, &others}) {
        // All get the same content, so only the names can tell them apart.
        for (const std::string& name : *names) folder.write("out/" + name, "x");
    }
    RecordedMessages run;
    ASSERT_EQ(runPrograms(folder, run), 0) << run.standardError;
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(folder.file("out/" + name))) << name;
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder.file("out/" + name))) << name;
}

TEST(Run, SaysWhenAProgramEndsWellButWritesNoReport) {
    const Folder folder;
    RecordedMessages decks;
    ASSERT_TRUE(makeDecks(folder, {"1"}, decks)) << decks.standardError;
    // Ends with status 0 without touching its arguments, so the missing report is the only sign
    // that something went wrong.
    folder.program("silent", "exit 0\n");
    RecordedMessages run;
    EXPECT_EQ(runPrograms(folder, run, folder.file("silent")), 1);
    EXPECT_NE(run.standardError.find("magsurvey: 1-1 edgefit: exit status 0: the program wrote no report\n"), std::string::npos)
        << run.standardError;
    // The reason is also kept in the outcome file, where it can be read after the run's messages
    // are gone.
    EXPECT_NE(testing::readFile(folder.file("out/1-1.edgefit.outcome")).find("message the program wrote no report\n"),
              std::string::npos);
}

// CPUs listed as /proc/PID/status lists them ("0-3,8,10-11"), counted.
std::size_t cpusListed(const std::string& list) {
    std::size_t count = 0;
    std::size_t start = 0;
    // For "0-3,8,10-11" the ranges add 4, 1 and 2, giving 7. An empty list gives 0.
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string range = list.substr(start, end - start);
        const std::size_t dash = range.find('-');
        // Both ends of a range belong to it, hence the + 1: "10-11" is 11 - 10 + 1 = 2.
        count += dash == std::string::npos ? 1 : std::stoul(range.substr(dash + 1)) - std::stoul(range.substr(0, dash)) + 1;
        // Steps over the comma. After the last range this lies past the end of the list and ends
        // the loop.
        start = end + 1;
    }
    return count;
}

// Several runs at once each get CPUs of their own, so that the programs, which start a thread per
// CPU they may use, do not crowd each other; their reports are the same as from all CPUs.
TEST(Run, RunsAtOnceShareTheCpusOutAndWriteTheSameReports) {
    const Folder folder;
    RecordedMessages decks;
    ASSERT_TRUE(makeDecks(folder, {"1", "2"}, decks)) << decks.standardError;
    RecordedMessages alone;
    ASSERT_EQ(runMagsurvey({"run", folder.file("out"), "--jobs", "1", "--edgefit", EDGEFIT_PROGRAM, "--dyke", DYKE_PROGRAM, "-q"},
                           alone),
              0)
        << alone.standardError;
    const std::vector<std::string> reports = {"1-1.edgefit.rep", "1-1.dyke.rep", "2-1.edgefit.rep", "2-1.dyke.rep"};
    std::vector<std::string> fromAllCpus;
    for (const std::string& report : reports) {
        fromAllCpus.push_back(testing::readFile(folder.file("out/" + report)));
        // Removed so that the second run has to write the reports afresh; otherwise the comparison
        // below could pass on the files of the first.
        fs::remove(folder.file("out/" + report));
    }
    fs::create_directory(folder.file("cpus"));
    for (const auto& [name, program] : {std::pair<std::string, std::string>{"edgefit", EDGEFIT_PROGRAM}, {"dyke", DYKE_PROGRAM}}) {
        // The wrapper notes the CPUs it may use in a file named by its own process number, then
        // becomes the real program with the same arguments. The grep is a child of the shell and
        // inherits its CPU mask, so what /proc/self says of grep holds for the shell and for the
        // program that replaces it.
        folder.program(name, "grep '^Cpus_allowed_list:' /proc/self/status >" + folder.file("cpus") + "/$$\nexec " + program +
                                 " \"$@\"\n");
    }
    RecordedMessages together;
    ASSERT_EQ(runMagsurvey({"run", folder.file("out"), "--jobs", "2", "--edgefit", folder.file("edgefit"), "--dyke",
                            folder.file("dyke"), "-q"},
                           together),
              0)
        << together.standardError;
    for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(testing::readFile(folder.file("out/" + reports[i])), fromAllCpus[i]) << reports[i];

    std::ifstream own("/proc/self/status");
    std::string line;
    std::size_t mine = 0;
    while (std::getline(own, line)) {
        // "Cpus_allowed_list:" is 18 characters long, so the search for the list starts just after
        // the colon. This is the test's own allowance, of which the runs can get only a part.
        if (line.rfind("Cpus_allowed_list:", 0) == 0) mine = cpusListed(line.substr(line.find_first_not_of(" \t", 18)));
    }
    ASSERT_GT(mine, 0u);
    const std::vector<std::string> recorded = entries(folder.file("cpus"));
    // One file per report: each program was started through its wrapper exactly once.
    ASSERT_EQ(recorded.size(), reports.size());
    for (const std::string& name : recorded) {
        const std::string text = testing::readFile(folder.file("cpus/" + name));
        const std::size_t cpus = cpusListed(text.substr(text.find_first_not_of(" \t", 18), text.find('\n') - text.find_first_not_of(" \t", 18)));
        EXPECT_GE(cpus, 1u) << text;
        // With two jobs, neither gets more than half, rounded up: of 8 CPUs at most 4, of 7 also
        // at most 4. On a single CPU the limit is 1, which agrees with the lower bound above.
        EXPECT_LE(cpus, (mine + 1) / 2) << text;
    }
}

TEST(Collect, NamesEveryFileOfALineAsItsDecksAreNamed) {
    const Folder folder;
    const std::string longId(300, 'Z');
    RecordedMessages decks;
    // The three ids try the naming: one far too long for a file name, one starting with a dash,
    // and one that differs from it only by that dash.
    ASSERT_TRUE(makeDecks(folder, {longId, "-7", "7"}, decks)) << decks.standardError;
    RecordedMessages run;
    ASSERT_EQ(runPrograms(folder, run), 0) << run.standardError;
    // A killed collect's staged copies go; other hidden files stay.
    fs::create_directory(folder.file("out/sections"));
    // Staged copies of files that `collect` itself writes, a picture in the subfolder among them.
    const std::vector<std::string> left = {".solutions.csv.a1B2c3", ".solutions.gpkg.a1B2c3.old", ".clusters.dbf.a1B2c3",
                                           ".index.html.a1B2c3", "sections/.7.svg.a1B2c3"};
    // These stay: a suffix of four characters instead of six, targets that `collect` does not
    // write (.mine.csv and a .png section), and a leftover that is for `run` to sweep.
    const std::vector<std::string> others = {".solutions.csv.a1B2", ".mine.csv.a1B2c3", "sections/.7.png.a1B2c3",
                                             ".1-1.edgefit.rep.part"};
    for (const auto* names : {&left, &others}) {
        for (const std::string& name : *names) folder.write("out/" + name, "x");
    }
    RecordedMessages collect;
    ASSERT_EQ(runMagsurvey({"collect", folder.file("out"), "-q"}, collect), 0) << collect.standardError;
    const std::string cut(48, 'Z');
    // The long id is cut to 48 characters and "-7" becomes "L-7", so it stays apart from "7". The
    // planted .7.png copy is in the list because it must survive.
    EXPECT_EQ(entries(folder.file("out/sections")), (std::vector<std::string>{".7.png.a1B2c3", "7.svg", "L-7.svg", cut + ".svg"}));
    // The page has to link to the picture by its shortened name, or the link would lead nowhere.
    EXPECT_NE(testing::readFile(folder.file("out/index.html")).find("sections/" + cut + ".svg"), std::string::npos);
    for (const std::string& name : left) EXPECT_FALSE(fs::exists(folder.file("out/" + name))) << name;
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder.file("out/" + name))) << name;
}

// The lines of `text` but those of collect's summaries (of the reports, the filter and the
// sources), and how many of those there were.
std::pair<std::string, int> withoutCollectSummaries(const std::string& text) {
    std::pair<std::string, int> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        bool summary = false;
        // A line counts once however many of the marks it holds.
        for (const char* mark : {" reports, ", " kept; ", " sources, "}) summary = summary || line.find(mark) != std::string::npos;
        if (summary) ++out.second;
        else out.first += line + "\n";
    }
    return out;
}

// -q leaves out collect's summaries, in `all` too, and nothing else: the table on standard
// output, the warning of a missing report, the message of a failure and the summaries of the
// steps before collect stay.
TEST(Collect, QuietLeavesOutItsSummariesAndNothingElse) {
    const Folder folder;
    RecordedMessages decks;
    ASSERT_TRUE(makeDecks(folder, {"1", "2"}, decks)) << decks.standardError;
    RecordedMessages run;
    ASSERT_EQ(runPrograms(folder, run), 0) << run.standardError;
    // Makes `collect` warn of a missing report, a message that -q must not suppress.
    fs::remove(folder.file("out/2-1.dyke.rep"));
    fs::create_directory(folder.file("empty"));
    const std::string missing = folder.file("out/2-1.dyke.rep") + ": no report";
    struct Case {
        std::vector<std::string> command; // run with and without -q
        int status;
        std::string error; // on standard error either way
        int summaries;     // without -q
    };
    // The counts follow the options: one summary for a plain collect, one more with --cluster and
    // another with --sources. The empty folder fails before any summary is due.
    const Case cases[] = {
        {{"collect", folder.file("out"), "--cluster", "--cluster-min", "2", "--sources"}, 0, missing, 3},
        {{"collect", folder.file("out"), "--csv", "-", "--no-gis", "--no-pictures"}, 0, missing, 1},
        {{"collect", folder.file("empty")}, 1, "empty: no line records", 0},
        {{"all", folder.file("data.csv"), "--out", folder.file("again"), "--totf", "52000", "--inc", "65", "--dec", "0",
          "--windows", "50", "--edgefit", EDGEFIT_PROGRAM, "--dyke", DYKE_PROGRAM, "--cluster"},
         0, "", 2},
    };
    for (const Case& c : cases) {
        const std::string name = c.command[0] + " " + c.command.back();
        RecordedMessages loud, quiet;
        std::vector<std::string> quietly = c.command;
        quietly.push_back("-q");
        // An output of "-" is written to the process's standard output, not to the messages.
        ::testing::internal::CaptureStdout();
        // The loud run comes first and sets the standard: the quiet one must give the same table
        // and status, and the same messages less the summaries.
        const int loudStatus = runMagsurvey(c.command, loud);
        const std::string loudTable = ::testing::internal::GetCapturedStdout();
        fs::remove_all(folder.file("again")); // all runs anew
        ::testing::internal::CaptureStdout();
        const int quietStatus = runMagsurvey(quietly, quiet);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), loudTable) << name;
        ASSERT_EQ(loudStatus, c.status) << name << ": " << loud.standardError;
        ASSERT_EQ(quietStatus, c.status) << name << ": " << quiet.standardError;
        const auto [output, outputSummaries] = withoutCollectSummaries(loud.standardOutput);
        const auto [errors, errorSummaries] = withoutCollectSummaries(loud.standardError);
        EXPECT_EQ(outputSummaries + errorSummaries, c.summaries) << name << ": " << loud.standardOutput << loud.standardError;
        // Compared whole, so a line that -q drops by mistake, or one that it adds, fails the test.
        EXPECT_EQ(quiet.standardOutput, output) << name;
        EXPECT_EQ(quiet.standardError, errors) << name;
        EXPECT_NE(quiet.standardError.find(c.error), std::string::npos) << name << ": " << quiet.standardError;
    }
}

// Clusters are numbered in the order of line, segment and program however the line records'
// names sort: line 7-1's record (7-1-1.line) comes before line 7's (7-1.line), as its rows do in
// the table, yet line 7's clusters come first, in the cluster table too.
TEST(Collect, NumbersClustersByLineWhateverTheOrderOfTheRecords) {
    const Folder folder;
    // "7-1-1.line" sorts before "7-1.line" because '-' comes before '.', so the records' order is
    // the reverse of the lines' order.
    folder.write("data.csv", "line,x,y,field\n" + anomalyRows("7", 0) + anomalyRows("7-1", 400));
    RecordedMessages decks;
    ASSERT_EQ(runMagsurvey({"decks", folder.file("data.csv"), "--out", folder.file("out"), "--totf", "52000", "--inc", "62",
                            "--dec", "3", "--windows", "200,400", "-q"},
                           decks),
              0)
        << decks.standardError;
    RecordedMessages run;
    ASSERT_EQ(runPrograms(folder, run), 0) << run.standardError;
    RecordedMessages collect;
    ASSERT_EQ(runMagsurvey({"collect", folder.file("out"), "--no-pictures", "--cluster", "--cluster-min", "2", "-q"}, collect), 0)
        << collect.standardError;
    const auto clusters = csvRows(folder.file("out/clusters.csv"));
    // The header and at least three clusters, so that there is an order to check.
    ASSERT_GT(clusters.size(), 3u);
    std::vector<std::string> lines;
    std::map<std::string, std::pair<std::string, std::string>> lineAndCount; // by cluster id
    for (std::size_t i = 1; i < clusters.size(); ++i) {
        // line, segment, program, input, cluster, count, ...
        EXPECT_EQ(clusters[i][4], std::to_string(i)) << "cluster table row " << i;
        // Notes a line each time it changes from the row before. If the clusters of 7 and 7-1 were
        // mixed, a line would appear twice and the comparison below would fail.
        if (lines.empty() || lines.back() != clusters[i][0]) lines.push_back(clusters[i][0]);
        lineAndCount[clusters[i][4]] = {clusters[i][0], clusters[i][5]};
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"7", "7-1"}));
    const auto solutions = csvRows(folder.file("out/solutions.csv"));
    ASSERT_GT(solutions.size(), 1u);
    // Shows that the solutions do start with 7-1, so the cluster numbers cannot simply follow the
    // order of this table.
    EXPECT_EQ(solutions[1][0], "7-1");
    std::map<std::string, std::size_t> members;
    for (std::size_t i = 1; i < solutions.size(); ++i) {
        // The cluster is the last column, and is empty for a solution that belongs to none.
        const std::string& cluster = solutions[i].back();
        if (cluster.empty()) continue;
        ++members[cluster];
        // An id absent from the cluster table gets an empty line name from the map here, which
        // matches no row, so it fails too.
        EXPECT_EQ(solutions[i][0], lineAndCount[cluster].first) << "a member of cluster " << cluster;
    }
    // Goes through the cluster table, so a cluster that no solution refers to is counted as 0 and
    // fails against its stated count.
    for (const auto& [id, line] : lineAndCount) EXPECT_EQ(std::to_string(members[id]), line.second) << "cluster " << id;
}

TEST(Jobs, RefusesNamesThatWouldBreakTheListOfJobs) {
    const Folder folder;
    RecordedMessages decks;
    ASSERT_TRUE(makeDecks(folder, {"1"}, decks)) << decks.standardError;
    // A line feed, a tab and a carriage return, the last at the very end of the name, where it is
    // easily overlooked.
    for (const char* name : {"out\nnext", "out\tnext", "out\r"}) {
        fs::rename(folder.file("out"), folder.file(name));
        RecordedMessages jobs;
        EXPECT_EQ(runMagsurvey({"jobs", folder.file(name)}, jobs), 1) << name;
        // Nothing may be printed before the refusal, or a reader of the list would take a part of
        // it for the whole.
        EXPECT_EQ(jobs.standardOutput, "") << name;
        EXPECT_NE(jobs.standardError.find("holds a tab or a line break"), std::string::npos) << jobs.standardError;
        // Exactly one line break: the message must not repeat the one in the folder's name as it
        // is, which would split it over two lines.
        EXPECT_EQ(std::count(jobs.standardError.begin(), jobs.standardError.end(), '\n'), 1) << jobs.standardError;
        // Put back for the next name, and for the check after the loop, which needs "out" again.
        fs::rename(folder.file(name), folder.file("out"));
    }
    RecordedMessages program;
    // The folder's name is fine this time; the path of a program is held to the same rule.
    EXPECT_EQ(runMagsurvey({"jobs", folder.file("out"), "--edgefit", "edge\nfit"}, program), 1);
    EXPECT_EQ(program.standardOutput, "");
}

} // namespace
} // namespace survey
