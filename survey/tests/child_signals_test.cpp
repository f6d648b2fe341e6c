#include "survey/processes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

survey::FinishedChild waitFor(pid_t child) {
    std::optional<survey::FinishedChild> finished;
    while (!(finished = survey::waitForChild())) {
    }
    EXPECT_EQ(finished->pid, child);
    return *finished;
}

survey::ChildLaunch shell(const std::string& script, const survey::CapturedOutput& output, const survey::CapturedOutput& errors) {
    survey::ChildLaunch launch;
    launch.program = "/bin/sh";
    launch.arguments = {"-c", script};
    launch.workingFolder = std::filesystem::temp_directory_path().string();
    launch.standardOutput = output.descriptor();
    launch.standardError = errors.descriptor();
    return launch;
}

// Whether the process is there and not a zombie.
bool running(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(status, line)) return false;
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// magsurvey ignores SIGPIPE and SIGXFSZ so that its own writes fail with a message; the programs
// it starts get the default actions back, as a shell would start them.
TEST(ChildSignals, ChildrenStartWithTheDefaultActions) {
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
    const auto previousSize = std::signal(SIGXFSZ, SIG_IGN);
    const survey::CapturedOutput output, errors;
    survey::RunGroup group;
    const pid_t child = group.start(shell("grep '^SigIgn:' /proc/self/status", output, errors));
    const survey::FinishedChild finished = waitFor(child);
    std::signal(SIGPIPE, previousPipe);
    std::signal(SIGXFSZ, previousSize);
    ASSERT_EQ(finished.exitStatus, 0);

    std::istringstream in(output.text());
    std::string key, mask;
    in >> key >> mask;
    ASSERT_EQ(key, "SigIgn:");
    const std::uint64_t ignored = std::stoull(mask, nullptr, 16);
    EXPECT_EQ(ignored & (std::uint64_t{1} << (SIGPIPE - 1)), 0u) << mask;
    EXPECT_EQ(ignored & (std::uint64_t{1} << (SIGXFSZ - 1)), 0u) << mask;
}

// A program's standard output and error come back apart, whole, however much it wrote, with
// input from /dev/null and in the group of the keeper.
TEST(RunGroup, ProgramsRunInTheGroupWithTheirOutputKeptApart) {
    const survey::CapturedOutput output, errors;
    survey::RunGroup group;
    const pid_t child = group.start(shell("yes x | head -n 100000; echo wrong >&2; cat; ps -o pgid= -p $$ >&2", output, errors));
    const survey::FinishedChild finished = waitFor(child);
    EXPECT_EQ(finished.exitStatus, 0);
    std::string expected;
    for (int i = 0; i < 100000; ++i) expected += "x\n";
    EXPECT_TRUE(output.text() == expected) << output.text().size() << " bytes";
    std::istringstream in(errors.text());
    std::string first;
    pid_t processGroup = 0;
    in >> first >> processGroup;
    EXPECT_EQ(first, "wrong");
    EXPECT_EQ(processGroup, group.keeper());
}

// What a program leaves running when it ends goes with the group, at the latest when the command
// ends.
TEST(RunGroup, TakesWhatProgramsLeftRunningDownWithIt) {
    const survey::CapturedOutput output, errors;
    pid_t left = 0;
    {
        survey::RunGroup group;
        const pid_t child = group.start(shell("sleep 60 >/dev/null 2>&1 & echo $!", output, errors));
        EXPECT_EQ(waitFor(child).exitStatus, 0);
        left = std::stoi(output.text());
        EXPECT_EQ(::kill(left, 0), 0);
    }
    // Killed at once; whoever inherited it may reap it later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running(left) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(running(left)) << "process " << left << " outlived its group";
}

} // namespace
