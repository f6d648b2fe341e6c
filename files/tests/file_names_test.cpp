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

} // namespace
