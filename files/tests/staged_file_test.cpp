/*
 * Checks outputs that are staged first and reach their target at commit, singly or as a group
 * through commitAll. Regular files are replaced by a rename, while a FIFO, a device or standard
 * output is written in place. The tests stage content, commit or provoke a failure, then compare
 * file contents, file types and the number of names in the folder. Staged objects are destroyed
 * before a count that follows a failure, because their destruction removes the temporary files.
 */
#include "files/staged_file.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "temporary_directory.hpp"

namespace {

using files::OutputError;
using files::StagedFile;
using files::StagedFiles;

class StagedFileTest : public files::testing::InTemporaryDirectory {
protected:
    // The names in the folder, temporary files included.
    static std::size_t entries() {
        // The iterator leaves out "." and ".." and does not descend, so a folder counts as one
        // name whatever it holds.
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++count;
        return count;
    }
    // lstat describes a symbolic link itself; stat would follow it and S_ISLNK could never hold.
    // If the call fails, the check is recorded and the zeroed mode is returned.
    static mode_t modeOf(const char* path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path, &status), 0) << path;
        return status.st_mode;
    }
    // The file is constructed before push_back runs, so a target refused by the constructor adds
    // no element. The returned reference stays valid while the container grows, since the
    // container holds a pointer to the object.
    static StagedFile& add(StagedFiles& files, const std::string& target, std::string_view content) {
        files.push_back(std::make_unique<StagedFile>(target));
        files.back()->write(content);
        return *files.back();
    }
};

TEST_F(StagedFileTest, TargetIsUntouchedUntilCommitted) {
    writeFile("table.csv", "old\n");
    {
        // Leaving this scope without a commit must discard the new content along with its
        // temporary file.
        StagedFile file("table.csv");
        file.write("new\n");
        EXPECT_EQ(readFile("table.csv"), "old\n");
    }
    EXPECT_EQ(readFile("table.csv"), "old\n");
    EXPECT_EQ(entries(), 1u) << "the uncommitted temporary file was left behind";

    StagedFile file("table.csv");
    file.write("new\n");
    file.commit();
    EXPECT_EQ(readFile("table.csv"), "new\n");
    EXPECT_EQ(entries(), 1u);
    // A StagedFile commits once; a second commit is an error rather than a silent repeat.
    EXPECT_THROW(file.commit(), OutputError);
}

// A folder among the outputs is refused while staging, before any output is replaced.
TEST_F(StagedFileTest, FolderAsOneOfSeveralOutputsReplacesNothing) {
    writeFile("table.csv", "old\n");
    std::filesystem::create_directory("section.svg");
    StagedFiles staged;
    add(staged, "table.csv", "new\n");
    try {
        add(staged, "section.svg", "<svg/>");
        FAIL() << "a folder was staged as an output";
    } catch (const OutputError& error) {
        EXPECT_EQ(error.path(), "section.svg");
        EXPECT_STREQ(error.what(), "cannot write: names a directory");
    }
    // Destroys the file staged before the refusal, so that the count below sees just table.csv and
    // section.svg.
    staged.clear();
    EXPECT_EQ(readFile("table.csv"), "old\n");
    EXPECT_TRUE(std::filesystem::is_empty("section.svg"));
    EXPECT_EQ(entries(), 2u);
}

// When a rename fails after others have gone through, those get their old contents back, and a
// file that did not exist before is removed again.
TEST_F(StagedFileTest, FailedRenamePutsBackWhatWasAlreadyReplaced) {
    writeFile("a.csv", "old a\n");
    StagedFiles staged;
    add(staged, "a.csv", "new a\n");
    add(staged, "b.csv", "new b\n");
    add(staged, "c.csv", "new c\n");
    // Staging c.csv succeeded while the name was free. A regular file cannot be renamed over a
    // folder, so the failure now comes at the rename itself, after a.csv and b.csv.
    std::filesystem::create_directory("c.csv"); // appears after staging
    writeFile("c.csv/inside", "kept");
    EXPECT_THROW(files::commitAll(staged), OutputError);
    staged.clear();
    EXPECT_EQ(readFile("a.csv"), "old a\n");
    EXPECT_FALSE(std::filesystem::exists("b.csv"));
    EXPECT_EQ(readFile("c.csv/inside"), "kept");
    // The two names are a.csv and the folder c.csv; b.csv and the temporary files must be gone.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(StagedFileTest, SymbolicLinkKeepsPointingAtTheReplacedFile) {
    std::filesystem::create_directory("data");
    writeFile("data/real.csv", "old\n");
    // A relative link target is resolved from the folder that holds the link: outer.csv leads to
    // data/link.csv, and its "real.csv" means data/real.csv, not a file beside outer.csv.
    std::filesystem::create_symlink("real.csv", "data/link.csv");
    std::filesystem::create_symlink("data/link.csv", "outer.csv");
    std::filesystem::create_symlink("data/missing.csv", "dangling.csv");
    StagedFiles staged;
    add(staged, "outer.csv", "new\n");
    add(staged, "dangling.csv", "made\n");
    files::commitAll(staged);
    // A rename onto the name as given would replace the link with a regular file, so the chain has
    // to be followed to its end first.
    EXPECT_TRUE(S_ISLNK(modeOf("outer.csv")));
    EXPECT_TRUE(S_ISLNK(modeOf("data/link.csv")));
    EXPECT_TRUE(S_ISLNK(modeOf("dangling.csv")));
    EXPECT_EQ(readFile("data/real.csv"), "new\n");
    EXPECT_EQ(readFile("data/missing.csv"), "made\n");
}

