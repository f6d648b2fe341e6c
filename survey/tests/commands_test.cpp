/*
 * Runs the magsurvey command line inside the test process: runMagsurvey takes the arguments,
 * RecordedMessages keeps what would go to standard output and standard error, and the tests
 * compare exit codes and text. Where jobs or run need input, decks turns generated line data into
 * a work folder, and a small shell script takes the place of both edgefit and dyke. Progress is
 * also tested directly.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "survey/jobs.hpp"
#include "survey/messages.hpp"
#include "survey/program.hpp"
#include "survey/tests/test_data.hpp"

namespace survey {
namespace {

TEST(Magsurvey, ListsItsCommandsAndRefusesOthers) {
    RecordedMessages alone;
    EXPECT_EQ(runMagsurvey({}, alone), 0);
    for (const char* command : {"decks", "run", "collect", "all", "jobs"}) {
        EXPECT_NE(alone.standardOutput.find(std::string("   ") + command + " "), std::string::npos) << command;
        RecordedMessages help;
        EXPECT_EQ(runMagsurvey({command, "--help"}, help), 0);
        EXPECT_EQ(help.standardOutput.rfind(std::string("Usage: magsurvey ") + command, 0), 0u) << help.standardOutput;
    }
    RecordedMessages wrong;
    EXPECT_EQ(runMagsurvey({"deck"}, wrong), 1);
    EXPECT_EQ(wrong.standardError.rfind("magsurvey: \"deck\" is not a command\n", 0), 0u);
}

TEST(Magsurvey, UsageOfACommandNamesItsOptions) {
    struct Case {
        const char* command;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"run", {"--jobs", "--edgefit", "--dyke", "-q"}},
        {"collect", {"--csv", "--gis", "--gis-format", "--no-csv", "--no-gis", "--no-pictures", "--no-spatial-index", "--ve",
                     "--show-dropped", "--cluster-csv"}},
        {"jobs", {"--edgefit", "--dyke", "--all", "--commands"}},
    };
    for (const Case& c : cases) {
        RecordedMessages help;
        ASSERT_EQ(runMagsurvey({c.command, "--help"}, help), 0);
        // Cuts at the first blank line, so that an option described further down but left out of
        // the usage does not pass; with no blank line find gives npos and the whole text is
        // searched.
        const std::string usage = help.standardOutput.substr(0, help.standardOutput.find("\n\n"));
        for (const std::string& option : c.options) {
            // The bracket before and the blank or bracket after keep one option from passing for
            // another: "[--gis-format " does not satisfy --gis, nor "[--cluster-csv " --csv.
            EXPECT_TRUE(usage.find("[" + option + " ") != std::string::npos || usage.find("[" + option + "]") != std::string::npos)
                << c.command << " usage lacks " << option << ":\n" << usage;
        }
    }
}

TEST(Magsurvey, NamesWhatIsWrongWithACommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // The message must open standard error, so a case that expects "cannot read the folder" also
    // shows that the format given beside it, CSV or shapefile, was accepted.
    const Case cases[] = {
        {{"run"}, "magsurvey: run: run takes one survey folder\n"},
        {{"run", "d", "--jobs", "0"}, "magsurvey: run: --jobs needs a whole number from 1 to 4096, not \"0\"\n"},
        {{"collect", "d", "--csv", "a", "--no-csv"}, "magsurvey: collect: --csv and --no-csv contradict each other\n"},
        {{"decks", "x.csv", "--out", "o", "--totf", "5e4", "--inc", "95"}, "magsurvey: decks: --inc needs a number from -90 to 90, not \"95\"\n"},
        {{"decks", "x.csv", "--out", "o", "--inc", "60"}, "magsurvey: decks: --totf is needed: the field intensity in nT\n"},
        {{"jobs", "d", "--colour"},
         "magsurvey: jobs: unknown option \"--colour\"\nTry 'magsurvey jobs --help' for more information.\n"},
        {{"collect", "no/such/folder"}, "magsurvey: no/such/folder: cannot read the folder: No such file or directory\n"},
        {{"run", ".", "--edgefit", "/no/such/edgefit"}, "magsurvey: /no/such/edgefit: no executable edgefit there\n"},
        {{"run", ".", "--dyke", "."}, "magsurvey: .: no executable dyke there\n"},
        // One name for the GIS format in every command, --format still taken by collect; OGR's
        // driver names in any of their forms.
        {{"collect", "d", "--gis-format", "GTiff"},
         "magsurvey: collect: --gis-format: OGR's driver GTiff (GeoTIFF) writes no files of vector layers; OGR writes CSV, "},
        {{"collect", "d", "--format", "nonsense"}, "magsurvey: collect: --gis-format: OGR has no vector driver \"nonsense\"; OGR writes "},
        {{"collect", "d", "--format", "a", "--gis-format", "b"}, "magsurvey: collect: --gis-format given twice\n"},
        {{"collect", "no/such/folder", "--format", "CSV"}, "magsurvey: no/such/folder: cannot read the folder"},
        {{"collect", "no/such/folder", "--gis-format", "shapefile"}, "magsurvey: no/such/folder: cannot read the folder"},
        {{"all", "x.csv", "--out", "o", "--totf", "5e4", "--inc", "60", "--dec", "0", "--windows", "100", "--gis-format", "GTiff"},
         "magsurvey: collect: --gis-format: OGR's driver GTiff"},
        // The line data's format is --data-format, in decks and all; --format is its older name there.
        {{"decks", "x.csv", "--out", "o", "--totf", "5e4", "--inc", "60", "--windows", "100", "--data-format", "tab"},
         "magsurvey: decks: --data-format needs csv or xyz, not \"tab\"\n"},
        {{"all", "x.csv", "--out", "o", "--totf", "5e4", "--inc", "60", "--windows", "100", "--format", "tab"},
         "magsurvey: all: --data-format needs csv or xyz, not \"tab\"\n"},
    };
    for (const Case& c : cases) {
        RecordedMessages messages;
        EXPECT_EQ(runMagsurvey(c.arguments, messages), 1);
        // Compares the start alone, since some messages go on with the list of OGR's drivers,
        // which differs between builds of GDAL.
        EXPECT_EQ(messages.standardError.substr(0, std::string(c.message).size()), c.message);
        EXPECT_EQ(messages.standardOutput, "");
    }
}

TEST(Jobs, QuotesForTheShell) {
    EXPECT_EQ(shellQuoted("work"), "'work'");
    // A single-quoted shell string cannot hold a single quote, so the string is closed, an escaped
    // quote added and a new string opened.
    EXPECT_EQ(shellQuoted("it's here"), "'it'\\''s here'");
    // Without the quotes an empty argument would vanish from the command and shift those after it.
    EXPECT_EQ(shellQuoted(""), "''");
}

// Follows a file name full of shell syntax from the work folder through the jobs command into a
// real shell: it must arrive as plain text, and nothing in it may run.
TEST(Jobs, NamesInTheFolderCannotChangeTheCommand) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "magsurvey-jobs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    std::string rows = "line,x,y,field\n";
    for (int i = 0; i < 20; ++i) rows += "7," + std::to_string(10 * i) + ",0," + std::to_string(52000 + i % 3) + "\n";
    std::ofstream(folder / "data.csv") << rows;
    const fs::path work = folder / "work dir";
    RecordedMessages decks;
    // One 50 m window over readings 10 m apart gives both programs the same span, so they share
    // the single deck 7-1.dek that both reports name below.
    ASSERT_EQ(runMagsurvey({"decks", (folder / "data.csv").string(), "--out", work.string(), "--totf", "52000", "--inc",
                            "65", "--dec", "0", "--windows", "50", "-q"},
                           decks),
              0)
        << decks.standardError;
    // A record renamed by hand, and a stand-in program that writes its report.
    const std::string hostile = "7 $(touch pwned);x";
    // Renames the record alone: the deck it names stays 7-1.dek, while the reports take the
    // record's new name.
    fs::rename(work / "7-1.line", work / (hostile + ".line"));
    // The script writes its first argument into the file named by its second, so a report shows
    // that both came through the shell unchanged. The temporary stream closes at the end of the
    // statement, before the script is run.
    std::ofstream(folder / "program") << "#!/bin/sh\nprintf 'report of %s' \"$1\" > \"$2\"\n";
    fs::permissions(folder / "program", fs::perms::owner_all);
    RecordedMessages jobs;
    const std::string program = (folder / "program").string();
    ASSERT_EQ(runMagsurvey({"jobs", work.string(), "--edgefit", program, "--dyke", program, "--commands"}, jobs), 0)
        << jobs.standardError;
    std::size_t commands = 0;
    for (std::size_t at = 0; at < jobs.standardOutput.size(); ++commands) {
        const std::size_t end = jobs.standardOutput.find('\n', at);
        const std::string command = jobs.standardOutput.substr(at, end - at);
        at = end + 1;
        // The shell starts in the test folder, so that a "touch pwned" that did run there would
        // leave its file where the checks below look.
        EXPECT_EQ(std::system(("cd " + shellQuoted(folder.string()) + " && " + command).c_str()), 0) << command;
    }
    // One record and two programs make two commands; the count also catches an empty listing, for
    // which the loop would check nothing.
    EXPECT_EQ(commands, 2u);
    for (const char* program : {"edgefit", "dyke"}) {
        EXPECT_EQ(testing::readFile((work / (hostile + "." + program + ".rep")).string()), "report of ./7-1.dek") << program;
    }
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_FALSE(fs::exists(work / "pwned"));
    fs::remove_all(folder);
}

// The run stage's bar counts the runs, two for each line, not the lines.
TEST(Progress, TheRunStageCountsItsRuns) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "magsurvey-runs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    std::string rows = "line,x,y,field\n";
    // Three lines without gaps give one segment each, and two programs for each segment make the 6
    // runs the bar must show.
    for (int line = 1; line <= 3; ++line) {
        for (int i = 0; i < 20; ++i) {
            rows += std::to_string(line) + "," + std::to_string(10 * i) + "," + std::to_string(100 * line) + "," +
                    std::to_string(52000 + i % 3) + "\n";
        }
    }
    std::ofstream(folder / "data.csv") << rows;
    const fs::path work = folder / "work";
    RecordedMessages decks;
    ASSERT_EQ(runMagsurvey({"decks", (folder / "data.csv").string(), "--out", work.string(), "--totf", "52000", "--inc",
                            "65", "--dec", "0", "--windows", "50", "-q"},
                           decks),
              0)
        << decks.standardError;
    // A program that fails makes the command return 1, yet its runs must still be counted, or the
    // bar would stop short of 6/6.
    std::ofstream(folder / "program") << "#!/bin/sh\nexit 1\n";
    fs::permissions(folder / "program", fs::perms::owner_all);
    RecordedMessages run;
    run.terminal = true;
    const std::string program = (folder / "program").string();
    EXPECT_EQ(runMagsurvey({"run", work.string(), "--edgefit", program, "--dyke", program}, run), 1);
    const std::string& shown = run.standardError;
    // A redraw starts with a carriage return, so the text from the last one on is the bar's final
    // state; the 7 characters compared below are that return and "runs [".
    const std::size_t lastBar = shown.rfind('\r');
    ASSERT_NE(lastBar, std::string::npos) << shown;
    EXPECT_EQ(shown.compare(lastBar, 7, "\rruns ["), 0) << shown;
    EXPECT_NE(shown.find("] 6/6 ", lastBar), std::string::npos) << shown;
    fs::remove_all(folder);
}

TEST(Progress, DrawsABarOnATerminalAndPlainLinesElsewhere) {
    RecordedMessages plain;
    Progress lines(plain, "run", 20, false);
    // Lines are a tenth of the work apart: of these 20 single steps, 2 and 4 print one while 1 and
    // 3 print nothing.
    for (int i = 0; i < 20; ++i) lines.advance();
    lines.finish();
    EXPECT_EQ(plain.standardError.rfind("magsurvey: run: 2 of 20\nmagsurvey: run: 4 of 20\n", 0), 0u);
    EXPECT_NE(plain.standardError.find("magsurvey: run: 20 of 20\n"), std::string::npos);

    RecordedMessages small;
    Progress few(small, "run", 3, false);
    few.advance(3);
    few.finish();
    EXPECT_EQ(small.standardError, ""); // too little work for plain lines

    RecordedMessages terminal;
    terminal.terminal = true;
    Progress bar(terminal, "run", 3, false);
    bar.advance(3);
    bar.finish();
    EXPECT_EQ(terminal.standardError.rfind("\rrun [", 0), 0u);
    EXPECT_NE(terminal.standardError.find("] 3/3 "), std::string::npos);
    // finish must end the bar's line, or the next message would land on it.
    EXPECT_EQ(terminal.standardError.back(), '\n');

    RecordedMessages quiet;
    quiet.terminal = true;
    // The last argument silences progress, even on a terminal.
    Progress none(quiet, "run", 3, true);
    none.advance(3);
    none.finish();
    EXPECT_EQ(quiet.standardError, "");
}

} // namespace
} // namespace survey
