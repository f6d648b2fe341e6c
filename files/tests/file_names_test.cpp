#include "files/file_names.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temporary_directory.hpp"

namespace {

class FileNames : public files::testing::InTemporaryDirectory {};

// Outputs are compared before they are written: names of files that do not exist yet must be
// told apart or matched as well as those of files that do.
TEST_F(FileNames, OneFileUnderAnySpelling) {
    writeFile("old.csv", "x");
    writeFile("other.csv", "y");
    std::filesystem::create_directory("sub");
    std::filesystem::create_symlink("old.csv", "link.csv");
    struct Case {
        std::string a, b;
        bool one;
    };
    const Case cases[] = {
        {"new.csv", "new.csv", true},        {"new.csv", "./new.csv", true},     {"new.csv", "sub/../new.csv", true},
        {"old.csv", "./old.csv", true},      {"old.csv", "link.csv", true},      {"sub/new.csv", "./sub//new.csv", true},
        {"new.csv", "sub/new.csv", false},   {"old.csv", "other.csv", false},    {"new.csv", "old.csv", false},
    };
    for (const Case& c : cases) EXPECT_EQ(files::nameOneFile(c.a, c.b), c.one) << c.a << " " << c.b;
}

// A link made before its target is written leads to the file that a write through it creates:
// a second output through it would replace the first.
TEST_F(FileNames, LinksWhoseTargetDoesNotExistYet) {
    std::filesystem::create_directory("sub");
    std::filesystem::create_symlink("x.csv", "dangling.csv");
    std::filesystem::create_symlink("dangling.csv", "chain.csv");
    std::filesystem::create_symlink("../x.csv", "sub/up.csv");
    std::filesystem::create_symlink("sub/up.csv", "through-sub.csv");
    std::filesystem::create_symlink("loop-b.csv", "loop-a.csv");
    std::filesystem::create_symlink("loop-a.csv", "loop-b.csv");
    struct Case {
        std::string a, b;
        bool one;
    };
    const Case cases[] = {
        {"x.csv", "dangling.csv", true},     {"dangling.csv", "./x.csv", true},   {"x.csv", "chain.csv", true},
        {"sub/up.csv", "x.csv", true},       {"through-sub.csv", "chain.csv", true}, {"sub/x.csv", "sub/up.csv", false},
        {"loop-a.csv", "x.csv", false},      {"y.csv", "dangling.csv", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::nameOneFile(c.a, c.b), c.one) << c.a << " " << c.b;
        EXPECT_EQ(files::nameOneFile(c.b, c.a), c.one) << c.b << " " << c.a;
    }
}

// "-" stands for standard output: it names no file, not even one called "-".
TEST_F(FileNames, StandardOutputIsNoFile) {
    writeFile("-", "a file called -");
    EXPECT_TRUE(files::nameOneFile("-", "-"));
    EXPECT_FALSE(files::nameOneFile("-", "./-"));
    EXPECT_FALSE(files::nameOneFile("x.csv", "-"));
}

} // namespace