TEST_F(StagedFileTest, ReplacedFileKeepsItsPermissionBits) {
    writeFile("kept.csv", "old\n");
    ASSERT_EQ(::chmod("kept.csv", 0640), 0);
    // The mask belongs to the whole process, so it is put back after the commit. With 022 a new
    // file gets 0666 less 022, which is 0644; the old file's 0640 differs from that, so the two
    // rules cannot be confused.
    const mode_t mask = ::umask(022);
    StagedFiles staged;
    add(staged, "kept.csv", "new\n");
    add(staged, "fresh.csv", "new\n");
    files::commitAll(staged);
    ::umask(mask);
    EXPECT_EQ(modeOf("kept.csv") & 07777, 0640u);
    EXPECT_EQ(modeOf("fresh.csv") & 07777, 0644u);
}

// A FIFO is written into, not renamed over: its reader gets the content.
TEST_F(StagedFileTest, FifoIsWrittenInPlace) {
    ASSERT_EQ(::mkfifo("out.fifo", 0600), 0);
    // The reader is opened first: with O_NONBLOCK this returns without waiting for a writer, and a
    // later open for writing finds a reader and does not block.
    const int reader = ::open("out.fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    StagedFile file("out.fifo");
    file.write("through the pipe\n");
    file.commit();
    char received[64] = {};
    // 16 characters and the line feed make 17 bytes; the zeroed buffer ends the string after them.
    EXPECT_EQ(::read(reader, received, sizeof received), 17);
    EXPECT_EQ(std::string(received), "through the pipe\n");
    ::close(reader);
    EXPECT_TRUE(S_ISFIFO(modeOf("out.fifo")));
    EXPECT_EQ(entries(), 1u);
}

// Device nodes made here (the null and the full device) are written in place: the full one
// refuses, which fails the commit before the regular output is replaced.
TEST_F(StagedFileTest, DeviceNodesAreWrittenInPlaceAndARefusalReplacesNothing) {
    // Making device nodes takes privileges that an ordinary user lacks, hence the skip.
    if (::mknod("null.dev", S_IFCHR | 0666, makedev(1, 3)) != 0 || ::mknod("full.dev", S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "device nodes cannot be made here";
    }
    writeFile("table.csv", "old\n");
    {
        StagedFiles staged;
        add(staged, "table.csv", "new\n");
        add(staged, "full.dev", "content");
        try {
            // table.csv was added ahead of full.dev and must still hold its old content after the
            // refusal, so the order of adding gives it no head start.
            files::commitAll(staged);
            FAIL() << "the full device took the content";
        } catch (const OutputError& error) {
            EXPECT_EQ(error.path(), "full.dev");
            EXPECT_EQ(std::string(error.what()), "cannot write: No space left on device");
        }
    }
    EXPECT_EQ(readFile("table.csv"), "old\n");
    StagedFile null("null.dev");
    null.write("discarded");
    null.commit();
    EXPECT_TRUE(S_ISCHR(modeOf("null.dev")));
    EXPECT_TRUE(S_ISCHR(modeOf("full.dev")));
    EXPECT_EQ(entries(), 3u);
}

// Points the process's standard output at another descriptor for as long as it lives.
class StandardOutputTo {
public:
    // The duplicate keeps the original output reachable after dup2 has replaced it. The caller
    // still owns fd and closes it.
    explicit StandardOutputTo(int fd) : saved_(::dup(STDOUT_FILENO)) { ::dup2(fd, STDOUT_FILENO); }
    ~StandardOutputTo() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
    int saved_;
};

// "-" is standard output, written when committed (not a file called "-"); its refusals name
// standard output, and a reader that left is told apart from a full device.
TEST_F(StagedFileTest, DashIsStandardOutputWrittenAtCommit) {
    const int captured = ::open("captured", O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(captured, 0);
    {
        const StandardOutputTo redirected(captured);
        StagedFile file("-");
        file.write("to standard output\n");
        // Still empty here: write holds the content back until commit.
        EXPECT_EQ(readFile("captured"), "");
        file.commit();
    }
    ::close(captured);
    EXPECT_EQ(readFile("captured"), "to standard output\n");
    EXPECT_FALSE(std::filesystem::exists("-"));

    // Writing to a pipe without a reader raises SIGPIPE, which would end the test process;
    // ignored, the write fails with EPIPE instead, and that becomes the "Broken pipe" message.
    const auto previousHandler = std::signal(SIGPIPE, SIG_IGN);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    const int full = ::open("/dev/full", O_WRONLY);
    struct Case {
        int fd;
        std::string message;
        bool readerLeft;
    };
    for (const Case& c : {Case{full, "cannot write: No space left on device", false},
                          Case{pipeEnds[1], "cannot write: Broken pipe", true}}) {
        // Where /dev/full could not be opened, its case is skipped and the pipe case still runs.
        if (c.fd < 0) continue;
        // Declared before the staged file, so it is destroyed after it and the redirection lasts
        // for the file's whole life.
        const StandardOutputTo redirected(c.fd);
        StagedFile file("-");
        file.write("lost\n");
        try {
            file.commit();
            ADD_FAILURE() << "standard output took the content";
        } catch (const OutputError& error) {
            EXPECT_EQ(error.path(), "standard output");
            EXPECT_EQ(std::string(error.what()), c.message);
            EXPECT_EQ(error.readerLeftStandardOutput(), c.readerLeft);
        }
    }
    ::close(pipeEnds[1]);
    if (full >= 0) ::close(full);
    std::signal(SIGPIPE, previousHandler);
}

} // namespace
