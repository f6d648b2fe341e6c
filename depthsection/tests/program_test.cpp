/*
 * Runs the depthsection program in process through runDepthSection and checks its exit status, its
 * captured output and the files it leaves. Tests write into a temporary directory, so a directory
 * listing shows stray files as well as expected ones. Successful runs are compared with exact
 * tables or row counts, failed runs with their messages. Failures from input or output files and
 * mistakes on the command line are tested apart, because only the latter are expected to add a
 * hint to try --help.
 */
#include "depthsection/program.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "solutions/tests/test_files.hpp"

namespace depthsection {
namespace {

using solutions::testing::dataPath;
using solutions::testing::readFile;
using solutions::testing::TemporaryDirectory;
using solutions::testing::writeFile;

struct RunResult {
    int status;
    RunOutput output;
};

// Each call starts with empty output, so what a test reads comes from that run alone.
RunResult run(const std::vector<std::string>& arguments) {
    RunResult result{0, {}};
    result.status = runDepthSection(arguments, result.output);
    return result;
}

const std::string deck = dataPath("survey.dek");
const std::string edgeReport = dataPath("survey.edgefit.rep");
const std::string dykeReport = dataPath("survey.dyke.rep");

TEST(DepthSectionRun, WritesTableAndPictureAndNothingElse) {
    TemporaryDirectory dir;
    // Covers both ways to give a value: "--edge" with a separate argument and "--dyke=" with the
    // value attached.
    const RunResult r = run({deck, "--edge", edgeReport, "--dyke=" + dykeReport, "--csv", dir.file("table.csv"), "--svg",
                       dir.file("section.svg"), "--unit", "m"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.standardError, "");
    // Comparing the whole listing also shows that no temporary file is left beside the outputs.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"section.svg", "table.csv"}));
    const std::string table = readFile(dir.file("table.csv"));
    // The heading is 40 characters plus the CR LF pair.
    EXPECT_EQ(table.substr(0, 42), "program,span,x0,depth,dip,halfwidth,susc\r\n");
    // One heading and eight solutions, each ended by a newline.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 9);
    EXPECT_EQ(readFile(dir.file("section.svg")).substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

TEST(DepthSectionRun, FiltersTheTableAndWritesClustersWithASummary) {
    TemporaryDirectory dir;
    // The limits and the cluster settings are chosen so that both filters drop something and one
    // cluster remains among the rows kept.
    const std::vector<std::string> common = {deck, "--edge", edgeReport, "--dyke", dykeReport, "--csv", dir.file("t.csv"),
                                             "--max-depth=100", "--min-dip", "0", "--cluster", "--cluster-dx", "10",
                                             "--cluster-min", "2", "--cluster-csv", dir.file("c.csv")};
    const RunResult r = run(common);
    ASSERT_EQ(r.status, 0) << r.output.standardError;
    // The counts must add up: 5 kept, 1 dropped by depth and 2 by dip make the 8 solutions of the
    // two reports.
    EXPECT_EQ(r.output.standardError,
              "depthsection: 8 solutions: 5 kept; dropped 1 by --max-depth, 2 by --min-dip; 1 cluster holds 2\n");
    // The row at depth 100.000 stays, so --max-depth is inclusive. Numbers keep the report's own
    // text, such as ".120-119", a Fortran exponent written without its E. The dyke rows at 700 and
    // 705 lie 5 apart, within the 10 of --cluster-dx, and share cluster 1; the other rows have an
    // empty cluster cell.
    EXPECT_EQ(readFile(dir.file("t.csv")),
              "program,span,x0,depth,dip,halfwidth,susc,cluster\r\n"
              "edge,1,850.000,20.125,35.000,,.250,\r\n"
              "edge,2,300.000,100.000,90.000,,.120-119,\r\n"
              "dyke,1,700.000,40.000,80.000,25.000,.123E-01,1\r\n"
              "dyke,1,705.000,42.000,82.000,,4.50,1\r\n"
              "dyke,3,9000.000,35.000,100.000,5.000,-.250,\r\n");
    // Medians of the two rows: x0 (700 + 705) / 2 = 702.5, depth 41, dip 81 and susc (0.0123 +
    // 4.50) / 2 = 2.25615. The _mad columns hold the median distance from these, 2.5 for x0. Only
    // one row has a halfwidth, so it is 25 with a spread of 0. Line, segment, x and y are empty,
    // as no line record was given.
    EXPECT_EQ(readFile(dir.file("c.csv")),
              "line,segment,program,cluster,count,x0,x,y,depth,x0_mad,depth_mad,dip_mad,halfwidth_mad,susc_mad,"
              "dip,halfwidth,susc,spans\r\n"
              ",,dyke,1,2,702.5,,,41,2.5,1,1,0,2.24385,81,25,2.25615,1\r\n");

    // The same run again with -q, into the files that now exist: replacing earlier outputs is no
    // error, and the summary must vanish.
    std::vector<std::string> quiet = common;
    quiet.push_back("-q");
    const RunResult silent = run(quiet);
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.output.standardError, "");
}

// The synthetic example is a thick dyke on the vertical derivative: its clusters read as one
// source of that kind, at the model's place, dip, width and susceptibility.
TEST(DepthSectionRun, SourcesOfTheClustersOfALine) {
    TemporaryDirectory dir;
    const std::string examples = EXAMPLES_DIR;
    // --sources is the only output asked for, which shows that it is enough without --csv or
    // --svg.
    const RunResult r = run({examples + "/synthetic.dek", "--edge", examples + "/synthetic.edgefit.rep", "--dyke",
                             examples + "/synthetic.dyke.rep", "--line-record", examples + "/synthetic.line", "--cluster",
                             "--sources", dir.file("s.csv"), "-q"});
    ASSERT_EQ(r.status, 0) << r.output.standardError;
    // The whole file is compared, so a second source would fail the test as surely as a wrong
    // value.
    EXPECT_EQ(readFile(dir.file("s.csv")),
              "line,segment,source,kind,x0,x,y,lon,lat,depth,ground_depth,dip,width,susceptibility,depth_spread,evidence,"
              "explained,feature\r\n"
              ",,1,dyke,0,,,,,100,,60,100,0.02,0,dyke dz spans 2 4 8 (422 solutions),1,\r\n");
}

// The example's reports come from the programs: each solution's window is found again.
TEST(DepthSectionRun, WithinWindowDropsSolutionsOutsideTheirWindow) {
    TemporaryDirectory dir;
    const std::string examples = EXAMPLES_DIR;
    const RunResult r = run({examples + "/survey.dek", "--edge", examples + "/survey.edgefit.rep", "--dyke",
                             examples + "/survey.dyke.rep", "--within-window", "--csv", dir.file("t.csv")});
    ASSERT_EQ(r.status, 0) << r.output.standardError;
    // 435 kept and 68 dropped make up the 503 solutions.
    EXPECT_EQ(r.output.standardError, "depthsection: 503 solutions: 435 kept; dropped 68 by --within-window\n");
    const std::string table = readFile(dir.file("t.csv"));
    // One heading line more than the 435 solutions kept.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 436);
}

// A deck changed since the run still passes the reports' checks (its parameters and spans are
// the same), but its windows no longer give their solutions: the limit cannot judge those.
TEST(DepthSectionRun, WithinWindowSaysWhichSolutionsItCouldNotJudge) {
    TemporaryDirectory dir;
    const std::string examples = EXAMPLES_DIR;
    std::string changed = readFile(examples + "/survey.dek");
    // The newlines on both sides make the search match a whole record, not the tail or start of a
    // longer one.
    const std::string record = "\n1200.0 207.2\n"; // over the dyke, in windows that gave solutions
    const std::size_t at = changed.find(record);
    // Stops here when the example no longer holds this record; replacing at npos would throw
    // instead.
    ASSERT_NE(at, std::string::npos);
    // Raises one field value by 50 and leaves its position alone.
    changed.replace(at, record.size(), "\n1200.0 257.2\n");
    writeFile(dir.file("changed.dek"), changed);
    const RunResult r = run({dir.file("changed.dek"), "--edge", examples + "/survey.edgefit.rep", "--within-window", "--csv", dir.file("t.csv")});
    // Solutions that cannot be judged are a warning, not a failure: the run still ends with status
    // 0.
    ASSERT_EQ(r.status, 0) << r.output.standardError;
    // The message must name the report concerned. It is searched in parts because the number of
    // solutions between them is not fixed by this test.
    EXPECT_NE(r.output.standardError.find("depthsection: " + examples + "/survey.edgefit.rep: "), std::string::npos)
        << r.output.standardError;
    EXPECT_NE(r.output.standardError.find(" solutions do not come again from the deck's windows (was the deck changed since "
                                          "the run?): --within-window keeps them\n"),
              std::string::npos)
        << r.output.standardError;
}

TEST(DepthSectionRun, AnAsteriskSpanIsAnEmptyCell) {
    TemporaryDirectory dir;
    // The span of 1000 has four digits, too many for the three places in the report's heading,
    // where Fortran prints asterisks instead.
    writeFile(dir.file("wide.dek"), "56000. 65. 30.\n1, 15.\n1000\n");
    writeFile(dir.file("wide.rep"), "0   totf       inc      str     tol \r\n"
                                    " 56000.000    65.000    30.000    15.000\r\n"
                                    " # of solutions     1 for span***\r\n"
                                    "     850.000      20.125      35.000    .250    \r\n");
    const RunResult r = run({dir.file("wide.dek"), "--edge", dir.file("wide.rep"), "--csv", dir.file("t.csv")});
    ASSERT_EQ(r.status, 0) << r.output.standardError;
    // The span cell stays empty rather than being filled in from the deck, and the solution itself
    // is kept.
    EXPECT_EQ(readFile(dir.file("t.csv")), "program,span,x0,depth,dip,halfwidth,susc\r\nedge,,850.000,20.125,35.000,,.250\r\n");
}

// Changes the first match only. The text must contain `from`: otherwise find gives npos and
// replace throws, so a fixture that has drifted cannot pass unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(DepthSectionRun, FailuresNameFileAndLineAndLeaveOutputsAlone) {
    TemporaryDirectory dir;
    const std::string edgeText = readFile(edgeReport);
    // Each input below has a single defect, so that the message expected for it can come from one
    // check alone.
    writeFile(dir.file("foreign.rep"), "program,span,x0\r\nedge,1,2\r\n");
    writeFile(dir.file("bad.rep"), replaced(edgeText, "20.125", "20.1x5"));
    // Changes the tolerance from 15 to 10, so the report is still readable but no longer matches
    // the deck.
    writeFile(dir.file("other.rep"), replaced(edgeText, "30.000    15.000", "30.000    10.000"));
    // Cuts at the last span heading, leaving two complete spans of three.
    writeFile(dir.file("short.rep"), edgeText.substr(0, edgeText.rfind(" # of solutions")));
    writeFile(dir.file("bad.dek"), replaced(readFile(deck), "300.0 ", "300.0.0 "));
    // Stands for the result of an earlier run, which a failed run must not touch.
    writeFile(dir.file("out.csv"), "old table\n");
    const std::string csv = dir.file("out.csv");
    // Taken once the fixtures are in place, so any later difference comes from the program.
    const std::vector<std::string> before = dir.entries();

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Messages are given in full, with the file and, for faulty content, the line. The quoted
    // depth field shows its blanks, since the format is 12 characters wide. In the case with two
    // outputs the table could be written but the picture could not, and the table must still be
    // left as it was. The last case names the report as its own output.
    const Case cases[] = {
        {{deck, "--edge", dir.file("foreign.rep"), "--csv", csv},
         dir.file("foreign.rep") + ":1: not an edgefit or dyke report: line 1 is not the report heading "
                                   "\"0   totf       inc      str     tol \""},
        {{deck, "--edge", dir.file("bad.rep"), "--csv", csv},
         dir.file("bad.rep") + ":5: field 2 (depth) is not an F12.3 number: \"      20.1x5\""},
        {{deck, "--edge", dir.file("other.rep"), "--csv", csv},
         dir.file("other.rep") + ":2: parameter line \" 56000.000    65.000    30.000    10.000\" was not written "
                                 "from this deck, whose totf, inc, str and tol give \" 56000.000    65.000    30.000    15.000\""},
        {{deck, "--edge", dir.file("short.rep"), "--csv", csv},
         dir.file("short.rep") + ":9: report ends after 2 of the deck's 3 spans"},
        {{deck, "--edge", edgeReport, "--dyke", edgeReport, "--csv", csv},
         edgeReport + ":4: 48-character solution line: this is an edgefit report, not a dyke one"},
        {{dir.file("bad.dek"), "--edge", edgeReport, "--csv", csv},
         dir.file("bad.dek") + ":7: profile record: invalid REAL"},
        {{dir.file("missing.dek"), "--edge", edgeReport, "--csv", csv},
         dir.file("missing.dek") + ": cannot read the deck: No such file or directory"},
        {{deck, "--dyke", dir.file("missing.rep"), "--csv", csv},
         dir.file("missing.rep") + ": cannot read the report: No such file or directory"},
        {{deck, "--edge", edgeReport, "--csv", csv, "--svg", dir.file("none/section.svg")},
         dir.file("none/section.svg") + ": cannot write: No such file or directory"},
        {{deck, "--edge", edgeReport, "--csv", edgeReport}, edgeReport + ": output would replace the input file " + edgeReport},
    };
    for (const Case& c : cases) {
        // Names the case in any failure reported from inside the loop.
        SCOPED_TRACE(c.message);
        const RunResult r = run(c.arguments);
        EXPECT_EQ(r.status, 1);
        // Equality, not a search: nothing may follow the message, not even the --help hint that
        // command line mistakes get.
        EXPECT_EQ(r.output.standardError, "depthsection: " + c.message + "\n");
        EXPECT_EQ(readFile(csv), "old table\n");
        // Neither a new output nor a partly written one may remain.
        EXPECT_EQ(dir.entries(), before);
    }
    // The case that gives the report as its output must not have changed it.
    EXPECT_EQ(readFile(edgeReport), edgeText);
}

TEST(DepthSectionRun, InputNamesNameWhatTheyNameForEdgefitAndDyke) {
    TemporaryDirectory dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The names under test must be bare, without a folder before them, so the test works inside
    // the temporary directory.
    std::filesystem::current_path(dir.file(""));
    writeFile("line.dek", readFile(deck));
    // With its extension this is an ordinary file; only the bare name "NUL" further down is the
    // device.
    writeFile("nul.rep", readFile(edgeReport));

    RunResult files{0, {}};
    files.status = runDepthSection({"line.dek", "--edge", "nul.rep", "--csv", "files.csv"}, files.output);
    // The variable `files` above does not hide the namespace here: before "::" the language looks
    // only for namespaces, types and templates. The console is given the deck's text, so both runs
    // read the same input.
    files::ScriptedConsole console(readFile(deck));
    RunResult fromConsole{0, {}};
    // The mixed case is deliberate: "Con" must be known as the console however it is written.
    fromConsole.status = runDepthSection({"Con", "--edge", "nul.rep", "--csv", "console.csv"}, fromConsole.output, console);
    const RunResult nullDevice = run({"line.dek", "--edge", "NUL", "--csv", "null.csv"});
    const std::string filesTable = readFile("files.csv");
    const std::string consoleTable = readFile("console.csv");
    // Put back before the checks and before the directory is removed. The tables are read above
    // this line because their names are relative.
    std::filesystem::current_path(previous);

    EXPECT_EQ(files.status, 0) << files.output.standardError;
    EXPECT_EQ(fromConsole.status, 0) << fromConsole.output.standardError;
    // A deck read from the console must give the same table as one read from a file.
    EXPECT_EQ(consoleTable, filesTable);
    EXPECT_EQ(filesTable.substr(0, 42), "program,span,x0,depth,dip,halfwidth,susc\r\n");
    EXPECT_EQ(nullDevice.status, 1);
    EXPECT_EQ(nullDevice.output.standardError,
              "depthsection: NUL: cannot read the report: file not open for reading or file locked\n");
    // There is no "null.csv", since that run failed, and no file called "Con" or "NUL" was made.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"console.csv", "files.csv", "line.dek", "nul.rep"}));
}

TEST(DepthSectionRun, CommandLine) {
    // --help is obeyed although the line has no deck and no output and would otherwise be refused.
    const RunResult help = run({"--edge", "x", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.standardOutput.substr(0, 26), "Usage: depthsection DECK [");

    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 tests only how the text starts, so the version number may change
    // freely.
    EXPECT_EQ(version.output.standardOutput.rfind("depthsection ", 0), 0u);

    const std::string tryHelp = "Try 'depthsection --help' for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each entry is built to be refused for the reason in its message. Some messages are only the
    // start of the real one: after the second deck's opening quote comes a path. "-3" after
    // --max-depth is read as its value, not as an option, and 0 is refused where a positive number
    // is needed. Outputs may clash by naming one file or by both using "-".
    const Case cases[] = {
        {{}, "no input deck given"},
        {{deck, "--csv", "t.csv"}, "no report given (--edge or --dyke)"},
        {{deck, "--edge", edgeReport}, "no output given (--csv, --svg, --cluster-csv or --sources)"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--svg", "a"}, "--csv and --svg name the same file"},
        {{deck, "--edge", edgeReport, "--csv", "-", "--svg", "-"}, "--csv and --svg both go to standard output (\"-\")"},
        {{deck, "--edge", edgeReport, "--svg", "-", "--cluster", "--cluster-csv", "-"},
         "--svg and --cluster-csv both go to standard output (\"-\")"},
        {{deck, deck, "--edge", edgeReport, "--csv", "a"}, "more than one input deck given: \"" },
        {{deck, "--edge", edgeReport, "--edge", edgeReport, "--csv", "a"}, "--edge given twice"},
        {{deck, "--edge"}, "--edge needs a value"},
        {{deck, "--edge=", "--csv", "a"}, "--edge needs a non-empty value"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--max-depth", "-3"}, "--max-depth needs a positive number, not \"-3\""},
        {{deck, "--edge", edgeReport, "--csv", "a", "--color"}, "unknown option \"--color\""},
        {{deck, "--edge", edgeReport, "--csv", "a", "--ve", "0"}, "--ve needs a positive number, not \"0\""},
        {{deck, "--edge", edgeReport, "--csv", "a", "--depth-range", "300,100"},
         "--depth-range needs two depths TOP,BOTTOM with TOP above BOTTOM, not \"300,100\""},
        {{deck, "--edge", edgeReport, "--csv", "a", "--depth-range", "100"},
         "--depth-range needs two depths TOP,BOTTOM with TOP above BOTTOM, not \"100\""},
        {{deck, "--edge", edgeReport, "--csv", "a", "--depth-range", "0,50", "--max-depth", "50"},
         "--max-depth and --depth-range both set the depth range"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--colour", "span"}, "--colour needs window or susc, not \"span\""},
        {{" ", "--edge", edgeReport, "--csv", "a"}, "the deck name is blank"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--cluster=yes"}, "--cluster takes no value"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--show-dropped=yes"}, "--show-dropped takes no value"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--quiet=1"}, "--quiet takes no value"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--min-dip", "1", "--min-dip", "2"}, "--min-dip given twice"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--agree"}, "--agree needs a value"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--cluster-csv", "b"}, "--cluster-csv needs --cluster"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--cluster", "--cluster-csv", "a"},
         "--cluster-csv names the file of another output"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--sources", "b"}, "--sources needs --cluster"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--cluster", "--sources", "a"}, "--sources names the file of another output"},
        {{deck, "--edge", edgeReport, "--csv", "a", "--source-reach", "50"}, "--source-reach needs --sources"},
        {{deck, "--edge", edgeReport, "--cluster", "--sources", "a", "--source-reach", "0"},
         "--source-reach needs a positive distance or percentage of depth (such as 200 or 100%), not \"0\""},
        {{deck, "--edge", edgeReport, "--csv", "a", "--min-depth", "60", "--max-depth", "50"},
         "--min-depth is greater than --max-depth"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.arguments);
        EXPECT_EQ(r.status, 1);
        // Checks the start only, which leaves room for the rest of the message and the hint after
        // it.
        EXPECT_EQ(r.output.standardError.rfind(std::string("depthsection: ") + c.message, 0), 0u) << r.output.standardError;
        // The hint marks a mistake in the arguments, as opposed to a file that could not be read
        // or written.
        EXPECT_NE(r.output.standardError.find(tryHelp), std::string::npos);
    }
}

} // namespace
} // namespace depthsection
