#include "survey/processes.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// magsurvey ignores SIGPIPE and SIGXFSZ so that its own writes fail with a message; the programs
// it starts get the default actions back, as a shell would start them.
TEST(ChildSignals, ChildrenStartWithTheDefaultActions) {
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto previousSize = std::signal(SIGXFSZ, SIG_IGN);
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string status = (folder / ("child-signals-" + std::to_string(::getpid()))).string();
    survey::ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", "grep '^SigIgn:' /proc/self/status"};
    launch.workingFolder = folder.string();
    launch.standardOutput = status;
    launch.standardError = "/dev/null";
    survey::RunGroup group;
    const pid_t child = group.start(launch);
    std::optional<survey::FinishedChild> finished;
    while (!(finished = survey::waitForChild())) {
    }
    std::signal(SIGPIPE, previousPipe);
    std::signal(SIGXFSZ, previousSize);
    ASSERT_EQ(finished->pid, child);
    ASSERT_EQ(finished->exitStatus, 0);

    std::ifstream in(status);
    std::string key, mask;
    in >> key >> mask;
    std::filesystem::remove(status);
    ASSERT_EQ(key, "SigIgn:");
    const std::uint64_t ignored = std::stoull(mask, nullptr, 16);
    EXPECT_EQ(ignored & (std::uint64_t{1} << (SIGPIPE - 1)), 0u) << mask;
    EXPECT_EQ(ignored & (std::uint64_t{1} << (SIGXFSZ - 1)), 0u) << mask;
}

} // namespace
