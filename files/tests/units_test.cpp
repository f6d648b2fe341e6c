/*
 * Exercises how a run's two units get their names and connect: the deck as unit 1, read only, and
 * the report as unit 2. A typical test builds a ScriptedConsole and a Units with its arguments,
 * calls deck() before report(), then checks channel names, console text, file contents or the
 * RunError raised. That order matters, because names are taken from the arguments, and then from
 * the prompt, in the order of the calls. Tests share a fixture that supplies deck.dat, and two
 * helpers turn a refusal into a value and check it.
 */
#include "files/units.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include "files/deck_reader.hpp"
#include "temporary_directory.hpp"

namespace {

using files::ErrorCode;
using files::RunError;
using files::Statement;

// There is no line end after "? ", so repeated prompts run together in the console output and the
// tests compare them by plain concatenation. The text must match what takeFileName writes, byte
// for byte.
std::string prompt(int unit) {
    return "File name missing or blank - please enter file name\r\nUNIT " + std::to_string(unit) + "? ";
}

class UnitConnection : public files::testing::InTemporaryDirectory {
protected:
    // The base set-up runs first, because deck.dat is a relative name and has to land in the
    // directory it prepares.
    void SetUp() override {
        InTemporaryDirectory::SetUp();
        // The first record supplies the 56000, 65 and 30 that the readList tests ask for. One test
        // compares the whole contents with this string, so the two must change together.
        writeFile("deck.dat", "56000. 65. 30.\n2 15.\n1 3\n");
    }
};

// Runs `connect` and returns the refusal it raised.
template <class Connect>
RunError refusal(Connect connect) {
    // Only RunError is caught, so an exception of another type still reaches the test framework.
    // The error is returned by value because it must outlive the handler.
    try {
        connect();
    } catch (const RunError& error) {
        return error;
    }
    // ADD_FAILURE marks the test failed but does not leave the function, so a value is still
    // needed. The name "(none)" matches no name used here, which makes a later check of the name
    // fail as well.
    ADD_FAILURE() << "the connection was not refused";
    return RunError(ErrorCode::F6500, Statement::read, "(none)");
}

// Codes are compared as their text, so a mismatch prints readable codes. The isInputError check
// keeps these refusals apart from the plain error raised when standard input ends, for which it is
// false.
void expectRefusal(const RunError& error, ErrorCode code, Statement statement, const std::string& name) {
    EXPECT_TRUE(error.isInputError());
    EXPECT_EQ(files::codeText(error.code()), files::codeText(code));
    EXPECT_EQ(error.statement(), statement);
    EXPECT_EQ(error.fileName(), name);
}

TEST_F(UnitConnection, NamesFromTheCommandLineAreTrimmedAndUsedWhole) {
    files::ScriptedConsole console;
    files::Units units("dyke", {"  deck.dat  ", " report.txt"}, console);
    EXPECT_EQ(units.deck().name(), "deck.dat");
    EXPECT_EQ(units.report().name(), "report.txt");
    EXPECT_EQ(console.output(), "");

    // Two long report names that differ only after their first 79 characters are two files.
    const std::string shared(85, 'r');
    for (const std::string& name : {shared + "1.rep", shared + "2.rep"}) {
        files::Units run("dyke", {"deck.dat", name}, console);
        // The deck is connected first although nothing is read from it: arguments are consumed in
        // call order, so report() alone would take "deck.dat" as its own name.
        run.deck();
        EXPECT_EQ(run.report().name(), name);
        run.report().write(name + "\r\n");
        run.closeAll();
    }
    // Each file holds its own name, so if both names had been cut to the same 79 characters,
    // neither of these files would exist under its full name.
    EXPECT_EQ(readFile(shared + "1.rep"), shared + "1.rep\r\n");
    EXPECT_EQ(readFile(shared + "2.rep"), shared + "2.rep\r\n");
}

// The blank argument is used up and leads to a prompt. The first reply, two blanks, is refused by
// a second prompt, and the next gives deck.dat with its blanks and "\r\n" removed. Unit 2 has no
// argument left, so it prompts at once, gets an empty line and prompts again.
TEST_F(UnitConnection, PromptAsksForAMissingOrBlankNameAgainUntilAnswered) {
    files::ScriptedConsole console("  \r\n deck.dat \r\n\nreport.txt\n");
    files::Units units("dyke", {"   "}, console);
    EXPECT_EQ(units.deck().name(), "deck.dat");
    EXPECT_EQ(console.output(), prompt(1) + prompt(1));
    EXPECT_EQ(units.report().name(), "report.txt");
    EXPECT_EQ(console.output(), prompt(1) + prompt(1) + prompt(2) + prompt(2));
    // Connecting the report already creates the file; no write has happened yet.
    EXPECT_TRUE(std::filesystem::exists("report.txt"));
}

TEST_F(UnitConnection, ALongAnswerIsTakenWholeAndLeavesNothingForTheNextPrompt) {
    const std::string folders = std::string(100, 'a') + "/" + std::string(100, 'b');
    std::filesystem::create_directories(folders);
    // The path is 100 + 1 + 100 + 1 + 100 = 302 characters, while each part stays short enough to
    // be a valid file name.
    const std::string deck = folders + "/" + std::string(96, 'd') + ".dek";
    writeFile(deck, "");
    files::ScriptedConsole console("  " + deck + "  \r\nreport.txt\n");
    console.setFetchLimit(64); // the answer arrives in pieces
    files::Units units("dyke", {}, console);
    EXPECT_EQ(units.deck().name(), deck);
    EXPECT_EQ(units.report().name(), "report.txt");
    // One prompt for each unit shows that no rest of the long answer was taken as the name of unit
    // 2.
    EXPECT_EQ(console.output(), prompt(1) + prompt(2));

    // Longer than any path: refused rather than cut to some other name.
    files::ScriptedConsole endless(std::string((1 << 20) + 1, 'x') + "\n");
    // The limit is 1 << 20 = 1048576 bytes and the answer has one more. readWholeLine then returns
    // a length greater than the line it kept, which takeFileName turns into F6416 without opening
    // anything.
    files::Units refused("dyke", {}, endless);
    EXPECT_EQ(files::codeText(refusal([&] { refused.deck(); }).code()), "F6416");
}

// The empty line uses up the first prompt; the second finds no input, gets length 0 and throws
// instead of asking for ever.
TEST_F(UnitConnection, PromptAtTheEndOfInputEndsTheRunNamingTheUnit) {
    files::ScriptedConsole console("\n");
    files::Units units("dyke", {}, console);
    const RunError error = refusal([&] { units.deck(); });
    EXPECT_FALSE(error.isInputError());
    EXPECT_EQ(error.report({"dyke", 0}), "dyke: UNIT 1: no file name given: standard input ended\n");
    EXPECT_EQ(console.output(), prompt(1) + prompt(1));

    // Here the only argument goes to the deck, so the prompt for unit 2 meets the end of input at
    // once. The 28 passed to report() does not appear in the text: a plain error shows no
    // statement number.
    files::ScriptedConsole second;
    files::Units withDeck("edgefit", {"deck.dat"}, second);
    withDeck.deck();
    EXPECT_EQ(refusal([&] { withDeck.report(); }).report({"edgefit", 28}),
              "edgefit: UNIT 2: no file name given: standard input ended\n");
}

TEST_F(UnitConnection, MissingDeckIsRefusedBeforeTheReportIsAskedFor) {
    files::ScriptedConsole console("missing.dat\nreport.txt\n");
    files::Units units("dyke", {}, console);
    files::DeckReader reader(units);
    double totf = 0, inc = 0, str = 0;
    // The reader is built outside refusal(), so the deck must be connected by the first read and
    // not by the constructor. The answer "report.txt" stays unread, as the single prompt confirms.
    const RunError error = refusal([&] { reader.readList({totf, inc, str}); });
    EXPECT_EQ(error.report({"dyke", 24}), "\r\ndyke(24) : run-time error F6416: OPEN(missing.dat)\r\n- file not found\r\n");
    EXPECT_EQ(console.output(), prompt(1));
    EXPECT_FALSE(units.reportConnected());
}

// The test does not ask whether the protection is effective, since the read must succeed either
// way.
TEST_F(UnitConnection, WriteProtectedDeckIsRead) {
    files::testing::WriteProtection protection("deck.dat");
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat"}, console);
    files::DeckReader reader(units);
    double totf = 0, inc = 0, str = 0;
    reader.readList({totf, inc, str});
    EXPECT_EQ(totf, 56000.0);
    EXPECT_EQ(str, 30.0);
}

// Opening a directory for reading succeeds, so "decks" is refused by the directory check after
// fstat, with F6414. For "deck.dat/inner" the open itself fails with ENOTDIR, because deck.dat is
// a file, and that maps to F6416.
TEST_F(UnitConnection, DeckThatCannotBeOpenedIsRefused) {
    std::filesystem::create_directory("decks");
    files::ScriptedConsole console;
    files::Units units("dyke", {"decks", "x"}, console);
    expectRefusal(refusal([&] { units.deck(); }), ErrorCode::F6414, Statement::open, "decks");

    files::Units nested("dyke", {"deck.dat/inner"}, console);
    expectRefusal(refusal([&] { nested.deck(); }), ErrorCode::F6416, Statement::open, "deck.dat/inner");
}

// The plain "deck.dat" is refused by comparing names before any open. The other four differ as
// text, so they are opened first and then recognised by device and inode number; open follows the
// symbolic link, so its target is what gets compared.
TEST_F(UnitConnection, ReportNamingTheDeckByAnyPathIsRefused) {
    std::filesystem::create_hard_link("deck.dat", "hard.dat");
    std::filesystem::create_symlink("deck.dat", "soft.dat");
    const std::string absolute = (std::filesystem::current_path() / "deck.dat").string();
    for (const std::string& name : {std::string("deck.dat"), std::string("./deck.dat"), std::string("hard.dat"),
                                    std::string("soft.dat"), absolute}) {
        files::ScriptedConsole console;
        files::Units units("dyke", {"deck.dat", name}, console);
        units.deck();
        const RunError error = refusal([&] { units.report(); });
        expectRefusal(error, ErrorCode::F6413, Statement::open, name);
        EXPECT_FALSE(units.reportConnected());
    }
    // The refused reports were opened for writing, yet the deck is intact, because old contents
    // are cut at the first write and not at the connection.
    EXPECT_EQ(readFile("deck.dat"), "56000. 65. 30.\n2 15.\n1 3\n");

    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat", "DECK.DAT"}, console);
    units.deck();
    // This expects a file system that tells upper from lower case, where DECK.DAT is created as a
    // second file.
    EXPECT_EQ(units.report().name(), "DECK.DAT"); // names compare as the file system does
}

// Names are resolved from their text alone, so this test needs no fixture and no files.
TEST(UnitName, OnlyABareNameOfTheDeviceTableIsADevice) {
    struct DeviceCase {
        std::string given;
        std::string resolved; // the bare device name, or empty when the name is a disk file
        files::Device device;
    };
    // The near misses mark the edges of the rule: "CONS" and "/nul" have four characters but are
    // not in the table, "co" is too short, and "x/CON" has a folder part.
    const std::vector<DeviceCase> cases = {
        {"con", "CON", files::Device::console},  {"User", "USER", files::Device::console},
        {"prn", "PRN", files::Device::printer},  {"LPT1", "LPT1", files::Device::printer},
        {"Line", "LINE", files::Device::serial}, {"aux", "AUX", files::Device::serial},
        {"cOM1", "COM1", files::Device::serial}, {"err", "ERR", files::Device::error},
        {"NUL", "NUL", files::Device::null},
        // Any "." makes a file: an extension, an empty one, a hidden name.
        {"line.dek", "", files::Device::none},   {"line.rep", "", files::Device::none},
        {"con.txt", "", files::Device::none},    {"nul.rep", "", files::Device::none},
        {"NUL.dat", "", files::Device::none},    {"Con.lst", "", files::Device::none},
        {"err.txt", "", files::Device::none},    {"prn.txt", "", files::Device::none},
        {"CON.", "", files::Device::none},       {".con", "", files::Device::none},
        {"CONS", "", files::Device::none},       {"co", "", files::Device::none},
        {"x/CON", "", files::Device::none},      {"/nul", "", files::Device::none},
    };
    for (const DeviceCase& c : cases) {
        const files::UnitName name = files::resolveUnitName(c.given);
        // A device comes back under its upper-case name, while a disk file must keep the spelling
        // it was given.
        EXPECT_EQ(name.name, c.resolved.empty() ? c.given : c.resolved);
        EXPECT_EQ(name.device, c.device) << c.given;
    }
}

TEST_F(UnitConnection, NamesWithAnExtensionOrAFolderAreFiles) {
    writeFile("line.dek", "1 2 3\n");
    files::ScriptedConsole console;
    files::Units units("dyke", {"line.dek", "nul.rep"}, console);
    files::DeckReader reader(units);
    double a = 0, b = 0, c = 0;
    reader.readList({a, b, c});
    EXPECT_EQ(c, 3.0);
    units.report().write("kept\r\n");
    units.closeAll();
    EXPECT_EQ(readFile("nul.rep"), "kept\r\n");

    files::Units nested("dyke", {"deck.dat", "x/CON"}, console);
    nested.deck();
    // The folder x does not exist, so the open fails. Had the name been taken for the console, the
    // connection would have succeeded.
    expectRefusal(refusal([&] { nested.report(); }), ErrorCode::F6416, Statement::open, "x/CON");
}

TEST_F(UnitConnection, ConsoleAndErrorDevicesUseTheConsole) {
    files::ScriptedConsole console("1 2 3\n");
    files::Units units("dyke", {"Con", "err"}, console);
    files::DeckReader reader(units);
    double a = 0, b = 0, c = 0;
    reader.readList({a, b, c});
    EXPECT_EQ(c, 3.0);
    units.report().write("to standard error\r\n");
    // The report reaches only the error stream; the empty output below also shows that reading the
    // deck from the console caused no prompt.
    EXPECT_EQ(console.error(), "to standard error\r\n");
    EXPECT_EQ(console.output(), "");

    files::ScriptedConsole screen;
    files::Units toScreen("dyke", {"deck.dat", "USER"}, screen);
    toScreen.deck();
    toScreen.report().write("open line");
    EXPECT_EQ(screen.output(), "open line");
    // The console channel writes with its open-line flag set, so the console knows that later
    // output would continue this line.
    EXPECT_TRUE(screen.lineOpen());
}

// Both spellings resolve to "CON", and the equal names are refused. The null device is exempt from
// that comparison, and it is no FileChannel, so the later same-file check does not apply to it
// either.
TEST_F(UnitConnection, TheSameDeviceForBothUnitsIsRefusedExceptTheNullDevice) {
    files::ScriptedConsole console;
    files::Units units("dyke", {"con", "CON"}, console);
    units.deck();
    expectRefusal(refusal([&] { units.report(); }), ErrorCode::F6413, Statement::open, "CON");

    files::Units nul("dyke", {"NUL", "nul"}, console);
    EXPECT_EQ(nul.deck().name(), "NUL");
    EXPECT_EQ(nul.report().name(), "NUL");
    nul.report().write("discarded");
}

TEST_F(UnitConnection, NullDeviceRefusesReads) {
    files::ScriptedConsole console;
    files::Units units("dyke", {"Nul"}, console);
    files::DeckReader reader(units);
    double totf = 0, inc = 0, str = 0;
    // Connecting to NUL succeeds and only the read throws, which is why the message names READ and
    // not OPEN.
    EXPECT_EQ(refusal([&] { reader.readList({totf, inc, str}); }).report({"dyke", 24}),
              "\r\ndyke(24) : run-time error F6500: READ(NUL)\r\n- file not open for reading or file locked\r\n");
}

TEST_F(UnitConnection, PrinterThatCannotBeOpenedIsRefused) {
    if (std::filesystem::exists("/dev/lp0")) GTEST_SKIP() << "this machine has a printer port";
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat", "lpt1"}, console);
    units.deck();
    // The refusal carries the device name LPT1, not the path of the device file behind it.
    expectRefusal(refusal([&] { units.report(); }), ErrorCode::F6416, Statement::open, "LPT1");
}

// Opening the report may create a file but never a folder, so the missing folder gives ENOENT and
// F6416.
TEST_F(UnitConnection, ReportInAMissingDirectoryIsRefused) {
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat", "nodir/report.txt"}, console);
    units.deck();
    EXPECT_EQ(refusal([&] { units.report(); }).report({"dyke", 28}),
              "\r\ndyke(28) : run-time error F6416: OPEN(nodir/report.txt)\r\n- file not found\r\n");
}

TEST_F(UnitConnection, WriteProtectedReportIsRefused) {
    writeFile("report.txt", "old\r\n");
    files::testing::WriteProtection protection("report.txt");
    // Some users, such as root, can write to protected files; the open would then succeed and
    // there would be no refusal to check.
    if (!protection.effective()) GTEST_SKIP() << "write protection does not hold for this user here";
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat", "report.txt"}, console);
    units.deck();
    expectRefusal(refusal([&] { units.report(); }), ErrorCode::F6414, Statement::open, "report.txt");
}

TEST_F(UnitConnection, ExistingReportIsCutAtTheFirstWriteOnly) {
    // A long old report is cut beside the run; once settled, and at the close in any case, the
    // file holds the new lines alone.
    for (const std::string& older : {std::string("an older and much longer report\r\n"), std::string(300000, 'x')}) {
        for (const bool settled : {true, false}) {
            writeFile("report.txt", older);
            files::ScriptedConsole console;
            files::Units units("dyke", {"deck.dat", "report.txt"}, console);
            units.deck();
            files::Channel& report = units.report();
            EXPECT_EQ(readFile("report.txt"), older);
            report.write("new\r\n");
            if (settled) {
                report.settle();
                EXPECT_EQ(readFile("report.txt"), "new\r\n") << older.size();
                report.write("more\r\n");
                EXPECT_EQ(readFile("report.txt"), "new\r\nmore\r\n") << older.size();
            }
            // The second call must do nothing: the first close sets the descriptor to -1, and
            // close() returns early on that.
            units.closeAll();
            units.closeAll();
            EXPECT_EQ(readFile("report.txt"), settled ? "new\r\nmore\r\n" : "new\r\n") << older.size();
        }
    }
}

// Writes beyond the first stretch wait for the cut of a long old report.
TEST_F(UnitConnection, ALongReportWrittenOverALongerOneHoldsItsOwnBytesOnly) {
    writeFile("report.txt", std::string(500000, 'x'));
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat", "report.txt"}, console);
    units.deck();
    files::Channel& report = units.report();
    const std::string line(98, 'n');
    std::string expected;
    // The lines are 100 bytes long. After 655 of them 65500 bytes are written, and the next would
    // end at 65600, past the 65536 kept by the cutting thread. That write first waits for the
    // thread and cuts the file to 65500, so the late cut cannot remove new lines.
    for (int i = 0; i < 2000; ++i) {
        report.write(line + "\r\n");
        expected += line + "\r\n";
    }
    units.closeAll();
    EXPECT_EQ(readFile("report.txt"), expected);
}

// /dev/full accepts the open and fails writes with ENOSPC, hence F6422. It is not a regular file,
// so no cut is tried. Writing to the deck fails already at the cut, because its descriptor is
// read-only, and gives F6421.
TEST_F(UnitConnection, RefusedWritesAreReportedByTheStatementThatMadeThem) {
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat", "/dev/full"}, console);
    units.deck();
    files::Channel& report = units.report();
    EXPECT_EQ(refusal([&] { report.write("0   totf"); }).report({"dyke", 28}),
              "\r\ndyke(28) : run-time error F6422: WRITE(/dev/full)\r\n- no space left on device\r\n");
    // The deck is open for reading only.
    expectRefusal(refusal([&] { units.deck().write("x"); }), ErrorCode::F6421, Statement::write, "deck.dat");
}

// A FIFO is opened for writing only: the reader gets the report, and a reader that goes away
// makes the next write fail rather than block.
TEST_F(UnitConnection, ReportOnAFifoGoesToItsReader) {
    ASSERT_EQ(::mkfifo("report.fifo", 0600), 0);
    // The reader has to be open before the report is connected, since a non-blocking open for
    // writing fails when nobody reads. O_NONBLOCK lets this open return without waiting for a
    // writer.
    const int reader = ::open("report.fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Without this, the write after the reader has gone would end the test process by SIGPIPE
    // instead of returning EPIPE. The old handler is put back at the end for the tests that
    // follow.
    const auto previousHandler = std::signal(SIGPIPE, SIG_IGN);
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat", "report.fifo"}, console);
    units.deck();
    files::Channel& report = units.report();
    report.write("0   totf\r\n");
    char received[32] = {};
    // The ten bytes are "0", three blanks, "totf" and "\r\n". The zero-filled buffer ends the
    // string for the comparison below.
    EXPECT_EQ(::read(reader, received, sizeof received), 10);
    EXPECT_EQ(std::string(received), "0   totf\r\n");
    ::close(reader);
    expectRefusal(refusal([&] { report.write("more\r\n"); }), ErrorCode::F6421, Statement::write, "report.fifo");
    units.closeAll();
    std::signal(SIGPIPE, previousHandler);
}

TEST_F(UnitConnection, NoFileLeftToOpenIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime opens files of its own while checking objects";
#endif
    files::ScriptedConsole console;
    files::Units units("dyke", {"deck.dat"}, console);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    // dup returns the lowest free descriptor. If that is 5, then 0 to 4 are in use, and a limit of
    // 5 leaves no number for the deck, so its open fails with EMFILE and F6417.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = previous;
    // Only the soft limit is lowered, so the process can raise it again without privileges. It is
    // restored before the checks, which may need descriptors themselves.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const RunError error = refusal([&] { units.deck(); });
    ::setrlimit(RLIMIT_NOFILE, &previous);
    expectRefusal(error, ErrorCode::F6417, Statement::open, "deck.dat");
}

} // namespace
